// One trace mode of a firmware module: which ports and functions it traces and at which level.
#include "engine/tree.h"
#include "maintenance/handlers.h"
#include "schema/constructors_adapter.h"
#include "schema/template.h"

namespace toka::schema {
namespace {

// Defines the trace settings of one mode and builds them below a module. The mode's name is fixed,
// while the two masks and the level are writable and share handle_current_mode_properties. The
// masks are text so that they keep their "0x" form, and their length limits set their width: 18
// characters are the prefix and 16 digits, or 64 functions, and 4 characters leave two digits, or
// 8 ports.
constexpr Child kExtFATMode[] = {
    prop("Mode", ACCESS_RO, VT_LIST, "UART", "UART,RAM", 7, 8, handle_internal_property,
         "The trace mode this group configures, as the firmware reports it: UART, RAM, NVRAM or TFTP."),
    prop(
        "PortMask", ACCESS_RW, VT_STRING, "0xFF", "", 3, 4, handle_current_mode_properties,
        "Bit mask of the ports whose events are traced, in hexadecimal with the \"0x\" prefix (bit n = port n; 0xC selects ports 3 and 2); only as many bits as MaxLoggingPorts may be used."),
    prop(
        "PCIFunctionMask", ACCESS_RW, VT_STRING, "0xFFFFFFFFFFFFFFFF", "", 3, 18,
        handle_current_mode_properties,
        "Bit mask of the PCI functions traced, in hexadecimal with the \"0x\" prefix (0x42 selects functions 6 and 1); only as many bits as MaxLoggingFunctions may be used."),
    prop(
        "TraceLevel", ACCESS_RW, VT_LIST, "0", "0,1,4,5,8,16,32,48,64,128,255", 0, 255,
        handle_current_mode_properties,
        "Trace level of the module in this mode: 0 all, 1 function entry, 4 verbose, 5 info, 8 test, 16 show, 32 warning, 48 error, 64 fatal, 128 always, 255 disabled."),
};

// The parent is an ExtFATModule instance, so the module must be made first; each module takes at
// most two modes.
constexpr InstanceTemplate kExtFATModeTemplate{
    "ExtFATMode", "A trace mode of the firmware module.", nullptr, 2, "Quilmar/ExtFATData/ExtFATModule",
    kExtFATMode,
};

}  // namespace
}  // namespace toka::schema

toka_node *initialize_ExtFATMode(toka_node *parent, toka_node *creator, toka_node *action,
                                 action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kExtFATModeTemplate, parent, creator, action, params);
}

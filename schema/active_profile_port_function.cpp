// One PCI function of a port in the profile the adapter runs now.
#include "adapter/handlers.h"
#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "schema/template.h"

namespace toka::schema {
namespace {

// The MAC address bounds are equal because the text has one length: six pairs of digits and five
// separators make 17 characters, as in the default. SRIOVState is the one row with a handler of
// its own.
constexpr Child kActiveProfileFunction[] = {
    prop("Protocol", ACCESS_RO, VT_STRING, "NIC", "", 0, 8, handle_internal_property,
         "Protocol the function runs in the active profile; None for a function without one."),
    prop("FunctionNumber", ACCESS_RO, VT_INTEGER, "0", "", 0, 64, handle_internal_property,
         "The PCI function number."),
    prop("MACAddress", ACCESS_RO, VT_STRING, "00:00:00:00:00:00", "", 17, 17, handle_internal_property,
         "The function's MAC address."),
    prop(
        "SRIOVState", ACCESS_RO, VT_LIST, "Disabled", "Enabled,Disabled", 7, 8, handle_AProf_SRIOVState,
        "Whether SR-IOV is enabled for the function in the active profile; N/A where SR-IOV does not apply."),
};

// The slot of the enclosing port is the lowest digit of the row index, so functions under port
// slots 1 and 2 are numbered separately, each from 0 to 63.
constexpr InstanceTemplate kActiveProfileFunctionTemplate{
    "Function", "A PCI function of the port in the active profile.", nullptr,
    64,         "Quilmar/ProfileManagement/ActiveProfile/Port",      kActiveProfileFunction,
};

}  // namespace
}  // namespace toka::schema

// The parent must be a Port group at the template's path, so the port has to be built first.
toka_node *initialize_ActiveProfile_Port_Function(toka_node *parent, toka_node *creator, toka_node *action,
                                                  action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kActiveProfileFunctionTemplate, parent, creator, action,
                                        params);
}

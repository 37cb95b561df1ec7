// The firmware's trace configuration: the ExtFATData capabilities, one ExtFATModule per firmware module
// with its ExtFATMode instances, their trace level and masks, and the actions that change many modes at
// once or restore the default configuration.
#include "maintenance/traces.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "maintenance/route.h"
#include "maintenance/startup.h"
#include "maintenance/trace_block.h"
#include "schema/constructors_adapter.h"

namespace {

using toka::codec::View;
using toka::maintenance::find_module;
using toka::maintenance::ModuleRecord;
using toka::maintenance::Walk;
namespace tb = toka::maintenance;

constexpr uint32_t kDefault = 0, kCurrent = 1;
constexpr uint32_t kLevelDisabled = 255;
constexpr char kGetFailed[] =
    "Failed to get EXTFAT Capabilities properties. Please check toka2d.log file for more information.";
constexpr char kSetFailed[] =
    "Failed to set EXTFAT Capabilities properties. Please check toka2d.log file for more information.";
constexpr const char *kModeNames[] = {"UART", "RAM", "NVRAM", "TFTP"};

// A configuration block in counted memory.
struct Block {
    uint8_t *bytes = static_cast<uint8_t *>(toka_dmalloc(tb::kTraceBlock));
    ~Block() { toka_dfree(bytes); }
    View view() { return View(bytes, tb::kTraceBlock); }
};

toka_node *adapter_of_ext_fat(toka_node *ext_fat) {
    return ext_fat != nullptr ? ext_fat->parent : nullptr;
}

// Reads the default or current block: 0, or the command's result with status 201.
uint32_t read_block(const tb::Route &r, uint32_t selector, Block &b) {
    if (b.bytes == nullptr) {
        toka_set_last_status(16, "Memory allocation failed. Please check for low memory conditions.");
        return 1;
    }
    View v = b.view();
    v.fill(0, 0, tb::kTraceBlock);
    v.put_u32(0, selector);
    const uint32_t result =
        ioctl_get_extfat_capabilites(r.port, b.bytes, tb::kTraceBlock, r.domain, r.phba_port, r.adapter);
    if (result != 0) toka_set_last_status(201, kGetFailed);
    return result;
}

uint32_t write_block(const tb::Route &r, Block &b) {
    const uint32_t result =
        ioctl_set_extfat_capabilites(r.port, b.bytes, tb::kTraceBlock, r.domain, r.phba_port, r.adapter);
    if (result != 0) toka_set_last_status(203, kSetFailed);
    return result;
}

// The route of the adapter-wide commands: the adapter's first function with its own addressing.
bool route_of(toka_node *adapter, tb::Route *r) {
    toka_node *function = tb::first_function(adapter);
    return function != nullptr && tb::route_through_first_function(adapter, function, r);
}

void store_capabilities(toka_node *ext_fat, View v, bool with_module_count) {
    set_prop_val(ext_fat, "MaxLogEntries", "%u", v.u32(tb::kTraceMaxLogEntries));
    set_prop_val(ext_fat, "LogEntrySize", "%u", v.u32(tb::kTraceLogEntrySize));
    set_prop_val(ext_fat, "MaxLoggingFunctions", "%u", v.u8(tb::kTraceMaxFunctions));
    set_prop_val(ext_fat, "MaxLoggingPorts", "%u", v.u8(tb::kTraceMaxPorts));
    if (with_module_count) set_prop_val(ext_fat, "NumberOfModules", "%u", v.u32(tb::kTraceModules));
    const uint8_t type = v.u8(tb::kTraceLoggingType);
    set_prop_val(ext_fat, "LoggingType", "%s",
                 type == 0   ? "synchronous"
                 : type == 1 ? "asynchronous"
                             : "Unknown");
    const uint32_t modes = v.u32(tb::kTraceSupportedModes) & 3;
    const char *const supported[] = {"Unknown", "UART", "RAM", "UART,RAM"};
    set_prop_val(ext_fat, "SupportedModes", "%s", supported[modes]);
}

void store_mode(toka_node *mode, View v, size_t at, bool with_name) {
    const uint8_t kind = v.u8(at + tb::kMode);
    if (with_name && kind < 4) set_prop_val(mode, "Mode", "%s", kModeNames[kind]);
    set_prop_val(mode, "TraceLevel", "%d", static_cast<int32_t>(v.u32(at + tb::kModeTraceLevel)));
    set_prop_val(mode, "PortMask", "0x%x", v.u16(at + tb::kModePortMask));
    const uint64_t mask =
        uint64_t{v.u32(at + tb::kModeFunctionMask)} | uint64_t{v.u32(at + tb::kModeFunctionMask + 4)} << 32;
    set_prop_val(mode, "PCIFunctionMask", "0x%llx", static_cast<unsigned long long>(mask));
}

void store_module(toka_node *module, View v, const ModuleRecord &m) {
    char name[tb::kModuleStringLength + 1];
    v.get_text(m.offset + tb::kModuleString, tb::kModuleStringLength, name, sizeof name);
    set_prop_val(module, "ModuleString", "%s", name);
    set_prop_val(module, "ModuleId", "%u", v.u32(m.offset + tb::kModuleId));
}

// The instance number of the node and of its parent: the mode and module positions in the block.
struct ModePosition {
    toka_node *ext_fat = nullptr;
    uint32_t module = 0, mode = 0;
};
bool position_of(toka_node *mode_instance, ModePosition *p) {
    toka_node *module = mode_instance != nullptr ? mode_instance->parent : nullptr;
    const int32_t mode = toka::backend::instance_number(mode_instance);
    const int32_t module_number = toka::backend::instance_number(module);
    if (module == nullptr || mode < 0 || module_number < 0) return false;
    *p = {module->parent, static_cast<uint32_t>(module_number), static_cast<uint32_t>(mode)};
    return true;
}

// The mode record of a position in the block: Found with its offset, Missing, or Overrun.
Walk mode_record(View v, const ModePosition &p, size_t *at) {
    ModuleRecord m;
    const Walk w = find_module(v, p.module, &m);
    if (w != Walk::Found) return w;
    if (p.mode >= m.mode_count) return Walk::Missing;
    *at = m.mode(p.mode);
    return Walk::Found;
}

uint32_t invalid(const char *text) {
    toka_set_last_status(6, text);
    return 6;
}

// A mask text: "0x" and hexadecimal digits (none means 0); 0 with *digits set, or 6 with the status.
uint32_t mask_digits(const char *text, const char **digits) {
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return invalid("Invalid value. Value should be in hex-decimal format.");
    for (const char *p = text + 2; *p != '\0'; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p)))
            return invalid("Invalid value. The valid values are 0-9, a-f and A-F.");
    *digits = text + 2;
    return 0;
}

// set_extfat_data: validates one value, patches it into the current block and writes the block.
uint32_t set_mode_value(toka_node *mode_instance, const char *name, const char *value) {
    ModePosition p;
    if (!position_of(mode_instance, &p)) return 1;
    char max_functions[256] = {}, max_ports[256] = {};
    if (internal_get_property(p.ext_fat, "MaxLoggingFunctions", max_functions) != 0 ||
        internal_get_property(p.ext_fat, "MaxLoggingPorts", max_ports) != 0)
        return 1;
    const bool port_mask = strcasecmp(name, "PortMask") == 0;
    const bool function_mask = strcasecmp(name, "PCIFunctionMask") == 0;
    uint64_t number = 0;
    if (port_mask || function_mask) {
        const char *digits = nullptr;
        if (const uint32_t bad = mask_digits(value, &digits); bad != 0) return bad;
        const size_t length = std::strlen(value);
        if (function_mask && length >= 18) {
            // The full sixteen digits stand for every function.
            number = ~uint64_t{0};
        } else {
            number = *digits != '\0' ? std::strtoull(digits, nullptr, 16) : 0;
        }
        if (port_mask) {
            const double bound = std::pow(2.0, std::strtod(max_ports, nullptr)) - 1;
            if (static_cast<double>(static_cast<uint16_t>(number)) > bound || number > 0xFFFF)
                return invalid("Invalid value. Please check MaxLoggingPorts property for valid PortMask.");
        } else if (length < 17) {
            const double bound = std::pow(2.0, std::strtod(max_functions, nullptr)) - 1;
            if (static_cast<double>(number) > bound)
                return invalid(
                    "Invalid value. Please check MaxLoggingFunctions property for valid PCIFunctionMask.");
        }
    } else {
        number = std::strtoul(value, nullptr, 10);
    }

    tb::Route r;
    if (!route_of(adapter_of_ext_fat(p.ext_fat), &r)) return 1;
    Block b;
    if (const uint32_t failed = read_block(r, kCurrent, b); failed != 0) return failed;
    View v = b.view();
    size_t at = 0;
    if (mode_record(v, p, &at) != Walk::Found) {
        toka_set_last_status(203, kSetFailed);
        return 203;
    }
    if (port_mask) {
        v.put_u16(at + tb::kModePortMask, static_cast<uint16_t>(number));
    } else if (function_mask) {
        v.put_u32(at + tb::kModeFunctionMask, static_cast<uint32_t>(number));
        v.put_u32(at + tb::kModeFunctionMask + 4, static_cast<uint32_t>(number >> 32));
    } else {
        v.put_u32(at + tb::kModeTraceLevel, static_cast<uint32_t>(number));
    }
    return write_block(r, b);
}

// get_extfat_data: the mode's three values from the current block; 0 also when the block lacks it.
uint32_t refresh_mode(toka_node *mode_instance) {
    ModePosition p;
    if (!position_of(mode_instance, &p)) return 1;
    tb::Route r;
    if (!route_of(adapter_of_ext_fat(p.ext_fat), &r)) return 1;
    Block b;
    if (const uint32_t failed = read_block(r, kCurrent, b); failed != 0) return failed;
    View v = b.view();
    size_t at = 0;
    const Walk w = mode_record(v, p, &at);
    if (w == Walk::Overrun) {
        toka_set_last_status(201, kGetFailed);
        return 201;
    }
    if (w == Walk::Found) store_mode(mode_instance, v, at, false);
    return 0;
}

// The modes the two logging actions change, from their UARTMode and RAMMode parameters.
enum class Modes { All, Uart, Ram, None, Unchanged };
Modes modes_of(const char *uart, const char *ram) {
    const bool uart_absent = uart[0] == '\0', ram_absent = ram[0] == '\0';
    const bool uart_yes = strcasecmp(uart, "Yes") == 0, ram_yes = strcasecmp(ram, "Yes") == 0;
    if ((uart_absent && ram_absent) || (uart_yes && ram_yes)) return Modes::All;
    if (uart_yes) return Modes::Uart;
    if (ram_yes) return Modes::Ram;
    if (!uart_absent && !ram_absent) return Modes::None;
    return Modes::Unchanged;
}

// set_extfat_modes: 0, or nonzero with the failure's status left.
uint32_t set_modes(toka_node *ext_fat, const char *uart, const char *ram, uint32_t level) {
    const Modes modes = modes_of(uart, ram);
    if (modes == Modes::None) return 0;
    tb::Route r;
    if (!route_of(adapter_of_ext_fat(ext_fat), &r)) return 1;
    Block b;
    if (const uint32_t failed = read_block(r, kCurrent, b); failed != 0) return failed;
    View v = b.view();
    uint32_t result = 0;
    if (modes != Modes::Unchanged) {
        uint32_t index = 0;
        toka::backend::for_each_instance(ext_fat, "ExtFATModule", [&](toka_node *module) {
            ModuleRecord m;
            const Walk w = find_module(v, index++, &m);
            if (w == Walk::Overrun) result = 1;
            if (w != Walk::Found) return false;
            uint32_t mode_index = 0;
            toka::backend::for_each_instance(module, "ExtFATMode", [&](toka_node *mode) {
                const uint32_t at_mode = mode_index++;
                char name[256] = {};
                if (internal_get_property(mode, "Mode", name) != 0) {
                    result = 1;
                    return false;
                }
                const bool wanted = modes == Modes::All ||
                                    (modes == Modes::Uart && strcasecmp(name, "UART") == 0) ||
                                    (modes == Modes::Ram && strcasecmp(name, "RAM") == 0);
                if (wanted && at_mode < m.mode_count) v.put_u32(m.mode(at_mode) + tb::kModeTraceLevel, level);
                return true;
            });
            return result == 0;
        });
    }
    if (result != 0) return result;
    return write_block(r, b);
}

}  // namespace

extern "C" uint32_t TOKA_extfat_modules(toka_node *adapter) {
    const uint32_t type = get_qm_type(adapter);
    if (type == toka::pci::kQmTypeUnknown) return 1;
    // Vondrel has no trace modules. Start-up ignores the result, and a client's successful start must
    // not report the refusal as its last status.
    if (type == toka::pci::kQmTypeVondrel) return 259;
    toka_node *ext_fat = toka::backend::child_group(adapter, "ExtFATData");
    tb::Route r;
    if (ext_fat == nullptr || !route_of(adapter, &r)) return 1;
    Block b;
    if (const uint32_t failed = read_block(r, kDefault, b); failed != 0) return failed;
    View v = b.view();
    store_capabilities(ext_fat, v, true);
    const uint32_t modules = v.u32(tb::kTraceModules);
    for (uint32_t i = 0; i < modules; ++i) {
        ModuleRecord m;
        if (find_module(v, i, &m) != Walk::Found) {
            pdebug(LOG_BACKEND, 3, "%s:module %u passes the end of the configuration\n", __func__, i);
            return 1;
        }
        toka_node *module = initialize_ExtFATModule(ext_fat, nullptr, nullptr, nullptr);
        if (module == nullptr) return 1;
        store_module(module, v, m);
        // More modes than a module can have ends the construction with this module.
        if (m.mode_count > 4) break;
        const uint32_t present = m.mode_count < 2 ? m.mode_count : 2;
        for (uint32_t k = 0; k < present; ++k) {
            toka_node *mode = initialize_ExtFATMode(module, nullptr, nullptr, nullptr);
            if (mode == nullptr) return 1;
            store_mode(mode, v, m.mode(k), true);
        }
    }
    return 0;
}

uint32_t handle_current_mode_properties(toka_node *property, char buffer[256], uint32_t op) {
    if (op == 0) {
        if (refresh_mode(property->parent) != 0) return 1;
        return handle_internal_property(property, buffer, 0);
    }
    if (op == 1) return set_mode_value(property->parent, property->name, buffer);
    return 0;
}

uint32_t do_EnableLoggingOnAllModules(toka_node *group, toka_node *, char params[6][256]) {
    const uint32_t level = static_cast<uint32_t>(std::strtoul(params[0], nullptr, 10));
    if (set_modes(group, params[1], params[2], level) == 0) return 0;
    toka_set_last_status(211,
                         "Failed to Perform EnableLoggingOnAllModules. Please check toka2d.log file for more "
                         "information.");
    return 1;
}

uint32_t do_DisableLoggingOnAllModules(toka_node *group, toka_node *, char params[6][256]) {
    if (set_modes(group, params[0], params[1], kLevelDisabled) == 0) return 0;
    toka_set_last_status(
        212,
        "Failed to Perform DisableLoggingOnAllModules. Please check toka2d.log file for more "
        "information.");
    return 1;
}

uint32_t do_SetDefaultLoggingConfiguration(toka_node *group, toka_node *, char[6][256]) {
    tb::Route r;
    if (!route_of(adapter_of_ext_fat(group), &r)) return 1;
    Block b;
    if (const uint32_t failed = read_block(r, kDefault, b); failed != 0) return failed;
    if (const uint32_t failed = write_block(r, b); failed != 0) return failed;
    View v = b.view();
    store_capabilities(group, v, false);
    uint32_t index = 0;
    bool complete = get_first_instance(group, "ExtFATModule") != nullptr;
    toka::backend::for_each_instance(group, "ExtFATModule", [&](toka_node *module) {
        ModuleRecord m;
        if (find_module(v, index++, &m) != Walk::Found) return false;
        store_module(module, v, m);
        uint32_t mode_index = 0;
        toka::backend::for_each_instance(module, "ExtFATMode", [&](toka_node *mode) {
            if (mode_index < m.mode_count) store_mode(mode, v, m.mode(mode_index), true);
            ++mode_index;
            return true;
        });
        if (mode_index == 0) complete = false;
        return complete;
    });
    return complete ? 0 : 1;
}

// The firmware's trace configuration: the ExtFATData capabilities, one ExtFATModule per firmware module
// with its ExtFATMode instances, their trace level and masks, and the actions that change many modes at
// once or restore the default configuration.
#include <cctype>
#include <cmath>
#include <cstring>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "maintenance/handlers.h"
#include "maintenance/startup.h"
#include "maintenance/trace_block.h"
#include "schema/constructors_adapter.h"

namespace {

using toka::backend::Address;
using toka::backend::fail;
using toka::backend::FwBuffer;
using toka::backend::same_text;
using toka::codec::View;
using toka::maintenance::find_module;
using toka::maintenance::ModuleRecord;
using toka::maintenance::Walk;
namespace tb = toka::maintenance;

// Values of the request's selector word. Start-up and the reset action read the default block;
// changes and refreshes start from the current one.
constexpr uint32_t kDefault = 0, kCurrent = 1;
// A read request: the selector, then zeros up to here; the firmware reads nothing beyond.
constexpr uint32_t kReadRequest = 76;
constexpr uint32_t kLevelDisabled = 255;
// Indexed by the mode byte of a mode record, so the order is fixed by the firmware's numbering.
constexpr const char *kModeNames[] = {"UART", "RAM", "NVRAM", "TFTP"};

// A configuration block of an adapter, in counted memory, with the address its commands go to: the
// adapter's first function with its own addressing.
struct Block {
    // Holds arbitrary bytes until read_block succeeds, so no field may be taken from it earlier.
    FwBuffer buffer{tb::kTraceBlock, FwBuffer::kNotZeroed};
    Address address;
    int32_t adapter = 0;
    // The view works on the buffer itself: what is put through it is what write_block sends.
    View view() const { return View(buffer.data(), tb::kTraceBlock); }
};

// The block's address: false when the adapter has no function with a device index.
bool address_block(toka_node *adapter, Block &b) {
    b.adapter = get_qm_instance(adapter);
    return toka::backend::first_function_address(adapter, &b.address);
}

// Reads the default or current block: 0, or the command's result with status 201.
uint32_t read_block(uint32_t selector, Block &b) {
    // This is the one test that the buffer was allocated, so read_block has to come before any
    // other use of a Block's bytes.
    if (!b.buffer) return toka::backend::allocation_failed();
    View v = b.view();
    // Request and reply share the buffer: the word at offset 0 goes out as the selector and comes
    // back as MaxLogEntries.
    v.fill(0, 0, kReadRequest);
    v.put_u32(tb::kTraceSelector, selector);
    const Address &a = b.address;
    const uint32_t result = ioctl_get_extfat_capabilites(a.qm_port_number, b.buffer.data(), tb::kTraceBlock,
                                                         a.domain, a.phba_port, b.adapter);
    if (result != 0) toka_set_status(toka::status::ExtFatGetFailed);
    return result;
}

// Sends the whole block, not a single record. The buffer must therefore hold a complete block from
// read_block, with any changes patched in, or unrelated modules would be overwritten too.
uint32_t write_block(Block &b) {
    const Address &a = b.address;
    const uint32_t result = ioctl_set_extfat_capabilites(a.qm_port_number, b.buffer.data(), tb::kTraceBlock,
                                                         a.domain, a.phba_port, b.adapter);
    if (result != 0) toka_set_status(toka::status::ExtFatSetFailed);
    return result;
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
    // The mask keeps the table index within 0 to 3: bit 0 is UART, bit 1 is RAM. A value of 7
    // becomes 3, "UART,RAM"; a value of 4 becomes 0, "Unknown".
    const uint32_t modes = v.u32(tb::kTraceSupportedModes) & 3;
    const char *const supported[] = {"Unknown", "UART", "RAM", "UART,RAM"};
    set_prop_val(ext_fat, "SupportedModes", "%s", supported[modes]);
}

void store_mode(toka_node *mode, View v, size_t at, bool with_name) {
    const uint8_t kind = v.u8(at + tb::kMode);
    // A mode byte of 4 or more has no name in the table, and the Mode property is then left as it
    // is.
    if (with_name && kind < 4) set_prop_val(mode, "Mode", "%s", kModeNames[kind]);
    set_prop_val(mode, "TraceLevel", "%d", static_cast<int32_t>(v.u32(at + tb::kModeTraceLevel)));
    set_prop_val(mode, "PortMask", "0x%x", v.u16(at + tb::kModePortMask));
    // The mask is stored as two words, the low one first. The high word is widened before the
    // shift, since shifting a 32-bit value by 32 is undefined. Words 2 and 1 give 0x100000002.
    const uint64_t mask =
        uint64_t{v.u32(at + tb::kModeFunctionMask)} | uint64_t{v.u32(at + tb::kModeFunctionMask + 4)} << 32;
    set_prop_val(mode, "PCIFunctionMask", "0x%llx", static_cast<unsigned long long>(mask));
}

void store_module(toka_node *module, View v, const ModuleRecord &m) {
    // Room for all 32 bytes of the field and a terminator.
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
// Instance numbers are used directly as positions in the block. That holds because start-up
// creates modules and modes in block order and skips none before the last one it builds; a change
// to that order would make edits hit the wrong record.
bool position_of(toka_node *mode_instance, ModePosition *p) {
    toka_node *module = toka::backend::ancestor(mode_instance, 1);
    const int32_t mode = toka::backend::instance_number(mode_instance);
    const int32_t module_number = toka::backend::instance_number(module);
    if (module == nullptr || mode < 0 || module_number < 0) return false;
    *p = {toka::backend::ancestor(module, 1), static_cast<uint32_t>(module_number),
          static_cast<uint32_t>(mode)};
    return true;
}

// The mode record of a position in the block: Found with its offset, Missing, or Overrun.
Walk mode_record(View v, const ModePosition &p, size_t *at) {
    ModuleRecord m;
    const Walk w = find_module(v, p.module, &m);
    if (w != Walk::Found) return w;
    // A module without modes still occupies the room of one, but that room is no mode: with a
    // count of 0, mode 0 is Missing and *at is not written.
    if (p.mode >= m.mode_count) return Walk::Missing;
    *at = m.mode(p.mode);
    return Walk::Found;
}

// A mask text: "0x" and hexadecimal digits (none means 0); 0 with *mask set, or 6 with the status.
uint32_t read_mask(const char *text, uint64_t *mask) {
    // The second character is looked at only when the first is '0', so an empty text is refused
    // without reading past its terminator.
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return fail(toka::status::MaskNotHex, toka::status::MaskNotHex.code);
    const char *digits = text + 2;
    for (const char *p = digits; *p != '\0'; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p)))
            return fail(toka::status::NotHexDigits, toka::status::NotHexDigits.code);
    // Digits beyond 64 bits saturate, as a full mask.
    *mask = 0;
    // The digits were checked above, so a failed conversion here is taken to mean that the number
    // is too large.
    if (*digits != '\0' && !toka::backend::read_number64(digits, 16, mask)) *mask = ~uint64_t{0};
    return 0;
}

// The widest mask a limit of ExtFATData allows: 2 to the power of the limit, less one; a limit that is
// no number allows none.
double widest_mask(const char *limit) {
    uint32_t bits = 0;
    if (!toka::backend::read_number(limit, &bits)) bits = 0;
    // Computed as a double because a limit of 64 or more could not be shifted in 64 bits. A limit
    // of 2 gives 3, a limit of 8 gives 255, and a limit of 0 leaves 0 as the one mask that passes.
    return std::pow(2.0, static_cast<double>(bits)) - 1;
}

// set_extfat_data: validates one value, patches it into the current block and writes the block.
uint32_t set_mode_value(toka_node *mode_instance, const char *name, const char *value) {
    ModePosition p;
    char max_functions[TOKA_VALUE_LEN] = {}, max_ports[TOKA_VALUE_LEN] = {};
    if (!position_of(mode_instance, &p) ||
        !toka::backend::read_property(p.ext_fat, "MaxLoggingFunctions", max_functions) ||
        !toka::backend::read_property(p.ext_fat, "MaxLoggingPorts", max_ports))
        return fail(toka::status::ExtFatSetFailed);
    const bool port_mask = same_text(name, "PortMask");
    const bool function_mask = same_text(name, "PCIFunctionMask");
    uint64_t number = 0;
    if (port_mask || function_mask) {
        if (const uint32_t bad = read_mask(value, &number); bad != 0) return bad;
        const size_t length = std::strlen(value);
        // The full sixteen digits stand for every function.
        if (function_mask && length >= 18) number = ~uint64_t{0};
        if (port_mask) {
            // The limit is compared with the low 16 bits, and the second test catches anything
            // above them. With a limit of 2, 0x3 passes and 0x4 is refused; 0x10001 has a low half
            // of 1 and is refused by the second test.
            if (static_cast<double>(static_cast<uint16_t>(number)) > widest_mask(max_ports) ||
                number > 0xFFFF)
                return fail(toka::status::PortMaskTooWide, toka::status::PortMaskTooWide.code);
        } else if (length < 17 && static_cast<double>(number) > widest_mask(max_functions)) {
            return fail(toka::status::FunctionMaskTooWide, toka::status::FunctionMaskTooWide.code);
        }
    } else {
        uint32_t level = 0;
        if (!toka::backend::read_number(value, &level))
            return fail(toka::status::InvalidValue, toka::status::InvalidValue.code);
        number = level;
    }

    // The value has passed its checks by now, so a refused one costs no firmware command. The
    // current block is read afresh and one field patched, which sends the other settings back as
    // they were just read.
    Block b;
    if (!address_block(toka::backend::adapter_of(p.ext_fat), b)) return fail(toka::status::ExtFatSetFailed);
    if (const uint32_t failed = read_block(kCurrent, b); failed != 0) return failed;
    View v = b.view();
    size_t at = 0;
    // Leaves before anything is patched or written when the tree names a mode that the block does
    // not hold.
    if (mode_record(v, p, &at) != Walk::Found)
        return fail(toka::status::ExtFatSetFailed, toka::status::ExtFatSetFailed.code);
    if (port_mask) {
        v.put_u16(at + tb::kModePortMask, static_cast<uint16_t>(number));
    } else if (function_mask) {
        v.put_u32(at + tb::kModeFunctionMask, static_cast<uint32_t>(number));
        v.put_u32(at + tb::kModeFunctionMask + 4, static_cast<uint32_t>(number >> 32));
    } else {
        v.put_u32(at + tb::kModeTraceLevel, static_cast<uint32_t>(number));
    }
    return write_block(b);
}

// get_extfat_data: the mode's three values from the current block; 0 also when the block lacks it.
uint32_t refresh_mode(toka_node *mode_instance) {
    ModePosition p;
    Block b;
    if (!position_of(mode_instance, &p) || !address_block(toka::backend::adapter_of(p.ext_fat), b))
        return fail(toka::status::ExtFatGetFailed);
    if (const uint32_t failed = read_block(kCurrent, b); failed != 0) return failed;
    View v = b.view();
    size_t at = 0;
    const Walk w = mode_record(v, p, &at);
    // Missing is no error here: the stored values stay, and a GET then returns the last ones
    // known.
    if (w == Walk::Overrun) return fail(toka::status::ExtFatGetFailed, toka::status::ExtFatGetFailed.code);
    if (w == Walk::Found) store_mode(mode_instance, v, at, false);
    return 0;
}

// The modes the two logging actions change, from their UARTMode and RAMMode parameters.
enum class Modes { All, Uart, Ram, None, Unchanged };
// Any text other than "Yes" counts as a refusal, while an empty one counts as not given. "Yes"
// with "No" or with nothing selects that one mode; "No" twice is None; "No" with nothing is
// Unchanged. None ends set_modes without a command, whereas Unchanged still reads the block and
// writes it back.
Modes modes_of(const char *uart, const char *ram) {
    const bool uart_absent = uart[0] == '\0', ram_absent = ram[0] == '\0';
    const bool uart_yes = same_text(uart, "Yes"), ram_yes = same_text(ram, "Yes");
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
    Block b;
    if (!address_block(toka::backend::adapter_of(ext_fat), b)) return 1;
    if (const uint32_t failed = read_block(kCurrent, b); failed != 0) return failed;
    View v = b.view();
    uint32_t result = 0;
    if (modes != Modes::Unchanged) {
        uint32_t index = 0;
        toka::backend::for_each_instance(ext_fat, "ExtFATModule", [&](toka_node *module) {
            ModuleRecord m;
            // Modules are paired with records by their order in the walk. A Missing record leaves
            // result at 0, so the changes made so far are still written; an Overrun sets it, and
            // nothing is.
            const Walk w = find_module(v, index++, &m);
            if (w == Walk::Overrun) result = 1;
            if (w != Walk::Found) return false;
            uint32_t mode_index = 0;
            toka::backend::for_each_instance(module, "ExtFATMode", [&](toka_node *mode) {
                const uint32_t at_mode = mode_index++;
                char name[TOKA_VALUE_LEN] = {};
                if (!toka::backend::read_property(mode, "Mode", name)) {
                    result = 1;
                    return false;
                }
                // All does not look at the name, so NVRAM and TFTP modes change as well.
                const bool wanted = modes == Modes::All ||
                                    (modes == Modes::Uart && same_text(name, "UART")) ||
                                    (modes == Modes::Ram && same_text(name, "RAM"));
                // Without the bound, a mode instance beyond the record's count would write its
                // level into the following module record.
                if (wanted && at_mode < m.mode_count) v.put_u32(m.mode(at_mode) + tb::kModeTraceLevel, level);
                return true;
            });
            return result == 0;
        });
    }
    // Up to here the changes exist only in the local block, so a failure leaves the firmware's
    // configuration untouched.
    if (result != 0) return result;
    return write_block(b);
}

}  // namespace

extern "C" uint32_t TOKA_extfat_modules(toka_node *adapter) {
    const uint32_t type = get_qm_type(adapter);
    if (type == toka::pci::kQmTypeUnknown) return 1;
    // Vondrel has no trace modules. Start-up ignores the result, and a client's successful start must
    // not report the refusal as its last status.
    if (type == toka::pci::kQmTypeVondrel) return 259;
    toka_node *ext_fat = toka::backend::child_group(adapter, "ExtFATData");
    if (ext_fat == nullptr) return 1;
    Block b;
    if (!address_block(adapter, b)) return 1;
    // The tree starts out with the default values; a later GET of a mode property replaces that
    // mode's level and masks with the current ones.
    if (const uint32_t failed = read_block(kDefault, b); failed != 0) return failed;
    View v = b.view();
    store_capabilities(ext_fat, v, true);
    const uint32_t modules = v.u32(tb::kTraceModules);
    // The count comes from the firmware and is not trusted as a bound: find_module reports Overrun
    // once records pass the block. At 56 bytes or more each, at most 1142 fit in 64000. Modules
    // built before a failure stay in the tree.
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
        // At most two mode instances are built: a count of 3 or 4 is accepted but gives two, and
        // the remaining records are stepped over by the next find_module.
        const uint32_t present = m.mode_count < 2 ? m.mode_count : 2;
        for (uint32_t k = 0; k < present; ++k) {
            toka_node *mode = initialize_ExtFATMode(module, nullptr, nullptr, nullptr);
            if (mode == nullptr) return 1;
            store_mode(mode, v, m.mode(k), true);
        }
    }
    return 0;
}

uint32_t handle_current_mode_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op == TOKA_OP_GET) {
        // One GET reads the whole block and refreshes the level and both masks, then returns the
        // property asked for.
        if (refresh_mode(property->parent) != 0) return 1;
        return toka::backend::copy_stored(property, buffer);
    }
    if (op == TOKA_OP_SET) return set_mode_value(property->parent, property->name, buffer);
    return 0;
}

uint32_t do_EnableLoggingOnAllModules(toka_node *group, toka_node *,
                                      char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    uint32_t level = 0;
    if (!toka::backend::read_number(params[0], &level)) return fail(toka::status::InvalidValue);
    // The level comes first here, which puts UARTMode and RAMMode at 1 and 2; the disabling action
    // has no level and takes them from 0 and 1.
    if (set_modes(group, params[1], params[2], level) == 0) return 0;
    return fail(toka::status::EnableLoggingFailed);
}

uint32_t do_DisableLoggingOnAllModules(toka_node *group, toka_node *,
                                       char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (set_modes(group, params[0], params[1], kLevelDisabled) == 0) return 0;
    return fail(toka::status::DisableLoggingFailed);
}

uint32_t do_SetDefaultLoggingConfiguration(toka_node *group, toka_node *,
                                           char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    Block b;
    if (!address_block(toka::backend::adapter_of(group), b)) return fail(toka::status::ExtFatGetFailed);
    if (const uint32_t failed = read_block(kDefault, b); failed != 0) return failed;
    // The default block is written back as it was read, and the tree is updated only after the
    // firmware has accepted it.
    if (const uint32_t failed = write_block(b); failed != 0) return failed;
    View v = b.view();
    // The module count is left alone because this action refills the existing instances and
    // creates none.
    store_capabilities(group, v, false);
    uint32_t index = 0;
    // An adapter whose tree has no modules has nothing to show the defaults in, so it ends in the
    // failure below.
    bool complete = get_first_instance(group, "ExtFATModule") != nullptr;
    toka::backend::for_each_instance(group, "ExtFATModule", [&](toka_node *module) {
        ModuleRecord m;
        if (find_module(v, index++, &m) != Walk::Found) return false;
        store_module(module, v, m);
        uint32_t mode_index = 0;
        toka::backend::for_each_instance(module, "ExtFATMode", [&](toka_node *mode) {
            // The index advances even for instances beyond the record's count, so that zero
            // afterwards means the module has no mode instance at all.
            if (mode_index < m.mode_count) store_mode(mode, v, m.mode(mode_index), true);
            ++mode_index;
            return true;
        });
        if (mode_index == 0) complete = false;
        return complete;
    });
    // By now the firmware already has the default configuration; this failure concerns only its
    // display in the tree.
    return complete ? 0 : fail(toka::status::DefaultLoggingNotShown);
}

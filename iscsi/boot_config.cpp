// The boot configuration record of a PCI function (iSCSI BIOS, network boot state and method) and the
// guard that keeps the IPv4 settings while a boot session is active.

#include "firmware/boot_config.h"

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "iscsi/handlers.h"
#include "iscsi/net_support.h"
#include "iscsi/session_boot.h"

using namespace toka::iscsi;
using namespace toka::backend;

namespace {

using toka::boot_config::kBootEnabled;
using toka::boot_config::kBootMethod;
using toka::boot_config::kMethodIbft;
// pci_func_mapping: the PCI functions whose expansion ROM is enabled, one bit each.
constexpr size_t kExpansionRomMask = 32;

// Clears the record before asking the adapter, so nothing from an earlier read survives a failure.
// The transport picks the record: the iSCSI BIOS handler passes TRANSPORT_ISCSI, the network boot
// handler TRANSPORT_NIC. On failure the last status is already set here, and callers just return
// 1.
uint32_t read_boot_config(const Address &a, uint32_t transport, toka::fw::get_boot_config &record) {
    record = {};
    if (ioctl_get_boot_config(a.qm_port_number, record, a.domain, a.phba_port, transport) == 0) return 0;
    return fail(toka::status::BootStatusReadFailed);
}

// NetworkBootConfiguration's NICPhysicalHBA and the adapter above it; NULL when either is missing.
toka_node *nic_function_of(toka_node *boot_group, toka_node **adapter) {
    toka_node *function = boot_group == nullptr ? nullptr : boot_group->parent;
    // This return leaves *adapter unwritten, so callers test the result before they use the
    // adapter.
    if (function == nullptr || !toka::backend::is_group_named(function, "NICPhysicalHBA")) return nullptr;
    *adapter = function->parent;
    if (*adapter == nullptr || !toka::backend::is_group_named(*adapter, "Quilmar")) {
        pdebug(LOG_BACKEND, 3, "%s:Invalid QM Node.\n", __func__);
        return nullptr;
    }
    return function;
}

}  // namespace

uint32_t handle_iSCSIBIOSEnable(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    // Any operation other than a read or a write succeeds without touching the adapter.
    if (op != TOKA_OP_GET && op != TOKA_OP_SET) return 0;
    const Address a = address_of(property);
    toka::fw::get_boot_config record;
    if (read_boot_config(a, TRANSPORT_ISCSI, record) != 0) return 1;
    toka::codec::View r = record.view();
    if (op == TOKA_OP_GET) {
        // Only the value 1 reads as "Yes". The text goes into the tree first and is copied to the
        // client from there, and the result of the store becomes the result of the read.
        const uint32_t stored =
            set_prop_val(property->parent, "iSCSIBIOSEnable", "%s", r.u8(kBootEnabled) == 1 ? "Yes" : "No");
        copy_stored(property, buffer);
        return stored;
    }
    // A write changes one byte of the record just read and sends the whole record back, so the
    // function's other boot settings keep their values. Any text but "Yes" switches the BIOS off.
    r.put_u8(kBootEnabled, same_text(buffer, "Yes") ? 1 : 0);
    if (ioctl_set_boot_config(a.qm_port_number, record, a.domain, a.phba_port, TRANSPORT_ISCSI) != 0)
        return fail(toka::status::BootStatusSetFailed);
    return 0;
}

uint32_t handle_AvailableNetworkBootMethods(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET) return 0;
    toka_node *adapter = nullptr;
    if (nic_function_of(property->parent, &adapter) == nullptr) return 1;
    const uint32_t generation = get_qm_type(adapter);
    if (generation == toka::pci::kQmTypeUnknown) return 1;
    // The list follows from the adapter generation alone; no boot record is read for it.
    set_prop_val(property->parent, property->name, "%s",
                 generation == toka::pci::kQmTypeVondrel ? "PXE,iBFT" : "PXE");
    copy_stored(property, buffer);
    return 0;
}

uint32_t handle_networkboot_config(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET) return 0;
    toka_node *adapter = nullptr;
    toka_node *function = nic_function_of(property->parent, &adapter);
    if (function == nullptr) return 1;
    const uint32_t generation = get_qm_type(adapter);
    if (generation == toka::pci::kQmTypeUnknown) return 1;
    // Refused before the boot record is requested.
    if (vm_flag != 0) return refuse_on_virtual_function(buffer);
    const Address a = address_of(property);
    toka::fw::get_boot_config record;
    if (read_boot_config(a, TRANSPORT_NIC, record) != 0) return 1;
    toka::codec::View r = record.view();
    const char *text = nullptr;
    // One handler serves several properties: the name NetworkBootMethod selects the method, and
    // any other name gets the boot state.
    if (same_text(property->name, "NetworkBootMethod")) {
        text = r.u8(kBootMethod) >= kMethodIbft ? "iBFT" : "PXE";
    } else {
        const char *state = r.u8(kBootEnabled) == 1 ? "Enabled" : "Disabled";
        text = state;
        // Outside the Vondrel generation the boot state also depends on the function's expansion
        // ROM, so the function number is needed to find its bit in the mask.
        if (generation != toka::pci::kQmTypeVondrel) {
            char number_text[TOKA_VALUE_LEN];
            if (!function_number_text(function, number_text)) {
                pdebug(LOG_BACKEND, 3, "%s: Failed to get function number\n", __func__);
                return 1;
            }
            uint32_t number = 0;
            if (!read_number(number_text, &number)) {
                pdebug(LOG_BACKEND, 3, "%s: pf_num is invalid\n", __func__);
                return 1;
            }
            toka::fw::pci_func_mapping mapping{};
            if (ioctl_get_pci_func_mapping(a.qm_port_number, mapping, a.domain, a.phba_port, TRANSPORT_NIC) !=
                0)
                return fail(toka::status::BootStatusReadFailed);
            const uint32_t mask = mapping.view().u32(kExpansionRomMask);
            // QM2 and QM3 keep only the low three bits: function 10 tests bit 2 there, but bit 10
            // on other generations.
            const uint32_t bit = number & (is_qm2_or_qm3(generation) ? 7u : 255u);
            // The range test comes first because shifting a 32-bit value by 32 or more is
            // undefined, and the number can reach 255 here. Functions from 32 up therefore read
            // "N/A".
            const bool rom_enabled = bit < 32 && ((mask >> bit) & 1u) != 0;
            if (!rom_enabled) text = "N/A";
        }
    }
    set_prop_val(property->parent, property->name, "%s", text);
    copy_stored(property, buffer);
    return 0;
}

// Returns 0 when no session below the function is a boot session; otherwise sets the last status
// and returns its failure result.
uint32_t check_for_boot_session(toka_node *iscsi_phba) {
    bool boot = false;
    toka::backend::for_each_instance(iscsi_phba, "LogicalHBA", [&](toka_node *lhba) {
        toka::backend::for_each_instance(lhba, "Target", [&](toka_node *target) {
            toka::backend::for_each_instance(target, "Session", [&](toka_node *session) {
                char value[TOKA_VALUE_LEN];
                // Each session overwrites the flag, so the callbacks return false at the first
                // hit, on all three levels, to keep a later session from clearing it. A session
                // whose iSCSIBoot cannot be read counts as no boot session.
                boot = read_property(session, "iSCSIBoot", value) && same_text(value, "True");
                return !boot;
            });
            return !boot;
        });
        return !boot;
    });
    if (!boot) return 0;
    return fail(toka::status::AddressHeldByBootSession);
}

// A NIC function's network boot, the VLAN it boots on and its semi-volatile MAC address (boot
// configuration and oem_exec_cfg records), and the QM3 adapter's advanced mode, kept in the boot
// configuration too.
#include <cstdio>
#include <string>

#include "adapter/handlers.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "firmware/boot_config.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

using toka::backend::fail;

namespace {

using namespace toka;
using codec::View;

// oem_exec_cfg: which fields a write carries, the write flag, then the fields.
constexpr size_t kOemValid = 0, kOemWrite = 3, kOemMac = 4, kOemVlan = 12, kOemPriority = 14,
                 kOemVlanWrite = 15;
// The first two are bits of the valid byte and can be told apart there. The write flag goes into
// byte 3 and, for a VLAN, into byte 15 as well.
constexpr uint8_t kMacValid = 0x01, kVlanValid = 0x02, kWrite = 0x80;

// The NIC function above a NetworkBootConfiguration node and its adapter.
bool function_of(toka_node *node, toka_node **function, toka_node **adapter) {
    // Accepts the group itself, as the actions pass it, or a property inside it, as the handlers
    // do. Both outputs are set even on failure, and a non-null adapter implies that the function
    // was found too.
    toka_node *group = node != nullptr && node->kind == NODE_GROUP ? node
                       : node != nullptr                           ? node->parent
                                                                   : nullptr;
    *function = group != nullptr ? group->parent : nullptr;
    *adapter = *function != nullptr ? (*function)->parent : nullptr;
    return *adapter != nullptr;
}

// The firmware's code goes to the log and is then dropped; callers see only success or failure and
// choose the error that fits their operation.
bool read_oem(const backend::Address &a, fw::oem_exec_cfg &record) {
    record = {};
    const uint32_t status = ioctl_get_oem_exec_cfg(a.qm_port_number, record, a.domain, a.phba_port);
    if (status != 0)
        pdebug(LOG_BACKEND, 3, "%s:ioctl_get_oem_exec_cfg failed with status = %d\n", __func__, status);
    return status == 0;
}

}  // namespace

// Takes the state in params[0] and the method in params[1]. All checks come before the boot
// configuration is read, changed in two bytes and written back, so a refused request leaves the
// adapter as it was.
uint32_t do_SetNetworkBoot(toka_node *group, toka_node *action,
                           char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *function = nullptr, *adapter = nullptr;
    if (!function_of(group, &function, &adapter) || action == nullptr)
        return fail(status::BootStatusSetFailed);
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (type == pci::kQmTypeOther) return fail(status::NotOnThisController);
    const char *state = params[0], *method = params[1];
    // Any state text other than "Enabled" takes the disabling path, where the method is neither
    // required nor looked at.
    const bool enable = backend::same_text(state, "Enabled");
    if (enable && method[0] == '\0') return fail(status::BootMethodMissing);
    // iBFT is accepted on the Vondrel type only; elsewhere the request ends here.
    if (enable && backend::same_text(method, "iBFT") && type != pci::kQmTypeVondrel)
        return fail(status::BootMethodUnsupported);
    char current[TOKA_VALUE_LEN];
    if (!backend::read_property(group, "NetworkBootState", current))
        return backend::name_failure(1, status::BootStatusReadFailed);
    // "N/A" as the current state means that there is nothing to switch on this function, so no
    // write is tried.
    if (backend::same_text(current, "N/A")) return fail(status::NetworkBootUnsupported);
    const backend::Address a = backend::address_of(action);
    if (!a.has_device) return fail(status::BootStatusReadFailed);
    fw::get_boot_config boot{};
    if (ioctl_get_boot_config(a.qm_port_number, boot, a.domain, a.phba_port, TRANSPORT_NIC) != 0)
        return fail(status::BootStatusReadFailed);
    // The write replaces the whole configuration. Starting from what was just read preserves the
    // other settings, among them the byte that handle_AdvancedMode uses.
    fw::set_boot_config copy = boot;
    View c = copy.view();
    c.put_u8(boot_config::kBootEnabled, enable ? 1 : 0);
    // Disabling also resets the method to 0, so the earlier choice is not kept for a later enable.
    c.put_u8(boot_config::kBootMethod,
             enable ? (backend::same_text(method, "PXE") ? boot_config::kMethodPxe : boot_config::kMethodIbft)
                    : 0);
    if (ioctl_set_boot_config(a.qm_port_number, copy, a.domain, a.phba_port, TRANSPORT_NIC) != 0)
        return fail(status::BootStatusSetFailed);
    // The tree follows only after the firmware write has succeeded.
    set_prop_val(group, "NetworkBootState", "%s", state);
    return 0;
}

// Writes the boot VLAN id from params[0] and an optional priority from params[1]. The tree is not
// updated here; handle_vlan_properties fetches the values from the adapter on the next read.
uint32_t do_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN(
    toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (group == nullptr || action == nullptr) return fail(status::VlanPrioritySetFailed);
    if (vm_flag != 0) return backend::refuse_on_virtual_function();
    toka_node *function = nullptr, *adapter = nullptr;
    if (!function_of(group, &function, &adapter)) return fail(status::VlanPrioritySetFailed);
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (type == pci::kQmTypeQM2) return fail(status::AdapterUnsupported);
    uint32_t vlan = 0, priority = 0;
    // A VLAN id has 12 bits, so 0 to 4095 is accepted and 4096 is refused.
    if (!backend::read_number(params[0], &vlan) || vlan > 4095) return fail(status::ValueNotValid);
    if (params[1][0] != '\0') {
        // The priority has three bits, hence the limit of 7.
        if (!backend::read_number(params[1], &priority) || priority > 7) return fail(status::ValueNotValid);
    } else {
        std::string stored;
        // With no priority given, the stored one is sent again, because the record carries id and
        // priority together. A missing property is an error, but stored text that is not a number,
        // such as "N/A", counts as 0.
        if (!backend::stored_value(group, "VLANPriority", stored)) return fail(status::VlanPrioritySetFailed);
        if (!backend::read_number(stored.c_str(), 10, &priority)) priority = 0;
    }
    const backend::Address a = backend::address_of(action);
    if (!a.has_device) return fail(status::VlanPrioritySetFailed);
    // The record starts from zeros instead of a read: the valid byte marks the VLAN fields alone,
    // so the MAC bytes can stay empty.
    fw::oem_exec_cfg record{};
    View r = record.view();
    // For VLAN 100 with priority 3 the record holds 0x02 in byte 0, 0x80 in bytes 3 and 15, 100 in
    // the word at 12 and 3 in byte 14.
    r.put_u8(kOemValid, kVlanValid);
    r.put_u8(kOemWrite, kWrite);
    r.put_u8(kOemVlanWrite, kWrite);
    r.put_u16(kOemVlan, static_cast<uint16_t>(vlan));
    r.put_u8(kOemPriority, static_cast<uint8_t>(priority));
    if (ioctl_set_oem_exec_cfg(a.qm_port_number, record, a.domain, a.phba_port) != 0)
        return fail(status::VlanPrioritySetFailed);
    return 0;
}

// Id and priority come from one record, so a read of either property refreshes both and then
// answers with the one asked for.
uint32_t handle_vlan_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (vm_flag != 0) backend::copy_value(buffer, "N/A");
    toka_node *function = nullptr, *adapter = nullptr;
    if (!function_of(property, &function, &adapter)) return fail(status::NicParamsNotRead);
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    toka_node *group = property->parent;
    // QM2 keeps no boot VLAN: the properties say so instead of answering a stale value.
    if (type == pci::kQmTypeQM2) {
        set_prop_val(group, "VLANId", "N/A");
        set_prop_val(group, "VLANPriority", "N/A");
        return backend::copy_stored(property, buffer);
    }
    const backend::Address a = backend::address_of(property);
    fw::oem_exec_cfg record;
    // A missing device address and a failed read give the same error, and in both cases the two
    // properties keep their stored values.
    if (!a.has_device || !read_oem(a, record)) return backend::name_failure(1, status::NicParamsNotRead);
    View r = record.view();
    // The results are OR-ed so that a failure on the id does not keep the priority from being
    // stored. The buffer is filled before the combined result is returned.
    uint32_t failed = set_prop_val(group, "VLANId", "%u", r.u16(kOemVlan));
    failed |= set_prop_val(group, "VLANPriority", "%u", r.u8(kOemPriority));
    backend::copy_stored(property, buffer);
    return failed;
}

// A get reads the address from the adapter and stores it. A set validates the text and sends the
// address, without storing it. QM2 answers a get with "N/A" and refuses a set.
uint32_t handle_VolatileMACAddress(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    // Picked once by operation, so the early exits shared by get and set report the error that
    // suits the request.
    const status::Entry &unaddressed =
        op == TOKA_OP_SET ? status::VolatileMacSetFailed : status::MacReadFailed;
    toka_node *function = nullptr, *adapter = nullptr;
    if (!function_of(property, &function, &adapter)) return fail(unaddressed);
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (type == pci::kQmTypeQM2) {
        if (op == TOKA_OP_SET) return fail(status::AdapterUnsupported);
        // An operation that is neither get nor set succeeds without touching the buffer.
        return op == TOKA_OP_GET ? backend::store_and_answer(property, buffer, "N/A") : 0;
    }
    const backend::Address a = backend::address_of(property);
    if (!a.has_device) return fail(unaddressed);
    if (op == TOKA_OP_GET) {
        if (vm_flag != 0) backend::copy_value(buffer, "N/A");
        fw::oem_exec_cfg record;
        if (!read_oem(a, record)) return backend::name_failure(1, status::MacReadFailed);
        uint8_t m[6];
        record.view().get_bytes(kOemMac, m, sizeof m);
        // Six pairs of digits, five dashes and the terminating zero make 18 characters.
        char mac[18];
        snprintf(mac, sizeof mac, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
        return backend::store_and_answer(property, buffer, mac);
    }
    if (op != TOKA_OP_SET) return 0;
    if (vm_flag != 0) return backend::refuse_on_virtual_function();
    // Setting the address already stored succeeds without a firmware write. The comparison is with
    // the tree's text, not with a fresh read.
    if (backend::same_text(prop_of(property)->value.c_str(), buffer)) return 0;
    char text[TOKA_VALUE_LEN];
    // The check runs on a copy, which leaves the client's buffer unchanged.
    backend::copy_value(text, buffer);
    uint8_t mac[6];
    if (validateMACAddress(text, mac) != 1) return fail(status::InvalidValueUseValid);
    fw::oem_exec_cfg record{};
    View r = record.view();
    // Marks the MAC alone as carried. The VLAN fields and their own write flag at byte 15 stay
    // zero, so this request does not announce a VLAN change.
    r.put_u8(kOemValid, kMacValid);
    r.put_u8(kOemWrite, kWrite);
    r.put_bytes(kOemMac, mac, sizeof mac);
    if (ioctl_set_oem_exec_cfg(a.qm_port_number, record, a.domain, a.phba_port) != 0)
        return fail(status::VolatileMacSetFailed);
    // The adapter's value is what the next read shows; the engine must not keep the client's text.
    return 0;
}

// Reads or changes one byte of the boot configuration. The property sits directly under the
// adapter, unlike those above, so the address has to come from a NIC function below that adapter.
uint32_t handle_AdvancedMode(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    const status::Entry &unaddressed =
        op == TOKA_OP_SET ? status::BootStatusSetFailed : status::BootStatusReadFailed;
    toka_node *adapter = backend::ancestor(property, 1);
    if (adapter == nullptr) return fail(unaddressed);
    const uint32_t type = get_qm_type(adapter);
    pdebug(LOG_BACKEND, 5, "%s:qm_type = %u\n", __func__, type);
    // Types other than QM3 answer a get with "N/A" and refuse a set, before any NIC function is
    // looked for.
    if (type != pci::kQmTypeQM3) {
        if (op == TOKA_OP_SET) return fail(status::AdvancedModeUnsupported);
        return op == TOKA_OP_GET ? backend::store_and_answer(property, buffer, "N/A") : 0;
    }
    // The boot configuration is the NIC function's: an adapter without one cannot be asked.
    toka_node *nic = get_first_instance(adapter, "NICPhysicalHBA");
    const backend::Address a = backend::address_of(nic);
    if (nic == nullptr) return fail(status::NoNicFunction);
    if (!a.has_device) return fail(unaddressed);
    if (vm_flag != 0) return backend::refuse_on_virtual_function(buffer);
    // Other operations leave here, before the firmware call that get and set share.
    if (op != TOKA_OP_GET && op != TOKA_OP_SET) return 0;
    fw::get_boot_config boot{};
    // A set needs this read as well, so it can end with the read error; nothing has been written
    // at that point.
    if (ioctl_get_boot_config(a.qm_port_number, boot, a.domain, a.phba_port, TRANSPORT_NIC) != 0)
        return fail(status::BootStatusReadFailed);
    // Any non-zero byte reads as "Enabled", while a set writes exactly 1 or 0.
    if (op == TOKA_OP_GET)
        return backend::store_and_answer(
            property, buffer, boot.view().u8(boot_config::kNativeMode) != 0 ? "Enabled" : "Disabled");
    // Copying the configuration keeps the network boot state and method that do_SetNetworkBoot
    // wrote.
    fw::set_boot_config copy = boot;
    copy.view().put_u8(boot_config::kNativeMode, backend::same_text(buffer, "Enabled") ? 1 : 0);
    if (ioctl_set_boot_config(a.qm_port_number, copy, a.domain, a.phba_port, TRANSPORT_NIC) != 0)
        return fail(status::BootStatusSetFailed);
    // Success with a message: the status is set directly and not through fail, so the client gets
    // the notice while the call still returns 0.
    toka_set_status(status::AdvancedModeChanged);
    return 0;
}

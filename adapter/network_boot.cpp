// A NIC function's network boot, the VLAN it boots on and its semi-volatile MAC address (boot
// configuration and oem_exec_cfg records), and the QM3 adapter's advanced mode, kept in the boot
// configuration too.
#include "adapter/network_boot.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "adapter/common.h"
#include "adapter/quilmar.h"
#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

namespace {

using toka::codec::View;

constexpr size_t kBootSize = 8;
constexpr size_t kBootEnabled = 0, kNativeMode = 2, kBootMethod = 3;
constexpr size_t kOemSize = 48;
constexpr size_t kOemMac = 4, kOemVlan = 12, kOemPriority = 14, kOemVlanWrite = 15;
constexpr uint8_t kMacValid = 0x01, kVlanValid = 0x02, kWrite = 0x80;

uint32_t status_141() {
    toka_set_last_status(141,
                         "Unable to obtain boot status. Application internal error occurred. Please check "
                         "toka2d.log file for more information.");
    return 1;
}
uint32_t status_142() {
    toka_set_last_status(
        142,
        "Cannot set boot status. Application internal error occurred. Please check toka2d.log "
        "file for more information.");
    return 1;
}
uint32_t status_291() {
    toka_set_last_status(
        291, "Failed to execute the command. Because operation is not supported on this adapter.");
    return 1;
}

// The NIC function above a NetworkBootConfiguration node and its adapter.
bool function_of(toka_node *node, toka_node **function, toka_node **adapter) {
    toka_node *group = node != nullptr && node->kind == NODE_GROUP ? node
                       : node != nullptr                           ? node->parent
                                                                   : nullptr;
    *function = group != nullptr ? group->parent : nullptr;
    *adapter = *function != nullptr ? (*function)->parent : nullptr;
    return *adapter != nullptr;
}

bool read_oem(const toka::adapter::Address &a, uint8_t record[kOemSize]) {
    std::memset(record, 0, kOemSize);
    const uint32_t status = ioctl_get_oem_exec_cfg(a.port, record, a.domain, a.phba_port);
    if (status != 0)
        pdebug(LOG_BACKEND, 3, "%s:ioctl_get_oem_exec_cfg failed with status = %d\n", __func__, status);
    return status == 0;
}

}  // namespace

uint32_t do_SetNetworkBoot(toka_node *group, toka_node *action, char params[6][256]) {
    using namespace toka;
    toka_node *function = nullptr, *adapter = nullptr;
    if (!function_of(group, &function, &adapter) || action == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeOther || type == pci::kQmTypeUnknown) return 1;
    const char *state = params[0], *method = params[1];
    const bool enable = strcasecmp(state, "Enabled") == 0;
    if (enable && method[0] == '\0') {
        toka_set_last_status(
            274,
            "Failed to configure NetworkBoot. When NetworkBootState is enabled, need to provide "
            "valid NetworkBootMethod.");
        return 1;
    }
    if (enable && strcasecmp(method, "iBFT") == 0 && type != pci::kQmTypeVondrel) {
        toka_set_last_status(273, "Give Network Boot method is not supported.");
        return 1;
    }
    char current[256];
    if (!adapter::read_property(group, "NetworkBootState", current)) return 1;
    if (strcasecmp(current, "N/A") == 0) {
        toka_set_last_status(272, "Configuring Network boot is not supported on this function.");
        return 1;
    }
    adapter::Address a;
    if (!adapter::address_of(action, &a)) return 1;
    uint8_t boot[kBootSize] = {};
    if (ioctl_get_boot_config(a.port, boot, a.domain, a.phba_port, TRANSPORT_NIC) != 0) return status_141();
    uint8_t copy[kBootSize];
    std::memcpy(copy, boot, sizeof copy);
    copy[kBootEnabled] = enable ? 1 : 0;
    copy[kBootMethod] = enable ? (strcasecmp(method, "PXE") == 0 ? 1 : 2) : 0;
    if (ioctl_set_boot_config(a.port, copy, a.domain, a.phba_port, TRANSPORT_NIC) != 0) return status_142();
    set_prop_val(group, "NetworkBootState", "%s", state);
    return 0;
}

uint32_t do_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN(toka_node *group, toka_node *action,
                                                                  char params[6][256]) {
    using namespace toka;
    if (group == nullptr || action == nullptr) return 1;
    if (vm_flag != 0) return adapter::refuse_on_virtual_function();
    toka_node *function = nullptr, *adapter = nullptr;
    if (!function_of(group, &function, &adapter)) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (type == pci::kQmTypeQM2) return status_291();
    uint32_t vlan = 0, priority = 0;
    if (!adapter::parse_number(params[0], 0, &vlan) || vlan > 4095) {
        toka_set_last_status(6, "Invalid Value.");
        return 1;
    }
    if (params[1][0] != '\0') {
        if (!adapter::parse_number(params[1], 0, &priority) || priority > 7) {
            toka_set_last_status(6, "Invalid Value.");
            return 1;
        }
    } else {
        toka_node *stored = internal_get_node(group, "VLANPriority", NODE_PROPERTY);
        if (stored == nullptr) return 1;
        if (!adapter::parse_number(prop_of(stored)->value, 10, &priority)) priority = 0;
    }
    adapter::Address a;
    if (!adapter::address_of(action, &a)) return 1;
    uint8_t record[kOemSize] = {};
    View r(record, sizeof record);
    r.put_u8(0, kVlanValid);
    r.put_u8(3, kWrite);
    r.put_u8(kOemVlanWrite, kWrite);
    r.put_u16(kOemVlan, static_cast<uint16_t>(vlan));
    r.put_u8(kOemPriority, static_cast<uint8_t>(priority));
    if (ioctl_set_oem_exec_cfg(a.port, record, a.domain, a.phba_port) != 0) {
        toka_set_last_status(124, "Cannot set VLAN priority.");
        return 1;
    }
    return 0;
}

uint32_t handle_vlan_properties(toka_node *property, char buffer[256], uint32_t) {
    using namespace toka;
    if (vm_flag != 0) snprintf(buffer, 256, "N/A");
    toka_node *function = nullptr, *adapter = nullptr;
    if (!function_of(property, &function, &adapter)) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    toka_node *group = property->parent;
    // QM2 keeps no boot VLAN: the properties say so instead of answering a stale value.
    if (type == pci::kQmTypeQM2) {
        set_prop_val(group, "VLANId", "N/A");
        set_prop_val(group, "VLANPriority", "N/A");
        return adapter::answer_stored(property, buffer);
    }
    adapter::Address a;
    uint8_t record[kOemSize];
    if (!adapter::address_of(property, &a) || !read_oem(a, record)) return 1;
    View r(record, sizeof record);
    uint32_t failed = set_prop_val(group, "VLANId", "%u", r.u16(kOemVlan));
    failed |= set_prop_val(group, "VLANPriority", "%u", r.u8(kOemPriority));
    adapter::answer_stored(property, buffer);
    return failed;
}

uint32_t handle_VolatileMACAddress(toka_node *property, char buffer[256], uint32_t op) {
    using namespace toka;
    toka_node *function = nullptr, *adapter = nullptr;
    if (!function_of(property, &function, &adapter)) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (type == pci::kQmTypeQM2) {
        if (op == 1) return status_291();
        return op == 0 ? adapter::store_and_answer(property, buffer, "N/A") : 0;
    }
    adapter::Address a;
    if (!adapter::address_of(property, &a)) return 1;
    if (op == 0) {
        if (vm_flag != 0) snprintf(buffer, 256, "N/A");
        uint8_t record[kOemSize];
        if (!read_oem(a, record)) return 1;
        const uint8_t *m = record + kOemMac;
        char mac[18];
        snprintf(mac, sizeof mac, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
        return adapter::store_and_answer(property, buffer, mac);
    }
    if (op != 1) return 0;
    if (vm_flag != 0) return adapter::refuse_on_virtual_function();
    if (strcasecmp(prop_of(property)->value, buffer) == 0) return 0;
    char text[256];
    snprintf(text, sizeof text, "%s", buffer);
    uint8_t mac[6];
    if (validateMACAddress(text, mac) != 1) {
        toka_set_last_status(17, "Invalid value. Please use valid value.");
        return 1;
    }
    uint8_t record[kOemSize] = {};
    View r(record, sizeof record);
    r.put_u8(0, kMacValid);
    r.put_u8(3, kWrite);
    r.put_bytes(kOemMac, mac, sizeof mac);
    if (ioctl_set_oem_exec_cfg(a.port, record, a.domain, a.phba_port) != 0) {
        toka_set_last_status(328, "Failed to set Volatile MAC Address.");
        return 1;
    }
    // The adapter's value is what the next read shows; the engine must not keep the client's text.
    return 0;
}

uint32_t handle_AdvancedMode(toka_node *property, char buffer[256], uint32_t op) {
    using namespace toka;
    toka_node *adapter = property != nullptr ? property->parent : nullptr;
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    pdebug(LOG_BACKEND, 5, "%s:qm_type = %u\n", __func__, type);
    if (type != pci::kQmTypeQM3) {
        if (op == 1) {
            toka_set_last_status(311, "Configuring AdvanceMode is not supported on this adapter.");
            return 1;
        }
        return op == 0 ? adapter::store_and_answer(property, buffer, "N/A") : 0;
    }
    toka_node *nic = get_first_instance(adapter, "NICPhysicalHBA");
    adapter::Address a;
    if (nic == nullptr || backend::instance_number(nic) < 0 || !adapter::address_of(nic, &a)) return 1;
    if (vm_flag != 0) return adapter::refuse_on_virtual_function(buffer);
    if (op != 0 && op != 1) return 0;
    uint8_t boot[kBootSize] = {};
    if (ioctl_get_boot_config(a.port, boot, a.domain, a.phba_port, TRANSPORT_NIC) != 0) return status_141();
    if (op == 0)
        return adapter::store_and_answer(property, buffer, boot[kNativeMode] != 0 ? "Enabled" : "Disabled");
    uint8_t copy[kBootSize];
    std::memcpy(copy, boot, sizeof copy);
    copy[kNativeMode] = strcasecmp(buffer, "Enabled") == 0 ? 1 : 0;
    if (ioctl_set_boot_config(a.port, copy, a.domain, a.phba_port, TRANSPORT_NIC) != 0) return status_142();
    toka_set_last_status(
        312,
        "Advance mode settings changed successfully. Please reboot the machine for changes to "
        "take effect.");
    return 0;
}

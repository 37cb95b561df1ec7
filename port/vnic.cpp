// The vNIC view of a physical function: whether it is an enabled vNIC, its name, outer VLAN and
// bandwidth limits, for the NIC function's and the iSCSI function's vNIC groups.
#include "port/vnic.h"

#include <cstdio>

#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "port/port_support.h"

using toka::backend::is_group_named;
using toka::codec::View;
using namespace toka::port;

namespace {

constexpr size_t kNameSize = 92, kNameField = 88, kStatsSize = 24;

// The physical function above a vNIC group: the NIC function directly, the iSCSI function three levels up.
toka_node *function_of(toka_node *vnic, const char *kind) {
    for (toka_node *n = vnic; n != nullptr && n->parent != n; n = n->parent)
        if (is_group_named(n, kind)) return n;
    return nullptr;
}

uint32_t name_props(toka_node *property, char buffer[256], uint32_t transport) {
    toka_node *vnic = property->parent;
    toka_node *function = function_of(vnic, transport == 2 ? "NICPhysicalHBA" : "iSCSIPhysicalHBA");
    if (function == nullptr) return 1;
    const Address a = address_of(function);
    if (get_vnic_name(a.qm_port_number, a.domain, a.port, vnic, transport) != 0) return 1;
    return copy_stored(property, buffer);
}

uint32_t stats_props(toka_node *property, char buffer[256], uint32_t transport) {
    toka_node *vnic = property->parent;
    toka_node *function = function_of(vnic, transport == 2 ? "NICPhysicalHBA" : "iSCSIPhysicalHBA");
    if (function == nullptr) return 1;
    char enabled[TOKA_VALUE_LEN] = {};
    if (internal_get_property(vnic, "vNICEnabled", enabled) != 0) return 1;
    if (!same_text(enabled, "True")) {
        set_prop_val(vnic, "OuterVLANID", "%s", "");
        set_prop_val(vnic, "MinBandwidth", "%s", "");
        set_prop_val(vnic, "MaxBandwidth", "%s", "");
        return copy_stored(property, buffer);
    }
    const Address a = address_of(function);
    if (get_vnic_stats(a.qm_port_number, a.domain, a.port, vnic, transport) != 0) return 1;
    return copy_stored(property, buffer);
}

// The NIC side's refusals: a virtual function, and Vondrel, which has no vNIC.
bool nic_refused(toka_node *property, char buffer[256], uint32_t *result) {
    if (vm_flag) {
        *result = refuse_on_vf(buffer);
        return true;
    }
    const uint32_t qm_type = generation_of(property);
    if (qm_type == toka::pci::kQmTypeUnknown) {
        *result = 1;
        return true;
    }
    if (qm_type == toka::pci::kQmTypeVondrel) {
        toka_set_last_status(259, "This operation is not supported on this controller.");
        *result = 1;
        return true;
    }
    return false;
}

}  // namespace

extern "C" uint32_t get_vnic_name(uint32_t qm_port_number, uint32_t domainid, uint32_t phba_port,
                                  toka_node *vnic, uint32_t transport) {
    uint8_t record[kNameSize] = {};
    const uint32_t status = ioctl_get_vnic_function_name(
        qm_port_number, record, static_cast<uint8_t>(domainid), static_cast<uint8_t>(phba_port), transport);
    if (status == 213) {
        set_prop_val(vnic, "vNICEnabled", "False");
        set_prop_val(vnic, "vNICName", "%s", "");
        return 0;
    }
    if (status != 0) {
        toka_set_last_status(
            186, "Failed to get vNIC config data. Please check toka2d.log file for more information.");
        return 1;
    }
    View r(record, sizeof record);
    if (r.u32(0) == 1) {
        char name[kNameField + 1] = {};
        // The name may fill its field without an end: nothing past the field is read.
        r.get_text(4, kNameField, name, sizeof name);
        set_prop_val(vnic, "vNICEnabled", "true");
        set_prop_val(vnic, "vNICName", "%s", name);
    } else {
        set_prop_val(vnic, "vNICEnabled", "False");
        set_prop_val(vnic, "vNICName", "%s", "");
    }
    return 0;
}

extern "C" uint32_t get_vnic_stats(uint32_t qm_port_number, uint32_t domainid, uint32_t phba_port,
                                   toka_node *vnic, uint32_t transport) {
    uint8_t record[kStatsSize] = {};
    if (ioctl_get_vnic_function_stats(qm_port_number, record, static_cast<uint8_t>(domainid),
                                      static_cast<uint8_t>(phba_port), transport) != 0) {
        toka_set_last_status(185,
                             "Failed to get vNIC status. Please check toka2d.log file for more information.");
        return 1;
    }
    View r(record, sizeof record);
    set_prop_val(vnic, "OuterVLANID", "%d", static_cast<int32_t>(r.u32(4)));
    set_prop_val(vnic, "MinBandwidth", "%d", static_cast<int32_t>(r.u32(12)));
    set_prop_val(vnic, "MaxBandwidth", "%d", static_cast<int32_t>(r.u32(16)));
    return 0;
}

uint32_t handle_nic_vnic_name_props(toka_node *property, char buffer[256], uint32_t) {
    uint32_t result = 0;
    if (nic_refused(property, buffer, &result)) return result;
    return name_props(property, buffer, 2);
}

uint32_t handle_iscsi_vnic_name_props(toka_node *property, char buffer[256], uint32_t) {
    return name_props(property, buffer, 1);
}

uint32_t handle_nic_vnic_stats(toka_node *property, char buffer[256], uint32_t) {
    if (vm_flag) return refuse_on_vf(buffer);
    return stats_props(property, buffer, 2);
}

uint32_t handle_iscsi_vnic_stats(toka_node *property, char buffer[256], uint32_t) {
    return stats_props(property, buffer, 1);
}

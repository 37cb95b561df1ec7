// The vNIC view of a physical function: whether it is an enabled vNIC, its name, outer VLAN and
// bandwidth limits, for the NIC function's and the iSCSI function's vNIC groups.
#include <cstdio>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "port/handlers.h"
#include "port/vnic_records.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::copy_stored;
using toka::backend::enclosing_group;
using toka::backend::fail;
using toka::backend::generation_of;
using toka::backend::read_property;
using toka::backend::refuse_on_virtual_function;
using toka::backend::refuse_on_vondrel;
using toka::backend::same_text;
using toka::codec::View;

namespace vnic_record = toka::port::vnic;

// The vNIC name reply of the function the address names: vNICEnabled and vNICName of the group ("False"
// and empty for a function without vNIC, which the firmware answers with 213). 0, or 1 with status 186.
extern "C" uint32_t get_vnic_name(uint32_t qm_port_number, uint32_t domainid, uint32_t phba_port,
                                  toka_node *vnic, uint32_t transport) {
    toka::fw::vnic_name record{};
    const uint32_t status = ioctl_get_vnic_function_name(
        qm_port_number, record, static_cast<uint8_t>(domainid), static_cast<uint8_t>(phba_port), transport);
    if (status == toka::fw::result::kCommandUnsupported) {
        set_prop_val(vnic, "vNICEnabled", "False");
        set_prop_val(vnic, "vNICName", "%s", "");
        return 0;
    }
    if (status != 0) return fail(toka::status::VnicNameReadFailed);
    View r = record.view();
    if (r.u32(vnic_record::kEnabled) == 1) {
        char name[vnic_record::kNameWidth + 1] = {};
        // The name may fill its field without an end: nothing past the field is read.
        r.get_text(vnic_record::kName, vnic_record::kNameWidth, name, sizeof name);
        set_prop_val(vnic, "vNICEnabled", "true");
        set_prop_val(vnic, "vNICName", "%s", name);
    } else {
        set_prop_val(vnic, "vNICEnabled", "False");
        set_prop_val(vnic, "vNICName", "%s", "");
    }
    return 0;
}

// The vNIC statistics reply: OuterVLANID, MinBandwidth and MaxBandwidth of the group. 0, or 1 with 185.
extern "C" uint32_t get_vnic_stats(uint32_t qm_port_number, uint32_t domainid, uint32_t phba_port,
                                   toka_node *vnic, uint32_t transport) {
    toka::fw::vnic_stats record{};
    if (ioctl_get_vnic_function_stats(qm_port_number, record, static_cast<uint8_t>(domainid),
                                      static_cast<uint8_t>(phba_port), transport) != 0)
        return fail(toka::status::VnicStatsReadFailed);
    View r = record.view();
    set_prop_val(vnic, "OuterVLANID", "%d", static_cast<int32_t>(r.u32(vnic_record::kOuterVlan)));
    set_prop_val(vnic, "MinBandwidth", "%d", static_cast<int32_t>(r.u32(vnic_record::kMinBandwidth)));
    set_prop_val(vnic, "MaxBandwidth", "%d", static_cast<int32_t>(r.u32(vnic_record::kMaxBandwidth)));
    return 0;
}

namespace {

uint32_t name_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t transport) {
    toka_node *vnic = property->parent;
    toka_node *function = enclosing_group(vnic, transport == 2 ? "NICPhysicalHBA" : "iSCSIPhysicalHBA");
    if (function == nullptr) return 1;
    const Address a = address_of(function);
    if (get_vnic_name(a.qm_port_number, a.domain, a.phba_port, vnic, transport) != 0) return 1;
    return copy_stored(property, buffer);
}

uint32_t stats_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t transport) {
    toka_node *vnic = property->parent;
    toka_node *function = enclosing_group(vnic, transport == 2 ? "NICPhysicalHBA" : "iSCSIPhysicalHBA");
    if (function == nullptr) return 1;
    char enabled[TOKA_VALUE_LEN] = {};
    if (!read_property(vnic, "vNICEnabled", enabled)) return 1;
    if (!same_text(enabled, "True")) {
        set_prop_val(vnic, "OuterVLANID", "%s", "");
        set_prop_val(vnic, "MinBandwidth", "%s", "");
        set_prop_val(vnic, "MaxBandwidth", "%s", "");
        return copy_stored(property, buffer);
    }
    const Address a = address_of(function);
    if (get_vnic_stats(a.qm_port_number, a.domain, a.phba_port, vnic, transport) != 0) return 1;
    return copy_stored(property, buffer);
}

// The NIC side's refusals: a virtual function, and Vondrel, which has no vNIC.
bool nic_refused(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t *result) {
    if (vm_flag) {
        *result = refuse_on_virtual_function(buffer);
        return true;
    }
    *result = refuse_on_vondrel(generation_of(property));
    return *result != 0;
}

}  // namespace

uint32_t handle_nic_vnic_name_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    uint32_t result = 0;
    if (nic_refused(property, buffer, &result)) return result;
    return name_props(property, buffer, 2);
}

uint32_t handle_iscsi_vnic_name_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return name_props(property, buffer, 1);
}

uint32_t handle_nic_vnic_stats(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (vm_flag) return refuse_on_virtual_function(buffer);
    return stats_props(property, buffer, 2);
}

uint32_t handle_iscsi_vnic_stats(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return stats_props(property, buffer, 1);
}

// Link state, port speed and active port of the Ethernet port below an iSCSI function
// (Network/NICConfiguration, mode 1, the iSCSI port device) and below a NIC function (NICPhysicalHBA,
// mode 2, the NIC device).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/link_status.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "iscsi/handlers.h"
#include "iscsi/link_state.h"

using toka::codec::View;
using namespace toka::backend;

namespace {

namespace link_status = toka::link_status;

constexpr uint32_t kModeIscsi = 1, kModeNic = 2;
// link_status: the active port when none carries the link.
constexpr uint8_t kNoActivePort = 15;

// A code that speed_of does not know reads the same as a link that is down.
const char *speed_code_text(uint8_t code) {
    const link_status::Speed *speed = link_status::speed_of(code);
    return speed ? speed->text : "0 (Link Down)";
}

// Whole gigabits lose their decimals: 999 gives "999Mb", 1000 gives "1Gb", 2500 gives "2.5Gb" and
// 10000 gives "10Gb".
void speed_text(uint32_t mbps, char out[32]) {
    if (mbps <= 999)
        snprintf(out, 32, "%uMb", mbps);
    else if (mbps % 1000 == 0)
        snprintf(out, 32, "%uGb", mbps / 1000);
    else
        snprintf(out, 32, "%.1fGb", mbps / 1000.0);
}

// Any mode other than 2 counts as iSCSI here, so a caller that must refuse other modes has to do
// so beforehand.
uint32_t transport_of(uint32_t mode) {
    return mode == kModeNic ? TRANSPORT_NIC : TRANSPORT_ISCSI;
}

// The NICConfiguration group's function and adapter: Network, iSCSIPhysicalHBA, Quilmar above it.
toka_node *iscsi_function_of(toka_node *nic_configuration) {
    toka_node *network = nic_configuration == nullptr ? nullptr : nic_configuration->parent;
    if (network == nullptr || !toka::backend::is_group_named(network, "Network")) return nullptr;
    toka_node *phba = network->parent;
    if (phba == nullptr || !toka::backend::is_group_named(phba, "iSCSIPhysicalHBA")) return nullptr;
    if (phba->parent == nullptr || !toka::backend::is_group_named(phba->parent, "Quilmar")) return nullptr;
    return phba;
}

}  // namespace

extern "C" {

// Asks the firmware for the link and stores "Up" or "Down" in the group's LogicalLinkStatus; the
// handlers then copy the stored value out. The result is 0 for success and nonzero for failure,
// but an unsupported mode also gives 0 and stores nothing.
uint32_t get_logical_link_status(uint32_t port, uint32_t domain, uint32_t phba, toka_node *group,
                                 uint32_t mode) {
    if (mode != kModeIscsi && mode != kModeNic) return 0;
    if (mode == kModeNic && get_qm_type(group->parent) == toka::pci::kQmTypeUnknown) return 1;
    toka::fw::link_status link{};
    if (ioctl_get_link_status_v1(port, link, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba),
                                 transport_of(mode)) != 0)
        return fail(toka::status::LogicalLinkNotRead);
    View r = link.view();
    const char *text = nullptr;
    if (mode == kModeIscsi) {
        const uint8_t logical = r.u8(link_status::kLogicalLinkStatus);
        // For iSCSI the logical status byte alone decides. A value other than 0 or 1 leaves text
        // null, so the property keeps what it held and the call still succeeds.
        text = logical == 1 ? "Up" : logical == 0 ? "Down" : nullptr;
    } else {
        // A NIC function is up only when the port has a speed, the link byte is set and the
        // logical status is nonzero; one of them missing is enough for "Down".
        const bool up = r.u8(link_status::kPhysicalPortSpeed) != link_status::kLinkDown &&
                        r.u8(link_status::kLink) != 0 && r.u8(link_status::kLogicalLinkStatus) != 0;
        text = up ? "Up" : "Down";
    }
    if (text == nullptr) return 0;
    return set_prop_val(group, "LogicalLinkStatus", "%s", text) != 0 ? 1 : 0;
}

// Stores PortSpeed in the group, from one of three sources: the fixed link-down text, the
// configured MaxBitsPerSecond, or the speed the firmware reports. The generation passed in chooses
// between the last two. In mode 2 the group is itself the function; any other mode is handled as
// iSCSI, where the group must sit below Network.
uint32_t get_portspeed(toka_node *group, uint32_t port, uint32_t domain, uint32_t phba, uint32_t mode,
                       uint32_t generation) {
    toka_node *adapter = nullptr, *function = nullptr, *qos = nullptr;
    char port_number[TOKA_VALUE_LEN], logical[TOKA_VALUE_LEN];
    if (mode == kModeNic) {
        adapter = group->parent;
        if (adapter == nullptr) return 1;
        function = group;
    } else {
        function = iscsi_function_of(group);
        if (function == nullptr) return 1;
        // An iSCSI function's rate limit is read from the iSCSIQoS group of its logical HBA 0,
        // whereas a NIC function holds its own.
        toka_node *lhba = get_selected_group_node(function, "LogicalHBA", "0");
        qos = toka::backend::child_group(lhba, "iSCSIQoS");
        if (qos == nullptr) return 1;
        adapter = function->parent;
    }
    read_property(function, "PortNumber", port_number);
    read_property(group, "LogicalLinkStatus", logical);
    // Both links down: nothing to ask.
    for (toka_node *p = get_first_instance(adapter, "PortDiscoveryAndConfiguration"); p != nullptr;
         p = toka::backend::next_instance(p)) {
        char number[TOKA_VALUE_LEN];
        // The adapter lists its ports separately, so the function's port is found by comparing
        // PortNumber texts. The first match ends the search, and without a match the firmware is
        // asked.
        if (!read_property(p, "PortNumber", number) || std::strcmp(number, port_number) != 0) continue;
        char physical[TOKA_VALUE_LEN];
        read_property(p, "PhysicalLinkStatus", physical);
        if (same_text(physical, "Down") && same_text(logical, "Down"))
            return set_prop_val(group, "PortSpeed", "0 (Link Down)");
        break;
    }
    toka::fw::link_status link{};
    if (ioctl_get_link_status_v1(port, link, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba),
                                 transport_of(mode)) != 0)
        return fail(toka::status::NicParamsNotRead);
    View r = link.view();
    uint32_t mbps = 0;
    // Here the speed comes from the configured rate in units of 100 Mb: "25" becomes 2500 and is
    // shown as "2.5Gb". A rate of 0 is shown as link down. If the rate cannot be read, PortSpeed
    // stays as it was and the call returns 0.
    if (generation == toka::pci::kQmTypeFerrox && vm_flag == 0) {
        char rate[TOKA_VALUE_LEN];
        if (!read_property(mode == kModeNic ? group : qos, "MaxBitsPerSecond", rate)) return 0;
        const uint16_t units = static_cast<uint16_t>(std::strtoul(rate, nullptr, 10));
        if (units == 0) return set_prop_val(group, "PortSpeed", "0 (Link Down)");
        mbps = units * 100u;
    } else {
        const uint16_t qos_speed = r.u16(link_status::kQosLinkSpeed);
        // The QoS speed counts units of 10 Mb, so 1000 becomes "10Gb". Zero means it gives no
        // figure to show, and the physical port's speed code is used instead.
        if (qos_speed == 0)
            return set_prop_val(group, "PortSpeed", "%s",
                                speed_code_text(r.u8(link_status::kPhysicalPortSpeed)));
        mbps = qos_speed * 10u;
    }
    char text[32];
    speed_text(mbps, text);
    return set_prop_val(group, "PortSpeed", "%s", text);
}

}  // extern "C"

// The position in the tree is checked before the query, because get_logical_link_status does not
// check it in mode 1. Operations other than a get succeed without touching the buffer.
uint32_t handle_logical_link_status(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET) return 0;
    toka_node *group = property->parent;
    if (iscsi_function_of(group) == nullptr) return 1;
    const Address a = address_of(property);
    if (get_logical_link_status(a.qm_port_number, a.domain, a.phba_port, group, kModeIscsi) != 0) return 1;
    copy_stored(property, buffer);
    return 0;
}

uint32_t handle_nic_logical_link_status(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET) return 0;
    const Address a = address_of(property);
    if (get_logical_link_status(a.qm_port_number, a.domain, a.phba_port, property->parent, kModeNic) != 0)
        return 1;
    copy_stored(property, buffer);
    return 0;
}

// The group's name selects the mode. A PortSpeed in any other group is answered from its stored
// value, without a firmware query.
uint32_t handle_portspeed(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET) return 0;
    toka_node *group = property->parent;
    uint32_t mode = 0;
    toka_node *adapter = nullptr;
    if (toka::backend::is_group_named(group, "NICPhysicalHBA")) {
        mode = kModeNic;
        adapter = group->parent;
    } else if (toka::backend::is_group_named(group, "NICConfiguration")) {
        mode = kModeIscsi;
        toka_node *function = iscsi_function_of(group);
        if (function == nullptr) return 1;
        adapter = function->parent;
    } else {
        copy_stored(property, buffer);
        return 0;
    }
    const uint32_t generation = get_qm_type(adapter);
    // An unknown generation ends the get, since get_portspeed could not choose its source by it.
    if (generation == toka::pci::kQmTypeUnknown) return 1;
    const Address a = address_of(property);
    if (get_portspeed(group, a.qm_port_number, a.domain, a.phba_port, mode, generation) != 0) return 1;
    copy_stored(property, buffer);
    return 0;
}

uint32_t handle_activeport(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET) return 0;
    const Address a = address_of(property);
    toka::fw::link_status link{};
    if (ioctl_get_NIC_link_params(a.qm_port_number, link, a.domain, a.phba_port, TRANSPORT_ISCSI) != 0)
        return fail(toka::status::PhysicalPortNotRead);
    const uint8_t active = link.view().u8(link_status::kActivePort);
    uint32_t stored = 0;
    // Ports 0 and 1 are stored as digits and 15 as "None". Any other number leaves the property
    // and stored unchanged, so the get returns the earlier value.
    if (active == 0 || active == 1)
        stored = set_prop_val(property->parent, "ActivePort", "%d", active);
    else if (active == kNoActivePort)
        stored = set_prop_val(property->parent, "ActivePort", "None");
    if (stored != 0) return 1;
    copy_stored(property, buffer);
    return 0;
}

// LLDP: the port's own switches and identity, the link partner's identity and the protocol's counters.
// The firmware runs the protocol; the library reads its state and flips its six switches.
#include <cstdio>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "port/handlers.h"
#include "port/lldp_record.h"
#include "port/port_support.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::copy_stored;
using toka::backend::fail;
using toka::backend::refuse_on_virtual_function;
using toka::backend::same_text;
using toka::codec::View;
using namespace toka::port;

namespace {

// Ties a property name to one bit of the five switch bytes. The byte index counts from the first
// switch byte, so it serves both for LldpRecord::switches and, added to kSetSwitches, for the set
// request; it has to stay below kSwitchCount.
struct Switch {
    const char *name;
    size_t byte;
    uint8_t bit;
};
// TxState and RxState share byte 0 and differ only by their mask, while the four TLV switches have
// a byte each and use its bit 0. A write must therefore change single bits: storing a whole byte
// for TxState would overwrite RxState.
constexpr Switch kSwitches[] = {
    {"TxState", 0, 0x01},
    {"RxState", 0, 0x02},
    {"PortDescriptionTLV", 1, 0x01},
    {"SystemNameTLV", 2, 0x01},
    {"SystemDescriptionTLV", 3, 0x01},
    {"SystemCapabilitiesTLV", 4, 0x01},
};

// Reads the local (0) or peer (1) configuration; a port without physical function reads the all-zero
// record. The command's status.
uint32_t read_config(const Address &a, uint32_t which, toka::fw::LLDP_GET_LLDP_CFG_PARAMS &record) {
    // One buffer carries both request and reply: offset 0 holds which on the way out and the first
    // switch bytes on the way back. Clearing it first keeps values of an earlier read out of the
    // result.
    record = {};
    // Success without a command: get_lldp_props then shows the switches as "Disabled", the chassis
    // and port types as "Unknown" and a TTL of 0. The set path must check the transport again,
    // since this status does not tell it that nothing was read.
    if (a.transport != 1 && a.transport != 2) return 0;
    record.view().put_u32(lldp::kRequest, which);
    return ioctl_get_lldp_params(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
}

const char *on_off(uint8_t byte, uint8_t bit) {
    return (byte & bit) != 0 ? "Enabled" : "Disabled";
}

}  // namespace

// Fills every property of one LLDP configuration group (local or peer, by its name) from one read.
extern "C" uint32_t get_lldp_props(uint32_t qm_port_number, uint32_t phba_port, uint32_t domainid,
                                   toka_node *group) {
    // The group has to sit two levels below the port group, and the port group needs a parent too;
    // otherwise the result is 1 with no status recorded here.
    toka_node *lldp = group ? group->parent : nullptr;
    toka_node *port = lldp ? lldp->parent : nullptr;
    if (port == nullptr || port->parent == nullptr) return 1;
    // Only the name LocalConfiguration selects the local record; a group of another name is filled
    // from the peer's.
    const bool local = toka::backend::is_group_named(group, "LocalConfiguration");
    const Address a = address_from(qm_port_number, phba_port, domainid, get_qm_instance(port));
    toka::fw::LLDP_GET_LLDP_CFG_PARAMS record;
    const uint32_t status = read_config(a, local ? 0 : 1, record);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:ioctl_get_lldp_params failed with status %u.\n", __func__, status);
        return fail(toka::status::LldpReadFailed, status);
    }
    // The size passed is the record's own kSize, which is the length decode_lldp asks for, so its
    // short-reply case does not arise here.
    LldpRecord rec;
    decode_lldp(record.data(), record.kSize, &rec);
    uint32_t result = 0;
    // The switch properties are filled for the local group only. Results are combined with OR from
    // here on, so a property that cannot be stored does not keep the later ones from being filled,
    // yet still makes the return value nonzero.
    if (local)
        for (const Switch &s : kSwitches)
            result |= set_prop_val(group, s.name, "%s", on_off(rec.switches[s.byte], s.bit));
    result |= set_prop_val(group, "ChassisType", "%s", chassis_type_text(rec.chassis_subtype));
    result |= set_prop_val(group, "PortType", "%s", port_type_text(rec.port_subtype));
    result |= set_prop_val(group, "SystemCapabilities", "%s", capability_text(rec.capabilities));
    result |= set_prop_val(group, "ChassisId", "%s", rec.chassis_id);
    result |= set_prop_val(group, "PortId", "%s", rec.port_id);
    result |= set_prop_val(group, "PortDescription", "%s", rec.port_description);
    result |= set_prop_val(group, "SystemName", "%s", rec.system_name);
    result |= set_prop_val(group, "SystemDescription", "%s", rec.system_description);
    result |= set_prop_val(group, "TTL", "%d", static_cast<int32_t>(rec.ttl));
    return result;
}

uint32_t handle_LLDP_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    toka_node *group = property ? property->parent : nullptr;
    toka_node *port = port_group_of(group);
    if (port == nullptr || port->parent == nullptr) return 1;
    const Address a = address_of(property);
    if (op == TOKA_OP_GET) {
        if (vm_flag) return refuse_on_virtual_function(buffer);
        // A get of one property refreshes its whole group from a single firmware read; the value
        // asked for is then taken from the tree by copy_stored.
        const uint32_t status = get_lldp_props(a.qm_port_number, a.phba_port, a.domain, group);
        if (status != 0) {
            pdebug(LOG_BACKEND, 3, "%s:get_lldp_props failed with status %u.\n", __func__, status);
            return status;
        }
        return copy_stored(property, buffer);
    }
    if (op != TOKA_OP_SET) return 0;
    char current[TOKA_VALUE_LEN] = {};
    // A set first reads the current value through the get path, which also refreshes the group and
    // is where a set meets the vm_flag check. The literal 0 has to equal TOKA_OP_GET for this to
    // be a read. A failure becomes a plain 1, and a value that is already current ends the set
    // without a firmware write.
    if (handle_LLDP_properties(property, current, 0) != 0) return 1;
    if (same_text(current, buffer)) return 0;

    toka::fw::LLDP_GET_LLDP_CFG_PARAMS record;
    uint32_t status = read_config(a, 0, record);
    if (status != 0) {
        return fail(toka::status::LldpReadFailed, status);
    }
    toka::fw::LLDP_SET_LLDP_CFG_PARAMS set{};
    View w = set.view();
    // The set command carries all five switch bytes, so the request starts from the local bytes
    // just read and then changes one bit. Starting from zeros would turn off the switches that the
    // caller did not name.
    w.put_bytes(lldp::kSetSwitches, record.data() + lldp::kSwitches, lldp::kSwitchCount);
    for (const Switch &s : kSwitches) {
        if (!same_text(property->name, s.name)) continue;
        const size_t at = lldp::kSetSwitches + s.byte;
        if (same_text(buffer, "Enabled")) {
            w.put_u8(at, static_cast<uint8_t>(w.u8(at) | s.bit));
        } else {
            // Text other than "Enabled" clears the bit. With byte 0 at 0x03, disabling TxState
            // gives 0x03 & ~0x01 = 0x02, so RxState stays on.
            w.put_u8(at, static_cast<uint8_t>(w.u8(at) & ~s.bit));
        }
    }
    // For a transport other than 1 or 2 the read above succeeded with zeros, so the refusal has to
    // happen here: status 1 ends in LldpWriteFailed instead of reporting a write that never took
    // place.
    status = a.transport == 1 || a.transport == 2
                 ? ioctl_set_lldp_params(a.qm_port_number, set, a.domain, a.phba_port, a.transport)
                 : 1;
    if (status != 0) {
        return fail(toka::status::LldpWriteFailed, status);
    }
    // The stored value changes only after the firmware has accepted the write, so a failed set
    // leaves the refreshed old value in the tree.
    SET_CACHE_PROP_VAL(property, "%s", buffer);
    return 0;
}

uint32_t handle_lldp_stats_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (vm_flag) return refuse_on_virtual_function(buffer);
    toka_node *group = property ? property->parent : nullptr;
    const Address a = address_of(property);
    toka::fw::lldp_stats record{};
    const uint32_t status =
        ioctl_get_lldp_stats(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:ioctl_get_lldp_stats failed with status %u.\n", __func__, status);
        return fail(toka::status::LldpStatsReadFailed, status);
    }
    View r = record.view();
    // The operator is a bitwise OR, not ||, so all five properties are stored even when one fails.
    // The counters are unsigned but shown as signed 32-bit numbers: above 2147483647 they turn
    // negative, 4294967295 showing as -1.
    const uint32_t result =
        set_prop_val(group, "TxPacketCount", "%d", static_cast<int32_t>(r.u32(lldp::kTxFrames))) |
        set_prop_val(group, "RxPacketCount", "%d", static_cast<int32_t>(r.u32(lldp::kRxFrames))) |
        set_prop_val(group, "UnrecognizedTLVs", "%d", static_cast<int32_t>(r.u32(lldp::kUnrecognizedTlvs))) |
        set_prop_val(group, "NumPacketsDropped", "%d", static_cast<int32_t>(r.u32(lldp::kFramesDropped))) |
        set_prop_val(group, "OrganizationalTLVCount", "%d",
                     static_cast<int32_t>(r.u32(lldp::kOrganizationalTlvs)));
    if (result != 0) return result;
    return copy_stored(property, buffer);
}

// The DCBX properties of a port: state and mode, the protocol counters, and the administrator, peer and
// operational settings of PFC, priority groups and application TLVs, each group refreshed in one read.
#include <cstdio>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/fw_config.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "port/dcbx_features.h"
#include "port/dcbx_record.h"
#include "port/handlers.h"
#include "port/port_support.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::copy_stored;
using toka::backend::copy_value;
using toka::backend::fail;
using toka::backend::generation_of;
using toka::backend::refuse_on_virtual_function;
using toka::backend::same_text;
using toka::codec::View;
using namespace toka::port;

namespace {

// dcbx_mode_params: the mode in byte 0 of a reply and in byte 1 of a write.
constexpr size_t kModeRead = 0, kModeWrite = 1;

// How a handler refreshes its group and what it does on a virtual function.
enum class Vf { Refuse, Preset };

// Refreshes the whole group and not just the property asked for: TOKA_get_feature_vars stores the
// texts of the group in the tree, and the answer is then copied from the property's own stored
// text.
uint32_t get_group(toka_node *property, char buffer[TOKA_VALUE_LEN], toka_node *group, Vf vf) {
    if (vm_flag) {
        if (vf == Vf::Refuse) return refuse_on_virtual_function(buffer);
        // Preset does not end the call. The read still follows, so "N/A" is what the caller's
        // buffer keeps when that read fails and the function returns early.
        if (buffer) copy_value(buffer, "N/A");
    }
    const Address a = address_of(property);
    const uint32_t status =
        TOKA_get_feature_vars(a.qm_port_number, a.phba_port, a.domain, group, get_qm_instance(property));
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:TOKA_get_feature_vars failed with status %u.\n", __func__, status);
        return status;
    }
    return copy_stored(property, buffer);
}

// Writes one property through to the firmware and stores the caller's text only once the write has
// succeeded, so a failed set leaves the old text in the tree. The text is kept as typed: "0x1F"
// stays that way until the next get decodes the record and stores "0x1f".
uint32_t set_group(toka_node *property, char buffer[TOKA_VALUE_LEN]) {
    const Address a = address_of(property);
    const uint32_t status = TOKA_set_feature_vars(a.qm_port_number, a.phba_port, a.domain, property, buffer,
                                                  get_qm_instance(property));
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:TOKA_set_feature_vars failed with status %u.\n", __func__, status);
        return status;
    }
    SET_CACHE_PROP_VAL(property, "%s", buffer);
    return 0;
}

// vf matters for a get only. A handler that must turn down a set on a virtual function has to do
// so before calling, as handle_apptlv_feature_vars does. An operation that is neither get nor set
// succeeds without effect.
uint32_t feature_handler(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op, Vf vf = Vf::Refuse) {
    if (op == TOKA_OP_GET) return get_group(property, buffer, property->parent, vf);
    if (op == TOKA_OP_SET) return set_group(property, buffer);
    return 0;
}

// The position is the firmware's mode byte, used in both directions by handle_DCBXMode, so the
// order must not change: byte 2 reads as "Auto-CEE", and "Auto-CEE" is written as 2.
constexpr const char *kModes[] = {"CEE", "CIN", "Auto-CEE", "Auto-IEEE"};

// One counter and its place in each of the two record layouts; byte selects a one-byte read
// instead of a 32-bit one.
struct Mib {
    const char *group;
    const char *name;
    size_t offset, vondrel_offset;
    bool byte;
};
// The layouts agree up to offset 16 and then part: TxPacketCount is at 64 in the common record but
// at 32 in the Vondrel one. A new row needs both offsets, and each value must end within its own
// record.
constexpr Mib kMib[] = {
    {"DCBXPortVars", "OperatingVersion", 2, 2, true},
    {"DCBXPortVars", "MaxVersion", 3, 3, true},
    {"DCBXPortVars", "SequenceNumber", 4, 4, false},
    {"DCBXPortVars", "AckNumber", 8, 8, false},
    {"DCBXPortVars", "PeerSequenceNumber", 12, 12, false},
    {"DCBXPortVars", "PeerAckNumber", 16, 16, false},
    {"DCBXPortVars", "AppFeatureSequenceNumber", 36, 20, false},
    {"DCBXPortVars", "PGFeatureSequenceNumber", 40, 24, false},
    {"DCBXPortVars", "PFCFeatureSequenceNumber", 44, 28, false},
    {"DCBXStatistics", "TxPacketCount", 64, 32, false},
    {"DCBXStatistics", "RxPacketCount", 68, 36, false},
    {"DCBXStatistics", "NumPacketsDropped", 76, 44, false},
};

}  // namespace

// Fills DCBXPortVars and DCBXStatistics of a port group from one counter read (60 bytes on Vondrel, 108
// on the others).
extern "C" uint32_t get_port_vars(uint32_t qm_port_number, uint32_t phba_port, uint32_t domainid,
                                  toka_node *port_group) {
    toka_node *adapter = port_group ? port_group->parent : nullptr;
    toka_node *dcbx = toka::backend::child_group(port_group, "DCBX");
    toka_node *vars = toka::backend::child_group(dcbx, "DCBXPortVars");
    toka_node *stats = toka::backend::child_group(dcbx, "DCBXStatistics");
    // Everything the results are stored in must exist before the firmware is asked, so an
    // incomplete tree costs no read.
    if (adapter == nullptr || vars == nullptr || stats == nullptr) return 1;
    const uint32_t qm_type = get_qm_type(adapter);
    if (qm_type == toka::pci::kQmTypeUnknown) return 1;
    const bool vondrel = qm_type == toka::pci::kQmTypeVondrel;
    toka::fw::dcbx_mib_params record{};
    toka::fw::vondrel_dcbx_mib_params vondrel_record{};
    const uint32_t transport = get_port_bitmap(get_qm_instance(port_group), static_cast<int32_t>(phba_port));
    const uint8_t domain = static_cast<uint8_t>(domainid), port = static_cast<uint8_t>(phba_port);
    // Just one of the two records is filled; the view taken below has to follow the same vondrel
    // choice, as do the offsets in the loop.
    const uint32_t status =
        vondrel ? ioctl_vondrel_get_dcbx_mib_params(qm_port_number, vondrel_record, domain, port, transport)
                : ioctl_get_dcbx_mib_params(qm_port_number, record, domain, port, transport);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "ioctl_get_dcbx_mib_params failed.\n");
        return fail(toka::status::DcbxMibReadFailed, status);
    }
    View r = vondrel ? vondrel_record.view() : record.view();
    uint32_t result = 0;
    // Results are ORed together so that one property that cannot be stored does not keep the
    // remaining counters from being refreshed; the call still ends with 1.
    for (const Mib &m : kMib) {
        const size_t at = vondrel ? m.vondrel_offset : m.offset;
        toka_node *group = same_text(m.group, "DCBXPortVars") ? vars : stats;
        if (m.byte) {
            result |= set_prop_val(group, m.name, "%d", r.u8(at));
        } else {
            // The cast gives %d the signed argument it expects, so a raw 0xFFFFFFFF is stored as
            // -1.
            result |= set_prop_val(group, m.name, "%d", static_cast<int32_t>(r.u32(at)));
        }
    }
    return result != 0 ? 1 : 0;
}

// Serves any PFC group, because the decoder picks the fields by the name of the property's parent.
// On a virtual function a get is refused.
uint32_t handle_pfc_feature_vars(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return feature_handler(property, buffer, op);
}

uint32_t handle_pg_feature_vars(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return feature_handler(property, buffer, op);
}

uint32_t handle_app_feature_vars(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return feature_handler(property, buffer, op);
}

// Read-only: a set returns 0 and changes nothing. The parent here is a numbered priority group
// instance, for which the decoder stores PriorityMembership and Bandwidth together.
uint32_t handle_bwg_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET) return 0;
    return get_group(property, buffer, property->parent, Vf::Refuse);
}

uint32_t handle_pg15_membership(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op == TOKA_OP_SET) return set_group(property, buffer);
    if (op != TOKA_OP_GET) return 0;
    if (vm_flag) return refuse_on_virtual_function(buffer);
    // Off Ferrox the answer is "N/A" without a firmware read. It is stored again on each get
    // because refreshing the group through another of its properties makes the decoder put a
    // bitmap here.
    if (generation_of(property) != toka::pci::kQmTypeFerrox) {
        SET_CACHE_PROP_VAL(property, "N/A");
        return copy_stored(property, buffer);
    }
    return get_group(property, buffer, property->parent, Vf::Refuse);
}

uint32_t handle_apptlv_feature_vars(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    // This check has to come first, since feature_handler applies its virtual function rule to
    // gets only. A get takes the Preset route and still tries the read.
    if (op == TOKA_OP_SET && vm_flag) {
        return refuse_on_virtual_function();
    }
    return feature_handler(property, buffer, op, Vf::Preset);
}

// Shares the DCBXPortVars group with the counters but is not filled by get_port_vars: its text
// comes from the state byte of the DCBX record, through get_group.
uint32_t handle_DCBXState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op == TOKA_OP_SET) return set_group(property, buffer);
    if (op != TOKA_OP_GET) return 0;
    if (vm_flag) return refuse_on_virtual_function(buffer);
    // Vondrel goes straight to the record. On other generations the capability word is consulted
    // first, and a set bit ends the get with "N/A" before the DCBX record is read.
    if (generation_of(property) != toka::pci::kQmTypeVondrel) {
        const Address a = address_of(property);
        toka::fw::fw_config config{};
        // A failed read leaves the zeroed record, which has no capability bit set.
        ioctl_get_fw_config(a.qm_port_number, config, a.domain, a.phba_port, a.transport);
        const bool not_applicable = (config.view().u32(toka::fw_config::kFunctionCaps) &
                                     toka::fw_config::kCapsStateNotApplicable) != 0;
        pdebug(LOG_BACKEND, 6, "%s:function_caps = %d\n", __func__, not_applicable ? 1 : 0);
        if (not_applicable) {
            SET_CACHE_PROP_VAL(property, "N/A");
            return copy_stored(property, buffer);
        }
    }
    return get_group(property, buffer, property->parent, Vf::Refuse);
}

uint32_t handle_DCBXMode(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    const Address a = address_of(property);
    if (op == TOKA_OP_GET) {
        if (vm_flag) return refuse_on_virtual_function(buffer);
        toka::fw::dcbx_mode_params record{};
        const uint32_t status =
            ioctl_get_dcbx_mode(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
        if (status != 0) {
            return fail(toka::status::DcbxModeReadFailed, status);
        }
        const uint8_t mode = record.view().u8(kModeRead);
        // A mode byte of 4 or more has no name, so the index is checked and the previously stored
        // text is returned unchanged.
        if (mode < 4) SET_CACHE_PROP_VAL(property, "%s", kModes[mode]);
        return copy_stored(property, buffer);
    }
    if (op != TOKA_OP_SET) return 0;
    char current[TOKA_VALUE_LEN] = {};
    // Calls itself for the current mode, which depends on 0 being the get operation. A failed read
    // stops the set with 1, and a value equal to the current one returns 0 with no write and no
    // reboot status.
    if (handle_DCBXMode(property, current, 0) != 0) return 1;
    if (same_text(current, buffer)) return 0;
    uint8_t mode = 0;
    for (uint8_t m = 0; m < 4; ++m)
        if (same_text(buffer, kModes[m])) mode = m;
    toka::fw::dcbx_mode_params record{};
    // The write starts from a zeroed record, not from the one just read, and uses a different
    // byte: "Auto-IEEE" puts 3 in byte 1 while byte 0 stays 0.
    record.view().put_u8(kModeWrite, mode);
    const uint32_t status = ioctl_set_dcbx_mode(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status != 0) {
        return fail(toka::status::DcbxModeWriteFailed, status);
    }
    SET_CACHE_PROP_VAL(property, "%s", buffer);
    // The set has succeeded and returns 0, yet it leaves a status behind, so a caller has to look
    // at the last status as well as the result.
    toka_set_status(toka::status::DcbxModeRebootNeeded);
    return 0;
}

// Getting any one counter refreshes both DCBXPortVars and DCBXStatistics, because get_port_vars
// starts from the port group and fills the two together.
uint32_t handle_dcbx_port_vars(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET) return 0;
    if (vm_flag) return refuse_on_virtual_function(buffer);
    const Address a = address_of(property);
    const uint32_t status = get_port_vars(a.qm_port_number, a.phba_port, a.domain, port_group_of(property));
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "In %s, get_port_vars failed.\n", __func__);
        return status;
    }
    return copy_stored(property, buffer);
}

// Can share the other handler because the port group is looked up from the property itself, and
// copy_stored then returns that property's own text.
uint32_t handle_dcbx_stats_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return handle_dcbx_port_vars(property, buffer, op);
}

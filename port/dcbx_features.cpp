// The DCBX record as property texts: the decoder that fills a group of the DCBX subtree from one read,
// the encoder that applies one administrator property to a fresh copy of the administrator record, the
// operating-parameter query and the version-0 application TLV add and delete.
#include "port/dcbx_features.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "port/dcbx_record.h"
#include "port/handlers.h"
#include "port/port_support.h"
#include "schema/constructors_port.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::fail;
using toka::backend::FwBuffer;
using toka::backend::is_group_named;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::same_text;
using toka::codec::View;
using namespace toka::port;
using namespace toka::port::dcbx;

namespace {

// opg_params: the request's 1 and physical port; the reply's u16 descriptor count and the descriptors.
constexpr size_t kOpgSize = 2080;
// Request and count both sit at offset 0 because one buffer carries the request out and the reply
// back. The count is meaningful only after the call has succeeded.
constexpr size_t kOpgRequest = 0, kOpgPort = 4, kOpgCount = 0;
constexpr size_t kOpgDescriptors = 16;

const char *yes_no(uint32_t word, uint32_t bit) {
    return (word & bit) != 0 ? "Yes" : "No";
}

struct Flag {
    const char *name;
    uint32_t bit;
};

// Stores each listed flag as "Yes" or "No" and carries on after a failure, so one missing property
// does not leave the others stale; the failure shows in the combined result.
uint32_t store_flags(toka_node *group, uint32_t word, std::initializer_list<Flag> flags) {
    uint32_t result = 0;
    for (const Flag &f : flags) result |= set_prop_val(group, f.name, "%s", yes_no(word, f.bit));
    return result;
}

// Tests the same enabled bit as the "Enabled" flags but answers "True" or "False", which is why it
// is kept apart from store_flags.
uint32_t operational_mode(toka_node *group, uint32_t word) {
    return set_prop_val(group, "OperationalMode", "%s", (word & kEnabled) != 0 ? "True" : "False");
}

// Folds eight per-priority bytes into one bitmap with priority i at bit i: bytes 3 and 4 equal to
// 1 give 0x18. Only the value 1 counts as enabled. TOKA_set_feature_vars does the reverse.
uint8_t pfc_bitmap(View r) {
    uint8_t bits = 0;
    for (size_t i = 0; i < 8; ++i)
        if (r.u8(kPfcEnabled + i) == 1) bits = static_cast<uint8_t>(bits | (1u << i));
    return bits;
}

// The record holds the group of each priority, so membership is found by searching all eight: if
// priorities 0 and 5 are mapped to group 2, the result for group 2 is 0x21. A group number that no
// priority carries gives 0.
uint8_t pg_members(View r, uint32_t group) {
    uint8_t bits = 0;
    for (size_t i = 0; i < 8; ++i)
        if (r.u8(kPriorityPg + kPriorityPgStride * i) == group) bits = static_cast<uint8_t>(bits | (1u << i));
    return bits;
}

// The operational groups end in "Settings" and the other two in "Setting", so for "PG" the names
// tried are AdministratorPGSetting, PeerPGSetting and OperationalPGSettings.
bool setting_named(toka_node *group, const char *feature) {
    const char *kinds[] = {"Administrator", "Peer", "Operational"};
    for (const char *k : kinds) {
        char name[64];
        snprintf(name, sizeof name, "%s%s%s", k, feature,
                 std::strcmp(k, "Operational") == 0 ? "Settings" : "Setting");
        if (is_group_named(group, name)) return true;
    }
    return false;
}

// OperationalMode of the operational priority groups: "N/A" while a multi-channel type is configured,
// while the firmware marks the mode not applicable, or when the operating parameters say so.
uint32_t operational_pg_mode(toka_node *group, View r, const Address &a) {
    // The adapter is found by climbing exactly four parents, so this depends on the depth of the
    // operational group in the tree; a shorter chain returns 1.
    toka_node *adapter = group;
    for (int i = 0; i < 4; ++i) {
        adapter = adapter ? adapter->parent : nullptr;
        if (adapter == nullptr) return 1;
    }
    // Must start at 0, because the query only ever sets the flag. Its return value is not used: a
    // failed query leaves 0 here, and the decision falls to the checks below.
    uint32_t op_flag = 0;
    TOKA_get_operating_value(a.qm_port_number, a.domain, a.phba_port, group, &op_flag);
    pdebug(LOG_BACKEND, 6, "%s:op_flag = %d\n", __func__, static_cast<int>(op_flag));
    toka_node *cm = toka::backend::child_group(adapter, "ChannelManagement");
    char configured[TOKA_VALUE_LEN] = {};
    if (cm != nullptr && !read_property(cm, "ConfiguredManagementType", configured)) return 1;
    // A missing ChannelManagement group counts like a configured type and gives "N/A", whereas a
    // group whose property cannot be read has already returned 1 above. Only the text "N/A" lets
    // the record decide.
    if (cm == nullptr || !same_text(configured, "N/A")) return set_prop_val(group, "OperationalMode", "N/A");
    if ((r.u32(kPgState) & kNotApplicable) != 0) return set_prop_val(group, "OperationalMode", "N/A");
    // With the flag set there is nothing left to store, since TOKA_get_operating_value has already
    // put "N/A" in this group's OperationalMode.
    if (op_flag == 0) return operational_mode(group, r.u32(kPgState));
    return 0;
}

// Selects the fields by the group's name, or for numbered instances by the parent's name, and
// stores them from the one record. A group that matches no branch returns 0 with nothing stored,
// so a new group needs its own branch here.
uint32_t decode(toka_node *group, View r, const Address &a) {
    toka_node *parent = group->parent;
    if (is_group_named(group, "DCBXPortVars"))
        return set_prop_val(group, "DCBXState", "%s", r.u8(kState) == 1 ? "Enabled" : "Disabled");
    const uint32_t pfc = r.u32(kPfcState), pg = r.u32(kPgState), app = r.u32(kAppState);
    if (is_group_named(group, "AdministratorPFCSetting"))
        return store_flags(group, pfc,
                           {{"Enabled", kEnabled}, {"Advertise", kAdvertise}, {"Willing", kWilling}}) |
               set_prop_val(group, "PriorityBitMap", "0x%02x", pfc_bitmap(r));
    if (is_group_named(group, "PeerPFCSetting"))
        return store_flags(group, pfc,
                           {{"Enabled", kEnabled},
                            {"Willing", kWilling},
                            {"Advertise", kAdvertise},
                            {"Error", kError}}) |
               set_prop_val(group, "PriorityBitMap", "0x%02x", pfc_bitmap(r));
    if (is_group_named(group, "OperationalPFCSettings")) {
        uint32_t result =
            operational_mode(group, pfc) | store_flags(group, pfc, {{"Error", kError}, {"Synced", kSynced}});
        // The operational bitmap is shown only while PFC is enabled. The administrator and peer
        // groups store theirs whatever the enabled bit says.
        if ((pfc & kEnabled) != 0)
            return result | set_prop_val(group, "PriorityBitMap", "0x%02x", pfc_bitmap(r));
        return result | set_prop_val(group, "PriorityBitMap", "N/A");
    }
    // Covers all three PG groups; the final else below is therefore the operational one, which
    // takes its mode from operational_pg_mode and not straight from the enabled bit.
    if (setting_named(group, "PG")) {
        uint32_t result;
        if (is_group_named(group, "AdministratorPGSetting")) {
            result = store_flags(group, pg,
                                 {{"Enabled", kEnabled}, {"Advertise", kAdvertise}, {"Willing", kWilling}});
        } else if (is_group_named(group, "PeerPGSetting")) {
            result = store_flags(
                group, pg,
                {{"Enabled", kEnabled}, {"Willing", kWilling}, {"Advertise", kAdvertise}, {"Error", kError}});
        } else {
            result = operational_pg_mode(group, r, a) |
                     store_flags(group, pg, {{"Error", kError}, {"Synced", kSynced}});
        }
        result |= set_prop_val(group, "NumPGSupported", "%d", r.u8(kNumPg));
        if (result != 0) return 1;
        // Membership of group 15 is read from the same priority map as the numbered groups, by
        // looking for the value 15.
        return set_prop_val(group, "PG15PriorityMemberShip", "0x%02x", pg_members(r, 15));
    }
    if (setting_named(parent, "PG") && is_instance_group(group)) {
        const int32_t n = toka::backend::instance_number(group);
        // Bandwidth is indexed by group number for 0 to 7 only; an instance numbered 15 stores 0
        // and its index never reaches the record. A negative number becomes a huge unsigned one
        // that no map byte equals, so its membership is 0x00.
        return set_prop_val(group, "PriorityMembership", "0x%02x", pg_members(r, static_cast<uint32_t>(n))) |
               set_prop_val(group, "Bandwidth", "%d",
                            n >= 0 && n < 8 ? r.u8(kPgBandwidth + static_cast<size_t>(n)) : 0);
    }
    if (is_group_named(group, "AdministratorTLVSetting"))
        return store_flags(group, app,
                           {{"Enabled", kEnabled}, {"Advertise", kAdvertise}, {"Willing", kWilling}});
    if (is_group_named(group, "PeerTLVSetting"))
        return store_flags(
            group, app,
            {{"Enabled", kEnabled}, {"Advertise", kAdvertise}, {"Willing", kWilling}, {"Error", kError}});
    if (is_group_named(group, "OperationalTLVSettings"))
        return operational_mode(group, app) |
               store_flags(group, app, {{"Error", kError}, {"Synced", kSynced}});
    if (setting_named(parent, "TLV") && is_instance_group(group)) {
        // The record entry comes from tlv_entry_of and not from the instance number. An instance
        // without a valid entry returns 1 before any offset is computed from it.
        const size_t entry = tlv_entry_of(group);
        if (entry >= kTlvCount) return 1;
        const size_t at = kTlvs + entry * kTlvSize;
        return set_prop_val(group, "ProtocolSelector", "%d", r.u8(at + kSelector)) |
               set_prop_val(group, "ProtocolID", "0x%02x", r.u16(at + kProtocolId)) |
               set_prop_val(group, "OUI", "0x%02x", r.u32(at + kOui)) |
               set_prop_val(group, "PriorityBitMap", "0x%02x", tlv_priorities(r.data(), entry));
    }
    return 0;
}

}  // namespace

extern "C" uint32_t TOKA_get_feature_vars(uint32_t qm_port_number, uint32_t phba_port, uint32_t domainid,
                                          toka_node *group, int32_t adapter) {
    if (group == nullptr) return 1;
    const Address a = address_from(qm_port_number, phba_port, domainid, adapter);
    V0 record;
    // The group decides which record is read, so one call never mixes administrator, peer and
    // operational data. The record is local and decode finishes with it before returning.
    const uint32_t status = dcbx::read(a, kind_of(group), record);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Get DCBX CFG params failed.\n", __func__);
        return fail(toka::status::DcbxReadFailed, status);
    }
    return decode(group, record.view(), a);
}

// Works as read, modify, write: begin_edit fetches the current record, one field of edit.write is
// changed, and the whole record goes back, so settings not named here keep their values. The
// property's text is not touched; set_group stores it after success.
extern "C" uint32_t TOKA_set_feature_vars(uint32_t qm_port_number, uint32_t phba_port, uint32_t domainid,
                                          toka_node *property, const char *value, int32_t adapter) {
    if (property == nullptr || value == nullptr) return 1;
    toka_node *group = property->parent;
    const Address a = address_from(qm_port_number, phba_port, domainid, adapter);
    const char *name = property->name;
    const bool numeric = same_text(name, "PriorityBitMap") || same_text(name, "PG15PriorityMemberShip");
    uint32_t number = 0;
    // A malformed number is refused before anything is read or written.
    if (numeric && !read_number(value, &number)) return fail(toka::status::ValueNotValid);
    Edit<V0> edit;
    // The 0 goes with an edit that neither adds nor removes a TLV; TOKA_get_dcbx_cfg_v0 passes 1
    // and -1 for those.
    const uint32_t status = begin_edit(a, 0, edit);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Get DCBX CFG params failed.\n", __func__);
        return fail(toka::status::DcbxReadFailed, status);
    }
    View w = edit.write.view();
    const uint8_t bits = static_cast<uint8_t>(number);
    if (same_text(name, "DCBXState")) {
        // Enabling keeps the other bits of the state byte, while any other text clears the whole
        // byte, which decode shows as "Disabled".
        w.put_u8(kState, same_text(value, "Enabled") ? static_cast<uint8_t>(w.u8(kState) | 1) : 0);
    } else if (same_text(name, "Willing") || same_text(name, "Advertise") || same_text(name, "Enabled")) {
        // 0 stands for "no administrator group matched", in which case no flag is edited. This
        // relies on none of the three state words lying at offset 0.
        size_t word = 0;
        if (is_group_named(group, "AdministratorPFCSetting")) word = kPfcState;
        if (is_group_named(group, "AdministratorPGSetting")) word = kPgState;
        if (is_group_named(group, "AdministratorTLVSetting")) word = kAppState;
        const uint32_t bit = same_text(name, "Willing")     ? kWilling
                             : same_text(name, "Advertise") ? kAdvertise
                                                            : kEnabled;
        // Only the chosen bit changes. "Yes" sets it and any other text clears it, leaving the
        // remaining flags in the same word alone.
        if (word != 0) w.put_u32(word, same_text(value, "Yes") ? (w.u32(word) | bit) : (w.u32(word) & ~bit));
    } else if (same_text(name, "PriorityBitMap") && is_group_named(group, "AdministratorPFCSetting")) {
        // All eight bytes are rewritten, so a clear bit turns its priority off: 0x18 puts 1 in
        // bytes 3 and 4 and 0 in the rest.
        for (size_t i = 0; i < 8; ++i) w.put_u8(kPfcEnabled + i, (bits >> i) & 1);
    } else if (same_text(name, "PriorityBitMap") && is_instance_group(group)) {
        // This PriorityBitMap belongs to an application TLV instance. The entry is checked before
        // use because it forms the write offset, and returning here means nothing is sent.
        const size_t entry = tlv_entry_of(group);
        if (entry >= kTlvCount) return 1;
        for (size_t i = 0; i < 8; ++i) w.put_u8(kTlvs + entry * kTlvSize + kPriority + i, (bits >> i) & 1);
    } else if (same_text(name, "PG15PriorityMemberShip")) {
        // A set bit moves its priority into group 15, so 0x81 moves priorities 0 and 7. A clear
        // bit leaves the priority's group as it is, since the bitmap names no other group to put
        // it in.
        for (size_t i = 0; i < 8; ++i)
            if ((bits >> i) & 1) w.put_u8(kPriorityPg + kPriorityPgStride * i, 15);
    }
    const uint32_t written = dcbx::write(a, edit.write);
    if (written != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Set DCBX CFG params failed.\n", __func__);
        return fail(toka::status::DcbxWriteFailed, written);
    }
    return 0;
}

extern "C" uint32_t TOKA_get_operating_value(uint32_t qm_port_number, uint32_t domainid, uint32_t phba_port,
                                             toka_node *group, uint32_t *op_flag) {
    const FwBuffer buffer(kOpgSize);
    if (!buffer) {
        pdebug(LOG_BACKEND, 3, "%s:Insufficent Memory.\n", __func__);
        return 1;
    }
    View r(buffer.data(), kOpgSize);
    r.put_u8(kOpgRequest, 1);
    // The request carries only the low six bits of the port number, the width also used for the
    // link number in a descriptor.
    r.put_u8(kOpgPort, phba_port & 0x3F);
    const uint32_t status =
        ioctl_get_opg_params(qm_port_number, buffer.data(), kOpgSize, static_cast<uint8_t>(domainid),
                             static_cast<uint8_t>(phba_port), 2);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Get Operating Params IOCTL failed with status = %u\n", __func__, status);
        return 1;
    }
    const uint16_t count = r.u16(kOpgCount);
    size_t offset = kOpgDescriptors;
    for (uint16_t k = 0; k < count; ++k) {
        // A descriptor must hold its own fields and lie inside the reply; anything else ends the walk.
        const size_t length = r.fits(offset, 6) ? r.u16(offset + 2) : 0;
        // The lower limit of 6 covers the bytes read below, up to offset 5, and makes each step
        // move forward. Descriptors handled before the break keep their effect.
        if (length < 6 || !r.fits(offset, length)) break;
        // Byte 4 holds the link number in its low six bits and the link type in the top two: 0x45
        // is link 5, type 1. The mode is the low three bits of byte 5.
        const uint8_t type = r.u8(offset), link = r.u8(offset + 4), mode = r.u8(offset + 5) & 0x07;
        pdebug(LOG_BACKEND, 5, "%s:type = %u length = %zu link = %u link type = %u mode = %u\n", __func__,
               type, length, link & 0x3F, link >> 6, mode);
        // One matching descriptor is enough, and later ones do not undo it. The flag is never
        // cleared here, so the caller has to initialise it.
        if (mode == 0 || mode == 2) {
            set_prop_val(group, "OperationalMode", "N/A");
            if (op_flag) *op_flag = 1;
        }
        // Descriptors vary in length, so each one's own length leads to the next: one of 8 bytes
        // at offset 16 is followed by one at 24.
        offset += length;
    }
    return 0;
}

extern "C" uint32_t TOKA_get_dcbx_cfg_v0(toka_node *group, toka_node *action,
                                         char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], toka_node *tlv_node,
                                         uint32_t priority_bitmap, uint32_t oui, uint32_t transport,
                                         uint32_t operation) {
    if (group == nullptr || action == nullptr) return 1;
    Address a = address_of(action);
    // The caller's transport replaces the one derived from the action's place in the tree, for
    // both the read and the write.
    a.transport = transport;
    const bool add = operation == 1;
    Edit<V0> edit;
    const uint32_t status = begin_edit(a, add ? 1 : -1, edit);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Get DCBX CFG params failed.\n", __func__);
        return status;
    }
    View w = edit.write.view();
    size_t entry = kTlvCount;
    if (add) {
        // Takes the first free entry of the record as it was read; with entries 0 and 1 valid and
        // 2 free, the new TLV goes to 2. kTlvCount left in entry means that none was free.
        for (size_t k = 0; k < kTlvCount && entry == kTlvCount; ++k)
            if (!tlv_valid(edit.reply.data(), k)) entry = k;
        // Both the record and the tree must have room, and this is checked before anything is
        // written.
        if (entry == kTlvCount || tlv_instance_count(group) >= kTlvCount)
            return fail(toka::status::TlvLimitReached);
        if (!put_tlv(w, entry, params, oui, priority_bitmap)) return 1;
    } else {
        entry = tlv_entry_of(tlv_node);
        if (entry >= kTlvCount) return 1;
        // Deleting clears only the valid byte. Later entries are not moved up, so the entries
        // remembered by the other instances still point to the right place.
        w.put_u8(kTlvs + entry * kTlvSize + kValid, 0);
    }
    const uint32_t written = dcbx::write(a, edit.write);
    if (written != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Set DCBX CFG params failed.\n", __func__);
        return fail(toka::status::DcbxWriteFailed, written);
    }
    // The tree is changed only after the firmware has accepted the write, so a failed write leaves
    // the instances as they were.
    if (!add) return toka::backend::delete_group(tlv_node);
    // A failure at this point means that the firmware already holds the new entry and only its
    // tree instance is lacking.
    return add_tlv_instance(group, action, params, entry, oui, priority_bitmap);
}

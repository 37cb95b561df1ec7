// Application TLVs: the instances that stand for the firmware's TLV entries in each of a port's three
// settings, their refresh, and the two actions that add and delete an administrator TLV.
#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/results.h"
#include "port/dcbx_features.h"
#include "port/dcbx_record.h"
#include "port/handlers.h"
#include "schema/constructors_port.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::fail;
using toka::backend::is_group_named;
using toka::backend::read_number;
using toka::codec::View;
using namespace toka::port;
using namespace toka::port::dcbx;

namespace {

using Constructor = toka_node *(*)(toka_node *, toka_node *, toka_node *, action_param_block *);

// Keeps the ApplicationTLV nodes of a setting in step with the TLV entries of the DCBX record. A
// refresh reads the record of one kind, purges the nodes and makes one for each valid entry,
// remembering which entry it came from. Add and delete read a fresh administrator record, alter
// one entry of the write built from it, send that, and change the tree last, so a refused write
// leaves the nodes as they were. When the firmware does not support version 1, both turn to
// TOKA_get_dcbx_cfg_v0. The group's name decides which constructor makes its nodes; another group
// gets NULL.
Constructor constructor_of(toka_node *setting) {
    if (is_group_named(setting, "AdministratorTLVSetting"))
        return initialize_AdministratorTLVSetting_ApplicationTLV;
    if (is_group_named(setting, "PeerTLVSetting")) return initialize_PeerTLVSetting_ApplicationTLV;
    if (is_group_named(setting, "OperationalTLVSettings"))
        return initialize_OperationalTLVSettings_ApplicationTLV;
    return nullptr;
}

// The calls are joined with | and not ||, so all four texts are attempted even when one fails. The
// result is 0 only if each call gave 0; otherwise it is a mix of status bits, not one particular
// status.
uint32_t store_texts(toka_node *instance, uint32_t selector, uint32_t protocol_id, uint32_t oui,
                     uint8_t bits) {
    return set_prop_val(instance, "ProtocolSelector", "%d", static_cast<int32_t>(selector)) |
           set_prop_val(instance, "ProtocolID", "0x%02x", protocol_id) |
           set_prop_val(instance, "OUI", "0x%02x", oui) |
           set_prop_val(instance, "PriorityBitMap", "0x%02x", bits);
}

// The instance of the setting that shows an entry; NULL when none does.
toka_node *instance_of_entry(toka_node *setting, size_t entry) {
    toka_node *found = nullptr;
    toka::backend::for_each_instance(setting, "ApplicationTLV", [&](toka_node *i) {
        // Compares entry indexes and not instance numbers: tlv_entry_of prefers the remembered
        // entry, so a node is found even when its number differs from its entry.
        if (tlv_entry_of(i) != entry) return true;
        found = i;
        return false;
    });
    return found;
}

// Reads before it rebuilds, so a failed read leaves the existing nodes in place. With vm_flag set,
// the peer and operational settings succeed without a read and keep the nodes they have.
uint32_t refresh(toka_node *group, Kind kind) {
    if (group == nullptr) return 1;
    if (vm_flag && kind != kAdministrator) return 0;
    V0 record;
    const uint32_t status = dcbx::read(address_of(group), kind, record);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get DCBX CFG params.\n", __func__);
        toka_set_status(toka::status::DcbxReadFailed);
        // Only the operational setting passes on the command's own status; the other two report 1.
        // The status set above is the same for all three.
        return kind == kOperational ? status : 1;
    }
    return rebuild_tlv_instances(group, record.data());
}

// The parsed values of one add, used both to recognise an entry the firmware already holds and to
// fill a new one.
struct AddRequest {
    uint32_t selector = 0, protocol_id = 0, bitmap = 0, oui = 0;
};

// The selector (#0) and protocol id (#1) of AddApplicationTLV's block, each left in its slot as plain
// decimal; false with status 6 when either is no number its field of the entry holds. Only 16 bits of the
// id reach the firmware: a larger id would configure another protocol.
bool read_ids(char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], uint32_t *selector, uint32_t *protocol_id) {
    if (toka::backend::read_number_in_place(params[0], 0, 1, selector) &&
        toka::backend::read_number_in_place(params[1], 0, 0xFFFF, protocol_id))
        return true;
    toka_set_status(toka::status::InvalidValue);
    return false;
}

// Checks and parses AddApplicationTLV's parameters; false with the status set.
bool parse_add(char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], AddRequest *out) {
    // The order of the checks decides which status a caller sees when several parameters are bad:
    // the bitmap first, then the OUI, then selector and protocol id.
    if (!read_number(params[2], &out->bitmap)) {
        toka_set_status(toka::status::PriorityBitMapInvalid);
        return false;
    }
    // The default goes into the parameter slot itself, so the block later handed to the node's
    // constructor carries it too.
    if (params[3][0] == '\0') snprintf(params[3], TOKA_VALUE_LEN, "%d", 6945);
    if (!read_number(params[3], &out->oui)) {
        toka_set_status(toka::status::OuiInvalid);
        return false;
    }
    return read_ids(params, &out->selector, &out->protocol_id);
}

// The valid entry that holds exactly what the add would write (selector, protocol, OUI and priority
// bitmap), or kTlvCount. Only such an entry is the replay of an add the firmware already holds; an
// entry of the same selector and protocol with another bitmap or OUI does not stand for this add.
size_t identical_entry(const uint8_t *record, const AddRequest &r) {
    // The const_cast only satisfies View, which is used here for reading; its length ends right
    // after the last TLV entry.
    View v(const_cast<uint8_t *>(record), kTlvs + kTlvCount * kTlvSize);
    for (size_t k = 0; k < kTlvCount; ++k) {
        const size_t at = kTlvs + k * kTlvSize;
        if (!tlv_valid(record, k) || v.u8(at + kSelector) != r.selector ||
            v.u16(at + kProtocolId) != r.protocol_id || v.u32(at + kOui) != r.oui)
            continue;
        bool same = true;
        // Compares flag bytes with exactly 0 or 1: bitmap 0x08 needs flag 3 to be 1 and the other
        // seven to be 0.
        for (size_t i = 0; i < 8 && same; ++i) same = v.u8(at + kPriority + i) == ((r.bitmap >> i) & 1);
        if (same) return k;
    }
    return kTlvCount;
}

}  // namespace

namespace toka::port {

// Counts nodes in the tree, not valid entries in a record; the two can differ, so the add checks
// both.
size_t tlv_instance_count(toka_node *setting) {
    size_t n = 0;
    toka::backend::for_each_instance(setting, "ApplicationTLV", [&](toka_node *) {
        ++n;
        return true;
    });
    return n;
}

// Fills one entry of a write record and marks it valid. The caller must pass an entry below
// kTlvCount, since the offset is not checked here. The ids are parsed before the first byte is
// put, so a false return leaves the record untouched. Bitmap 0x0A sets flags 1 and 3 to 1 and the
// other six to 0.
bool put_tlv(View w, size_t entry, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], uint32_t oui,
             uint32_t priority_bitmap) {
    uint32_t protocol_id = 0, selector = 0;
    if (!read_ids(params, &selector, &protocol_id)) return false;
    const size_t at = kTlvs + entry * kTlvSize;
    w.put_u16(at + kProtocolId, static_cast<uint16_t>(protocol_id));
    w.put_u8(at + kSelector, static_cast<uint8_t>(selector));
    w.put_u8(at + kValid, 1);
    w.put_u32(at + kOui, oui);
    for (size_t i = 0; i < 8; ++i) w.put_u8(at + kPriority + i, (priority_bitmap >> i) & 1);
    return true;
}

// Makes the node for an entry the firmware already holds, so it comes after a successful write or
// after a matching entry was found. Returns 1 when no node could be made, else the combined status
// of storing its texts.
uint32_t add_tlv_instance(toka_node *setting, toka_node *action,
                          char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], size_t entry, uint32_t oui,
                          uint32_t priority_bitmap) {
    Constructor make = constructor_of(setting);
    if (make == nullptr) return 1;
    uint32_t protocol_id = 0, selector = 0;
    if (!read_ids(params, &selector, &protocol_id)) return 1;
    // Made after read_ids, so the constructor receives the selector and protocol id as plain
    // decimal.
    toka_node *instance = make(setting, setting, action, reinterpret_cast<action_param_block *>(params));
    if (instance == nullptr) return 1;
    // Ties the node to its entry, so that a later delete clears this entry and not the one its
    // instance number would suggest.
    remember_tlv_entry(instance, entry);
    const uint32_t result =
        store_texts(instance, selector, protocol_id, oui, static_cast<uint8_t>(priority_bitmap));
    pdebug(LOG_BACKEND, 6, "%s:set_prop_val status = %u\n", __func__, result);
    return result;
}

// Replaces all TLV nodes of the setting, so node pointers taken before the call must not be used
// after it. The constructor is looked up before the purge; an unknown setting therefore loses
// nothing. If a node cannot be made, those made so far remain and 1 is returned.
uint32_t rebuild_tlv_instances(toka_node *setting, const uint8_t *record) {
    Constructor make = constructor_of(setting);
    if (make == nullptr) return 1;
    purge_nodes_within(setting, "ApplicationTLV");
    View r(const_cast<uint8_t *>(record), V0::kSize);
    for (size_t k = 0; k < kTlvCount; ++k) {
        // Skipped entries leave gaps: with entries 0, 2 and 3 valid, three nodes are made that
        // remember 0, 2 and 3.
        if (!tlv_valid(record, k)) continue;
        toka_node *instance = make(setting, nullptr, nullptr, nullptr);
        if (instance == nullptr) return 1;
        remember_tlv_entry(instance, k);
        const size_t at = kTlvs + k * kTlvSize;
        store_texts(instance, r.u8(at + kSelector), r.u16(at + kProtocolId), r.u32(at + kOui),
                    tlv_priorities(record, k));
    }
    return 0;
}

}  // namespace toka::port

uint32_t group_AdministratorTLVSetting(toka_node *group) {
    return refresh(group, kAdministrator);
}
uint32_t group_PeerTLVSetting(toka_node *group) {
    return refresh(group, kPeer);
}
uint32_t group_OperationalTLVSettings(toka_node *group) {
    return refresh(group, kOperational);
}

// Checks the parameters before any firmware command, then looks for an identical entry, and only
// without one takes a free entry and writes.
uint32_t do_AddApplicationTLV(toka_node *group, toka_node *action,
                              char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    AddRequest req;
    if (!parse_add(params, &req)) return 1;
    Address a = address_of(action);
    a.transport = get_port_bitmap(get_qm_instance(group), a.phba_port);
    Edit<V1> edit;
    // The write already counts one TLV more, so it may be sent only when an entry is really added;
    // the paths for an entry already held never send it.
    const uint32_t status = begin_edit(a, 1, edit);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Get DCBX CFG params V1 ioctl Failed.\n", __func__);
        if (status == toka::fw::result::kCommandUnsupported) {
            V0 v0;
            // The firmware knows only version 0: the same add through that record.
            if (dcbx::read(a, kAdministrator, v0) == 0) {
                const size_t held = identical_entry(v0.data(), req);
                if (held != kTlvCount) {
                    // With a node for the entry there is nothing left to do; without one only the
                    // node is made.
                    if (instance_of_entry(group, held) != nullptr) return 0;
                    return add_tlv_instance(group, action, params, held, req.oui, req.bitmap);
                }
            }
            // The final 1 marks an add, where the delete passes 0 and its node. A nonzero result
            // ends in DcbxReadFailed below.
            if (TOKA_get_dcbx_cfg_v0(group, action, params, nullptr, req.bitmap, req.oui, a.transport, 1) ==
                0)
                return 0;
        }
        return fail(toka::status::DcbxReadFailed);
    }
    // A restore replays the adds of TLVs the firmware already holds: they are not written twice.
    const size_t held = identical_entry(edit.reply.data(), req);
    if (held != kTlvCount) {
        if (instance_of_entry(group, held) != nullptr) return 0;
        return add_tlv_instance(group, action, params, held, req.oui, req.bitmap);
    }
    View w = edit.write.view();
    // Replaces the byte copied from the read with the low eight bits of the bitmap; the delete
    // leaves the copied value.
    w.put_u8(kQcnCnpv, static_cast<uint8_t>(req.bitmap));
    size_t entry = kTlvCount;
    // Takes the lowest free entry of the record as read: with 0, 1 and 3 valid, the new TLV goes
    // to 2.
    for (size_t k = 0; k < kTlvCount && entry == kTlvCount; ++k)
        if (!tlv_valid(edit.reply.data(), k)) entry = k;
    pdebug(LOG_BACKEND, 6, "%s:prior_bit = 0x%x\n", __func__, req.bitmap);
    if (entry == kTlvCount || tlv_instance_count(group) >= kTlvCount)
        return fail(toka::status::TlvLimitReached);
    if (!put_tlv(w, entry, params, req.oui, req.bitmap)) return 1;
    const uint32_t written = dcbx::write(a, edit.write);
    if (written != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Set DCBX CFG params failed.\n", __func__);
        return fail(toka::status::DcbxWriteFailed, written);
    }
    return add_tlv_instance(group, action, params, entry, req.oui, req.bitmap);
}

// Clears the entry in the firmware first and deletes the node last. The entry comes from the node,
// not from the number in params[0], as the two may differ.
uint32_t do_DeleteApplicationTLV(toka_node *group, toka_node *action,
                                 char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    pdebug(LOG_BACKEND, 6, "%s: params[0] = %s\n", __func__, params[0]);
    toka_node *tlv = toka::backend::numbered_instance(group, "ApplicationTLV", params[0]);
    if (tlv == nullptr) return fail(toka::status::InvalidInstance);
    const size_t entry = tlv_entry_of(tlv);
    pdebug(LOG_BACKEND, 6, "%s:NODE_INSTANCE(app_tlv) = %d\n", __func__, toka::backend::instance_number(tlv));
    Address a = address_of(action);
    a.transport = get_port_bitmap(get_qm_instance(group), a.phba_port);
    Edit<V1> edit;
    const uint32_t status = begin_edit(a, -1, edit);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Get DCBX CFG params V1 ioctl failed.\n", __func__);
        if (status == toka::fw::result::kCommandUnsupported) {
            const uint32_t v0 = TOKA_get_dcbx_cfg_v0(group, action, params, tlv, 0, 0, a.transport, 0);
            if (v0 == 0) return 0;
            return fail(toka::status::DcbxReadFailed, v0);
        }
        return fail(toka::status::DcbxReadFailed, status);
    }
    View w = edit.write.view();
    pdebug(LOG_BACKEND, 6, "%s:Get qcn_cnpv_bv = 0x%x\n", __func__, edit.reply.view().u8(kQcnCnpv));
    // tlv_entry_of gives kTlvCount for a negative instance number and does not limit a larger one,
    // so without this test the next line could write beyond the TLV table.
    if (entry >= kTlvCount) return 1;
    // Only the valid byte changes; the entry's other fields go back as read, and the next add may
    // take the entry and overwrite them.
    w.put_u8(kTlvs + entry * kTlvSize + kValid, 0);
    pdebug(LOG_BACKEND, 6, "%s:Set qcn_cnpv_bv = 0x%x\n", __func__, w.u8(kQcnCnpv));
    const uint32_t written = dcbx::write(a, edit.write);
    if (written != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Set DCBX CFG params failed.\n", __func__);
        return fail(toka::status::DcbxWriteFailed, written);
    }
    return toka::backend::delete_group(tlv);
}

// The read handlers of a Session, its Connection and its statistics. Each read runs one refresh of the
// whole group from the firmware and then hands out the asked property's stored value.
#include <algorithm>
#include <cstring>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "iscsi/handlers.h"
#include "iscsi/session_records.h"
#include "iscsi/sessions.h"

namespace {

using namespace toka::iscsi;
using namespace toka::backend;
using toka::codec::View;
namespace r = toka::iscsi::records;

// The session-attribute command: a request of handles in, entries of 1,276 bytes out, in one buffer.
constexpr size_t kBatchBuffer = 64000, kBatchHandleCost = 1284, kEntrySize = 1276;
constexpr size_t kReqMagic = 0, kReqCount = 4, kReqHandles = 8, kReplyCount = 4;
constexpr uint32_t kMagic = 0xA1B2C3D4u;

// Pairs a property of the statistics group with the byte offset, within one reply entry, of the
// u32 that fills it.
struct EntryField {
    const char *property;
    size_t offset;
};
constexpr EntryField kEntryCounters[] = {
    {"SessionDirection", 12}, {"CmdPdus", 80},       {"RspPdus", 84},           {"TxDataOctetsHigh", 88},
    {"RxDataOctetsHigh", 96}, {"DigestErrors", 104}, {"CxnTimeoutErrors", 108},
};
constexpr size_t kEntryHandle = 8, kEntryAlias = 48, kEntryAliasField = 32;

// A batch is sent once its handles' reply cost passes the buffer: at the 50th handle.
constexpr size_t kBatchHandles = kBatchBuffer / kBatchHandleCost + 1;
// 64,000 / 1,284 gives 49 and the added one makes 50; 50 entries of 1,276 bytes take 63,800, so
// the reply to a full batch still fits the buffer.
static_assert(kBatchHandles * kEntrySize <= kBatchBuffer);

// Copies one entry into the session's statistics group. A property that cannot be stored does not
// stop the ones after it; the failures are gathered and come out as a single 1.
uint32_t store_entry(toka_node *session, View entry) {
    toka_node *stats = toka::backend::child_group(session, "iSCSISessionStatistics");
    if (stats == nullptr) return 1;
    uint32_t s = 0;
    for (const EntryField &f : kEntryCounters)
        s |= set_prop_val(stats, f.property, "%u", entry.u32(f.offset));
    // One byte more than the field, so an alias that fills all 32 bytes still ends in a zero.
    char alias[kEntryAliasField + 1] = {};
    entry.get_text(kEntryAlias, kEntryAliasField, alias, sizeof alias);
    s |= set_prop_val(stats, "SessionTargetAlias", "%s", alias);
    return s != 0 ? 1 : 0;
}

}  // namespace

// Asks the firmware for the attributes of the active sessions in batches and stores the first
// entry whose handle is the session's own. With no active session, or a session node without a
// handle record, it returns 0 and changes nothing, so the read hands out the value stored earlier.
extern "C" uint32_t get_ssnAttr_Params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *session) {
    const uint8_t d = static_cast<uint8_t>(domain), p = static_cast<uint8_t>(phba);
    FwBuffer list;
    uint32_t count = 0;
    if (read_active_sessions(port, d, p, list, &count) != 0) return 1;
    if (count == 0) return 0;
    View l(list.data(), list.size());
    const nhandle *record = toka_nhandle_of(session);
    if (record == nullptr) return 0;
    FwBuffer batch(kBatchBuffer, FwBuffer::kNotZeroed);  // zeroed for every batch
    if (!batch.ok()) return allocation_failed();
    View b(batch.data(), batch.size());
    // 120 active sessions make batches of 50, 50 and 20; batches after the one that holds the
    // session are not sent.
    for (uint32_t first = 0; first < count; first += kBatchHandles) {
        const uint32_t n = std::min<uint32_t>(kBatchHandles, count - first);
        // The reply was written over the previous request, so its remains must go before the next
        // request is built.
        std::memset(batch.data(), 0, batch.size());
        b.put_u32(kReqMagic, kMagic);
        b.put_u32(kReqCount, n);
        for (uint32_t i = 0; i < n; ++i)
            b.put_u32(kReqHandles + 4 * i, l.u32(r::kActiveHandles + 4 * (first + i)));
        const uint32_t result = ioctl_get_SsnAttr_params(port, batch.data(), kBatchBuffer, d, p);
        if (result != 0) {
            if (result == toka::status::FwSessionClosed.code)
                toka_set_status(toka::status::FwSessionClosed);
            else
                toka_set_status(toka::status::NoSessionAttributes);
            return result;
        }
        // The count bounds the walk below, so one above 50 (64,000 / 1,276) is refused before an
        // entry is cut from beyond the buffer.
        const uint32_t entries = b.u32(kReplyCount);
        if (entries > kBatchBuffer / kEntrySize) {
            pdebug(LOG_BACKEND, 3, "%s:the reply counts %u entries\n", __func__, entries);
            return fail(toka::status::NoSessionAttributes);
        }
        for (uint32_t e = 0; e < entries; ++e) {
            View entry = b.sub(e * kEntrySize, kEntrySize);
            if (entry.u32(kEntryHandle) == record->fw_handle) return store_entry(session, entry);
        }
    }
    return 1;
}

// The property hangs in the statistics group and that group in the session, so the session is two
// levels up.
uint32_t handle_SsnAttr_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (property == nullptr || buffer == nullptr || property->parent == nullptr) return 1;
    toka_node *session = property->parent->parent;
    const Address a = address_of(property);
    if (get_ssnAttr_Params(a.qm_port_number, a.domain, a.phba_port, session) != 0) return 1;
    copy_stored(property, buffer);
    return 0;
}

uint32_t handle_session_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (property == nullptr || buffer == nullptr) return 1;
    toka_node *session = property->parent;
    const Address a = address_of(property);
    const uint32_t result = get_session_attribs(a.qm_port_number, a.domain, a.phba_port, session);
    if (result != 0) return result;
    copy_stored(property, buffer);
    return 0;
}

// The refresh is the session's own: get_session_attribs fills the connection's properties from the
// same firmware record.
uint32_t handle_connection_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (property == nullptr || buffer == nullptr || property->parent == nullptr) return 1;
    toka_node *session = property->parent->parent;
    const Address a = address_of(property);
    const uint32_t result = get_session_attribs(a.qm_port_number, a.domain, a.phba_port, session);
    if (result != 0) return result;
    copy_stored(property, buffer);
    return 0;
}

// The LUNs of a target: the scan that rebuilds them from what each live session reports, their
// capacity, identity and host name read on demand, the rescan, inquiry and write actions, and the LUN
// group's refresh.
//
// A LUN's back-end record is {0, entry bytes 0-3, entry bytes 4-7, session handle}, both entry words
// big-endian; commands to the LUN address it by its first word and four zero bytes.

#include "iscsi/luns.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "backend/addressing.h"
#include "backend/host_services.h"
#include "backend/openiscsi_hooks.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "iscsi/eto.h"
#include "iscsi/handlers.h"
#include "iscsi/scsi.h"
#include "iscsi/session_records.h"
#include "iscsi/sessions.h"
#include "iscsi/tree_access.h"
#include "schema/constructors_iscsi.h"

namespace {

using namespace toka::iscsi;
using namespace toka::backend;
using toka::codec::View;
namespace s = toka::iscsi::scsi;
namespace r = toka::iscsi::records;

// The first limit sizes the two lists a scan compares and the second caps what is read from one
// session's reply. LUNs past the first 256 are still made in the tree but take no part in the
// comparison.
constexpr size_t kMaxLuns = 256, kMaxPerSession = 255;
// Byte offsets of two 16-bit numbers in a session's configuration. The second ends at byte 270,
// which is the least length get_lunname_prop accepts.
constexpr size_t kNameFirst = 256, kNameSecond = 268;

// One LUN as the scan compares it. The high word is kept in the record's fw_handle and the low
// word in its spare field, so an old LUN can be rebuilt from its record alone.
struct Entry {
    uint32_t high = 0, low = 0;
    bool operator==(const Entry &) const = default;
};

// The LUN words as they lie in the record's first two fields, which the pass-through reverses into the
// wire LUN: the first word 0, the second the LUN's handle.
std::array<uint8_t, 8> lun_bytes(const nhandle *lun) {
    // Only the second word is filled; the first four bytes keep the zero they were initialised
    // with.
    constexpr size_t kSecondWord = 4;
    std::array<uint8_t, 8> b{};
    View(b.data(), b.size()).put_u32(kSecondWord, lun->fw_handle);
    return b;
}

// What a command to one LUN goes through: the Target's first Session's device and the LUN's record.
struct LunRoute {
    nhandle *session = nullptr;
    nhandle *lun = nullptr;
    uint16_t target_id = 0;
    std::array<uint8_t, 8> bytes{};
};

// Gives false when the LUN has no Session beside it or when either record is missing. The route
// may then be partly filled, so callers use it only after true.
bool route_of(toka_node *lun, LunRoute &route) {
    toka_node *session = lun == nullptr ? nullptr : get_first_instance(lun->parent, "Session");
    route.session = session == nullptr ? nullptr : toka_nhandle_of(session);
    route.lun = toka_nhandle_of(lun);
    if (route.session == nullptr || route.lun == nullptr) return false;
    // The LUN's isid field holds the handle of the session that reported it, put there by
    // add_batch. The port comes from the Target's first Session instead, so with several sessions
    // the two can stem from different ones.
    route.target_id = static_cast<uint16_t>(route.lun->isid);
    route.bytes = lun_bytes(route.lun);
    return true;
}

// Sessions in either of these states are passed over by the scan without being asked for LUNs and
// without counting as failed.
bool is_dead(const std::string &status) {
    return same_text(status, "Closed") || same_text(status, "Login Failed");
}

// The LUNs of one Session, appended to the Target: 0, or 1 when one could not be made.
uint32_t add_batch(toka_node *target, const nhandle &session, const s::LunList &list, toka_node *creator,
                   toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN],
                   std::array<Entry, kMaxLuns> &made, size_t &count) {
    // Only the first LUN of the batch carries the creator, action and parameters; the others are
    // made with nulls. A failure ends the batch at once, and the LUNs made before it stay in the
    // tree.
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const bool first = i == 0;
        toka_node *lun = initialize_LUN(target, first ? creator : nullptr, first ? action : nullptr,
                                        first ? reinterpret_cast<action_param_block *>(params) : nullptr);
        if (lun == nullptr) return 1;
        // The 64-bit entry is cut into its two words: 0x0001000000000000 gives high 0x00010000 and
        // low 0.
        const Entry e{static_cast<uint32_t>(list.entries[i] >> 32), static_cast<uint32_t>(list.entries[i])};
        // A LUN without its record could never be scanned again, so it does not stay.
        if (toka_attach_nhandle(lun, 0, e.high, e.low, session.fw_handle) == nullptr) {
            delete_group(lun);
            return 1;
        }
        // The bound protects the array only; the LUN itself has already been made and recorded.
        if (count < made.size()) made[count++] = e;
    }
    return 0;
}

// Order plays no part: old {1, 2} against made {2, 1} counts as unchanged, while {1, 3} differs
// because 3 is not found. Unequal counts settle it without a search.
bool differs(const std::array<Entry, kMaxLuns> &old, size_t old_count,
             const std::array<Entry, kMaxLuns> &made, size_t count) {
    if (count != old_count) return true;
    for (size_t i = 0; i < count; ++i) {
        bool known = false;
        for (size_t j = 0; j < old_count && !known; ++j) known = made[i] == old[j];
        if (!known) return true;
    }
    return false;
}

// Takes the address of the last block, not the number of blocks, so one is added: last block
// 2097151 with 512-byte blocks gives 2097152 * 512 = 1073741824 bytes. The sum is done in floating
// point, where the largest 64-bit address plus one does not wrap to zero.
uint32_t store_capacity(toka_node *lun, uint64_t last_block, uint32_t block_length) {
    const uint32_t block = set_prop_val(lun, "BlockSize", "%u", block_length);
    const long double bytes = (static_cast<long double>(last_block) + 1.0L) * block_length;
    // Both properties are written even when the first store fails; if both fail, the status of
    // this one is returned.
    const uint32_t size = set_prop_val(lun, "LUNSize", "%s", s::capacity_text(bytes).c_str());
    return size != 0 ? size : block;
}

toka_node *lun_of(toka_node *property) {
    return property == nullptr ? nullptr : property->parent;
}

// True for a LUN that only the open-iscsi stack knows. Its properties are then filled through the
// toolkit calls, while a LUN with a record is still asked through the adapter, even with that
// driver loaded.
bool software_stack_without_record(toka_node *lun) {
    return OPEN_ISCSI_DRIVER_LOADED != 0 && toka_nhandle_of(lun) == nullptr;
}

}  // namespace

extern "C" {

uint32_t scan_from_os(toka_node *, uint32_t, uint32_t) {
    return 0;
}

uint32_t get_all_luns(toka_node *target, uint32_t domain, uint32_t phba, toka_node *creator,
                      toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN],
                      char change[TOKA_VALUE_LEN]) {
    // The order matters here: the old entries are read from the records first, then the LUNs are
    // purged, then the sessions are scanned. Once the purge has run, the old set exists only in
    // the local array.
    if (target == nullptr) return 1;
    std::array<Entry, kMaxLuns> old{}, made{};
    size_t old_count = 0, count = 0;
    bool unrecorded = false;
    for_each_instance(target, "LUN", [&](toka_node *lun) {
        const nhandle *rec = toka_nhandle_of(lun);
        if (rec == nullptr) {
            // Stops the walk before the purge, so a Target with an unrecorded LUN keeps its
            // instances as they were.
            unrecorded = true;
            return false;
        }
        if (old_count < old.size()) old[old_count++] = {rec->fw_handle, rec->spare};
        return true;
    });
    if (unrecorded) return 1;
    if (const uint32_t purged = purge_nodes_within(target, "LUN"); purged != 0) return purged;
    // Tested after the purge, so a Target that lost its last Session also loses its LUNs before 42
    // is returned.
    if (get_first_instance(target, "Session") == nullptr) return 42;
    bool failed = false;
    uint32_t result = 0;
    for_each_instance(target, "Session", [&](toka_node *session) {
        std::string status;
        const nhandle *rec = toka_nhandle_of(session);
        // A session whose state cannot be read is one whose LUNs are not shown: the scan says so.
        if (!read_property(session, "SessionStatus", status)) {
            failed = true;
            return true;
        }
        // A session that is down, or has no record to address it by, is skipped quietly and does
        // not turn the result into 90.
        if (is_dead(status) || rec == nullptr) return true;
        uint8_t *reply = nullptr;
        uint32_t length = 0;
        // The session's handle, cut to 16 bits, serves as the target id of the command. On success
        // the reply belongs to this function, which frees it below.
        const uint32_t fetched = FetchReportLUNData(rec->qm_port_number, domain, phba,
                                                    static_cast<uint16_t>(rec->fw_handle), &reply, &length);
        // A session that fails this way does not stop the walk: the remaining sessions are still
        // scanned and 90 is returned at the end.
        if (fetched == 90) {
            failed = true;
            pdebug(LOG_BACKEND, 3, "Failed to scan LUNs for Session%d.\n",
                   toka::backend::instance_number(session));
            return true;
        }
        // Memory that ran out is no answer of the target: the scan cannot be trusted to be whole.
        if (fetched == 5 || fetched == 16) {
            // Returning false from the callback ends the walk, and the non-zero result outranks a
            // 90 noted for an earlier session.
            result = 1;
            return false;
        }
        // Other failures skip the session without setting the failed flag, so the scan can still
        // end with 0.
        if (fetched != 0) return true;
        // The entries are taken out into the list before the reply is freed, and add_batch then
        // works from the list alone.
        const s::LunList list = s::read_lun_list(reply, length, kMaxPerSession);
        toka_dfree(reply);
        result = add_batch(target, *rec, list, creator, action, params, made, count);
        // Written again after each scanned session with the LUNs gathered so far, so the last
        // write compares the whole new set. With two sessions the first may write "1" for an
        // incomplete set and the second put it back to "0".
        if (change != nullptr)
            std::snprintf(change, TOKA_VALUE_LEN, "%s", differs(old, old_count, made, count) ? "1" : "0");
        return result == 0;
    });
    // A hard failure is reported ahead of failed sessions, because the walk was cut short and the
    // set of LUNs is incomplete.
    if (result != 0) return result;
    return failed ? 90 : 0;
}

// Asks with the short READ CAPACITY first and goes to the long form only when the short one cannot
// express the size. Either way BlockSize and LUNSize are stored together.
uint32_t get_read_capacity(uint32_t domain, uint32_t phba, toka_node *lun) {
    LunRoute route;
    if (!route_of(lun, route)) return 1;
    const uint32_t port = route.session->qm_port_number;
    uint8_t *reply = nullptr;
    uint32_t result =
        FetchReadCapacityData(port, domain, phba, route.target_id, route.bytes.data(), &reply, 0);
    if (result != 0) return result;
    uint64_t last = 0;
    uint32_t length = 0;
    // The short reply is 8 bytes, a 32-bit last block address followed by the block length.
    s::read_capacity10(reply, 8, &last, &length);
    toka_dfree(reply);
    // All ones in the 32-bit address means that the LUN is too large for the short form. With
    // 512-byte blocks that begins at about 2 TiB; a smaller last address is final and is stored at
    // once.
    if (last != 0xFFFFFFFFu) return store_capacity(lun, last, length);
    result = FetchReadCapacityData(port, domain, phba, route.target_id, route.bytes.data(), &reply, 1);
    if (result != 0) return result;
    // The long reply is read for 12 bytes, a 64-bit last block address and then the 32-bit block
    // length.
    s::read_capacity16(reply, 12, &last, &length);
    toka_dfree(reply);
    return store_capacity(lun, last, length);
}

// Uses two commands, the standard inquiry for vendor, model and type and a second one for the
// serial number. The port argument is left unnamed because the route supplies the session's own
// port.
uint32_t get_std_inquiry_props(uint32_t, uint32_t domain, uint32_t phba, toka_node *lun) {
    LunRoute route;
    if (!route_of(lun, route)) return 1;
    const uint32_t port = route.session->qm_port_number;
    uint8_t inquiry[s::kInquirySize] = {};
    uint32_t result = FetchScsiInquiryData(port, domain, phba, route.target_id, route.bytes.data(), inquiry);
    if (result != 0) return result;
    s::Identity id;
    s::read_identity(inquiry, sizeof inquiry, &id);
    // The bitwise OR makes all three stores run even when one fails. The combined value tells only
    // that something failed, since several statuses may be mixed in it.
    result = set_prop_val(lun, "DeviceVendorName", "%s", id.vendor.c_str()) |
             set_prop_val(lun, "DeviceModelNumber", "%s", id.model.c_str()) |
             set_prop_val(lun, "LUNType", "0x%x", id.device_type);
    if (result != 0) return result;
    uint8_t page[s::kSerialPageSize] = {};
    // If this second command fails, the vendor, model and type stored above remain and only the
    // serial number keeps its former value.
    result = FetchLSNInquiryData(port, domain, phba, route.target_id, route.bytes.data(), page);
    if (result != 0) return result;
    std::string serial;
    s::read_serial(page, sizeof page, &serial);
    return set_prop_val(lun, "LUNSerialNumber", "%s", serial.c_str());
}

// Builds the name from the interface name of the Target's parent and two numbers in the first
// Session's configuration. Nothing of the LUN's own record goes in, so LUNs of one Target get the
// same text.
uint32_t get_lunname_prop(uint32_t domain, uint32_t phba, toka_node *lun) {
    toka_node *target = lun == nullptr ? nullptr : lun->parent;
    toka_node *session = target == nullptr ? nullptr : get_first_instance(target, "Session");
    const nhandle *rec = session == nullptr ? nullptr : toka_nhandle_of(session);
    if (rec == nullptr) return 1;
    std::string ifname;
    if (!read_property(target->parent, "IfName", ifname)) {
        pdebug(LOG_BACKEND, 3, "Failed to get Ifname for this lhba\n");
        return 1;
    }
    // A configuration too short to hold the two numbers is no answer either.
    FwBuffer config;
    if (read_session_config(rec->qm_port_number, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba),
                            rec->fw_handle, kNameSecond + 2, config) != 0)
        return 1;
    View c(config.data(), config.size());
    // With interface eth0 and the numbers 3 and 0 the stored name is "eth0:3:0".
    return set_prop_val(lun, "LUNName", "%s:%d:%d", ifname.c_str(), c.u16(kNameFirst), c.u16(kNameSecond));
}

}  // extern "C"

uint32_t toka::iscsi::rescan_luns(toka_node *target, uint32_t domain, uint32_t phba,
                                  const toka::status::Entry *warning) {
    // Both blocks start zeroed: the parameters are the empty block recorded with the new LUNs, and
    // a change text left untouched by the scan reads as no change.
    char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN] = {}, change[TOKA_VALUE_LEN] = {};
    toka_node *rescan = target == nullptr ? nullptr : internal_get_node(target, "ReScanLUNS", NODE_ACTION);
    const uint32_t result = get_all_luns(target, domain, phba, target, rescan, params, change);
    // The host is told only after a scan that ran to its end, wholly or with some sessions failed;
    // after any other result the change flag is ignored.
    if ((result == 0 || result == 90) && change[0] == '1') scan_from_os(target, domain, phba);
    // Whatever kept LUNs from being shown, the action it follows went through: it says that much. A
    // target left without sessions (42) has no LUNs to show.
    constexpr uint32_t kNoSessions = 42;
    if (result != 0 && result != kNoSessions && warning != nullptr) toka_set_status(*warning);
    return result;
}

uint32_t handle_LUNNumber(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    toka_node *lun = lun_of(property);
    if (lun == nullptr || buffer == nullptr || op != TOKA_OP_GET) return 1;
    const nhandle *rec = toka_nhandle_of(lun);
    if (rec != nullptr) {
        // The record's first word (always zero), then the LUN's first word, each from its low byte.
        const uint32_t words[2] = {rec->qm_port_number, rec->fw_handle};
        // Sixteen hex digits and the terminator. Each print writes two digits and a null that the
        // next one overwrites; the last null lands at index 16.
        char text[17];
        // A first word of 0x00010000 gives the bytes 00, 00, 01, 00 from the low end, so the whole
        // text is "0000000000000100".
        for (size_t w = 0; w < 2; ++w)
            for (size_t b = 0; b < 4; ++b)
                std::snprintf(text + 8 * w + 2 * b, 3, "%02x", (words[w] >> (8 * b)) & 0xFF);
        if (const uint32_t stored = set_prop_val(lun, "LUNNumber", "%s", text); stored != 0) return stored;
    } else if (OPEN_ISCSI_DRIVER_LOADED == 0) {
        // Without a record the stored value is handed out only when the open-iscsi driver is
        // loaded; otherwise there is nothing to form the number from.
        return 1;
    }
    copy_stored(property, buffer);
    return 0;
}

// Serves both BlockSize and LUNSize. On the adapter path one read refreshes the two of them, and
// the copy at the end picks the property that was asked for.
uint32_t handle_lun_block_size(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    toka_node *lun = lun_of(property);
    if (lun == nullptr || buffer == nullptr || op != TOKA_OP_GET) return 1;
    if (software_stack_without_record(lun)) {
        TOKA_op_get_lun_props(lun);
        // The software stack has a separate call for each property, so the name decides which one
        // runs.
        if (std::strcmp(property->name, "BlockSize") == 0)
            TOKA_get_BlockSize();
        else
            TOKA_get_LUNSize(property);
        copy_stored(property, buffer);
        return 0;
    }
    const Address a = address_of(lun);
    uint32_t result = get_read_capacity(a.domain, a.phba_port, lun);
    // A failed read is tried once more, and it is the second attempt's status that the caller
    // sees.
    if (result != 0) result = get_read_capacity(a.domain, a.phba_port, lun);
    if (result != 0) return result;
    copy_stored(property, buffer);
    return 0;
}

uint32_t handle_StdInquiry_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    toka_node *lun = lun_of(property);
    if (lun == nullptr || buffer == nullptr || op != TOKA_OP_GET) return 1;
    if (software_stack_without_record(lun)) {
        TOKA_op_get_lun_props(lun);
        copy_stored(property, buffer);
        return 0;
    }
    const Address a = address_of(lun);
    // The second call runs only when the first one failed. Whatever the status of the two, the
    // caller gets plain 1.
    if (get_std_inquiry_props(a.qm_port_number, a.domain, a.phba_port, lun) != 0 &&
        get_std_inquiry_props(a.qm_port_number, a.domain, a.phba_port, lun) != 0)
        return 1;
    copy_stored(property, buffer);
    return 0;
}

uint32_t handle_LUNName(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    // Operations other than a read are accepted with 0 and do nothing, unlike in the other LUN
    // property handlers here, which answer 1.
    if (op != TOKA_OP_GET) return 0;
    toka_node *lun = lun_of(property);
    if (lun == nullptr || buffer == nullptr) return 1;
    const Address a = address_of(lun);
    if (get_lunname_prop(a.domain, a.phba_port, lun) != 0) return 1;
    copy_stored(property, buffer);
    return 0;
}

// Refreshes the sessions beside the LUN rather than the LUN itself, and succeeds as soon as one of
// them answers. With the open-iscsi driver loaded nothing is asked of the adapter.
uint32_t group_LUN(toka_node *lun) {
    toka_node *target = lun == nullptr ? nullptr : lun->parent;
    if (target == nullptr) return 1;
    if (OPEN_ISCSI_DRIVER_LOADED != 0) return 0;
    const Address a = address_of(lun);
    bool live = false;
    for_each_instance(target, "Session", [&](toka_node *session) {
        const nhandle *rec = toka_nhandle_of(session);
        live =
            rec != nullptr && get_session_attribs(rec->qm_port_number, a.domain, a.phba_port, session) == 0;
        // Returning false ends the walk at the first session that answers, so later sessions are
        // not queried.
        return !live;
    });
    return live ? 0 : 1;
}

uint32_t do_ReScanLUNS(toka_node *target, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (target == nullptr || action == nullptr) return 1;
    const Address a = address_of(action);
    scan_from_os(target, a.domain, a.phba_port);
    char change[TOKA_VALUE_LEN] = {};
    const uint32_t result = get_all_luns(target, a.domain, a.phba_port, target, action, params, change);
    // No session and partly failed scans are reported through the status while the action itself
    // returns 0. Other failures are returned as they are.
    if (result == 42) {
        toka_set_status(toka::status::NoSessionToTarget);
        return 0;
    }
    if (result == 90) {
        toka_set_status(toka::status::SomeLunScansFailed);
        return 0;
    }
    return result;
}

// Only sends the inquiry and reports whether it went through; the data is dropped and no property
// changes.
uint32_t do_StdInquiry(toka_node *lun, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (OPEN_ISCSI_DRIVER_LOADED != 0 || lun == nullptr) return 1;
    toka_node *session = get_first_instance(lun->parent, "Session");
    if (session == nullptr) return 1;
    LunRoute route;
    // Tested apart from route_of, which would also refuse it, so that this case is logged.
    if (toka_nhandle_of(session) == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:pSessionInfo is NULL.\n", __func__);
        return 1;
    }
    if (!route_of(lun, route)) return 1;
    const Address a = address_of(action);
    uint8_t inquiry[s::kInquirySize];
    uint32_t result = 1;
    // The result starts at 1 so that the loop is entered; it ends at the first success or after
    // two attempts.
    for (int attempt = 0; attempt < 2 && result != 0; ++attempt)
        result = FetchScsiInquiryData(route.session->qm_port_number, a.domain, a.phba_port, route.target_id,
                                      route.bytes.data(), inquiry);
    return result;
}

uint32_t do_SCSIWrite(toka_node *lun, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (lun == nullptr || action == nullptr || params == nullptr) return 1;
    uint32_t block = 0, count = 0;
    // The engine checked both as it reads numbers; they are read the same way here.
    if (!read_number_in_place(params[0], 0, 65535, &block) ||
        !read_number_in_place(params[1], 1, 65535, &count))
        return fail(toka::status::InvalidValue);
    // The checks run in a fixed order, first the numbers, then the driver, then the route and last
    // the block limit, so a malformed number is reported before anything else.
    if (OPEN_ISCSI_DRIVER_LOADED != 0) return fail(toka::status::ScsiWriteOpenIscsi);
    LunRoute route;
    if (!route_of(lun, route)) return 1;
    // One request carries at most 127 blocks of data.
    if (count < 1 || count > s::kMaxBlocks) {
        // A count of 200 passes the number check above but is refused here, with a status that
        // names the allowed range.
        toka_set_status_fmt(toka::status::ParamOutOfRange, "Count", 1, static_cast<int>(s::kMaxBlocks));
        return 1;
    }
    const Address a = address_of(action);
    uint32_t result = 1;
    // A failed write is sent once more with the same start block and count, so the repeat covers
    // the same blocks.
    for (int attempt = 0; attempt < 2 && result != 0; ++attempt)
        result = IssueSCSIReadWrite(route.session->qm_port_number, a.domain, a.phba_port, route.target_id,
                                    route.bytes.data(), s::kWrite, block, static_cast<uint16_t>(count));
    return result;
}

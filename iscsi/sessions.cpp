// The tree's sessions and connections kept in step with the firmware's, the refresh callbacks of targets
// and sessions, the target's alias, the boot flag and the logout.
#include "iscsi/sessions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backend/addressing.h"
#include "backend/conversions.h"
#include "backend/host_services.h"
#include "backend/openiscsi_hooks.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/devices.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "iscsi/eto.h"
#include "iscsi/handlers.h"
#include "iscsi/login_options.h"
#include "iscsi/luns.h"
#include "iscsi/session_boot.h"
#include "iscsi/session_records.h"
#include "iscsi/targets.h"
#include "iscsi/tree_access.h"
#include "schema/constructors_iscsi.h"

namespace {

using namespace toka::iscsi;
using namespace toka::backend;
using toka::codec::View;
namespace r = toka::iscsi::records;

constexpr int kLogoutAttempts = 3;

// Several bits can be set at once and the first test that matches wins, so the order of the tests
// is part of the result: 0x21 (open and closed) reads "Open", 0x22 (login in progress and closed)
// reads "Closed". A state with none of the tested bits is "Unknown".
const char *status_text(uint32_t state) {
    if (state & r::kStateOpen) return "Open";
    if (state & r::kStateClosed) return "Closed";
    if (state & r::kStateLoginInProgress) return "Login in Progress";
    if (state & r::kStateLoginFailed) return "Login failed";
    if (state & r::kStateLogoutFailed) return "Logout failed";
    if (state & (r::kStateRecovery2 | r::kStateRecovery)) return "In Recovery";
    if (state & r::kStateDeleted) return "Deleted";
    return "Unknown";
}

// A view of a session record: a block of toka_dmalloc the view frees, or (borrowed) a buffer its owner
// reuses for one record after the other.
struct SessionRecord {
    // Points at kSessionRecordSize bytes, or is null when the read that should have supplied them
    // failed; callers test it before using any of the accessors, which do not.
    uint8_t *bytes = nullptr;
    bool owned = true;
    explicit SessionRecord(uint8_t *b, bool own = true) : bytes(b), owned(own) {}
    ~SessionRecord() {
        if (owned && bytes != nullptr) toka_dfree(bytes);
    }
    // Copying is barred because two owners of one block would both free it.
    SessionRecord(const SessionRecord &) = delete;
    SessionRecord &operator=(const SessionRecord &) = delete;
    View view() const { return View(bytes, r::kSessionRecordSize); }
    // The connection entry starts at 492 and is 672 bytes long, so it ends exactly at the record's
    // 1,164 bytes; there is room for one connection only.
    View connection() const { return view().sub(r::kSrConnection, r::kConnectionSize); }
    // A name field as text reads it, without a copy.
    std::string_view name(size_t offset) const {
        // The view points into the record itself: it dies with an owned block and changes meaning
        // when a borrowed buffer takes the next record. The length is capped at 223, so a field
        // without a terminator is not read past its end.
        const char *field = reinterpret_cast<const char *>(bytes) + offset;
        return {field, std::min(strnlen(field, r::kSrNameField), r::kSrNameField - 1)};
    }
    std::string text(size_t offset) const { return std::string(name(offset)); }
    // The last two of the six ISID bytes, high byte first: 0x01 and 0x2C give 0x012C, which
    // qualifier_text writes as "012c".
    uint16_t isid_qualifier() const {
        View v = view();
        return static_cast<uint16_t>(v.u8(r::kSrIsid + 4) << 8 | v.u8(r::kSrIsid + 5));
    }
    session_login_options session_options() const {
        session_login_options o{};
        view().get_bytes(r::kSrSessionOptions, o.bytes, sizeof o.bytes);
        return o;
    }
    connection_login_options connection_options() const {
        connection_login_options o{};
        connection().get_bytes(r::kCpOptions, o.bytes, sizeof o.bytes);
        return o;
    }
    std::string destination() const {
        View c = connection();
        uint8_t a[16];
        c.get_bytes(r::kCpDestination, a, sizeof a);
        char t[40] = {};
        ipaddr_to_string(a, t, c.u8(r::kCpDestinationType));
        return t;
    }
    uint16_t destination_port() const { return connection().u16(r::kCpDestinationPort); }
};

// Four lower-case hex digits with leading zeros. The texts are read back with base 16, so both
// directions have to stay hexadecimal.
std::string qualifier_text(uint16_t q) {
    char t[8];
    std::snprintf(t, sizeof t, "%02x%02x", q >> 8, q & 0xFF);
    return t;
}

// Finds the session's connection that carries the firmware handle. A null result has two meanings,
// told apart by `broken`: false means that no connection matches, true that a connection without a
// handle record was met first, which ended the walk. The callback returns true to go on to the
// next instance and false to stop.
toka_node *connection_for(toka_node *session, uint32_t handle, bool &broken) {
    toka_node *found = nullptr;
    broken = false;
    for_each_instance(session, "Connection", [&](toka_node *c) {
        nhandle *rec = toka_nhandle_of(c);
        if (rec == nullptr) {
            broken = true;
            return false;
        }
        if (rec->fw_handle == handle) found = c;
        return found == nullptr;
    });
    return found;
}

uint32_t remove_session(toka_node *session) {
    return delete_group(session);
}

}  // namespace

// Reads the handles of the active sessions in two steps: the query asks for the list's length,
// then the fetch reads a list of that size. When the query succeeds with a length of zero there is
// no active session, and the result is 0 with a count of 0; other failures give 1. Callers look at
// the count only after a 0.
uint32_t toka::iscsi::read_active_sessions(uint32_t port, uint8_t domain, uint8_t phba, FwBuffer &list,
                                           uint32_t *count) {
    *count = 0;
    // Set by the query, because sized_fetch's own result does not tell "nothing is active" from a
    // real failure.
    bool none_active = false;
    const auto query = [&](uint16_t *size) {
        toka::fw::active_session_probe probe{};
        probe.view().put_u32(r::kActiveCount, r::kActiveSelector);
        const uint32_t result = ioctl_get_activesessionidbuffersize(port, probe, size, domain, phba);
        if (result != 0 || *size == 0) pdebug(LOG_BACKEND, 3, "session_buffer_size = 0\n");
        none_active = result == 0 && *size == 0;
        return result;
    };
    const auto fetch = [&](uint8_t *buffer, uint16_t size) {
        View(buffer, size).put_u32(r::kActiveCount, r::kActiveSelector);
        return ioctl_get_activesessionid(port, buffer, size, domain, phba);
    };
    if (sized_fetch(list, query, fetch, toka::status::NoActiveSessionIds) != 0) return none_active ? 0 : 1;
    View l(list.data(), list.size());
    *count = l.u32(r::kActiveCount);
    // The size is tested first because the subtraction is unsigned and would wrap for a list
    // shorter than its 8-byte header. A list of 20 bytes has room for (20 - 8) / 4 = 3 handles, so
    // a count of 4 is refused and the loops over the handles stay inside the list.
    if (list.size() < r::kActiveHandles || *count > (list.size() - r::kActiveHandles) / 4)
        return fail(toka::status::NoActiveSessionIds);
    return 0;
}

toka::iscsi::SessionPersistence::SessionPersistence(toka_node *node) : node_(node) {}

// Reads the handle list on the first question and keeps it for the later ones, so one object
// answers from one snapshot. It skips the length query and always takes a full 64,000-byte buffer,
// enough for 15,998 handles.
bool toka::iscsi::SessionPersistence::list() {
    if (list_.ok()) return true;
    const toka::backend::Address a = address_of(node_);
    FwBuffer list(r::kActiveListSize);
    if (!list.ok()) {
        pdebug(LOG_BACKEND, 3, "%s:INSUFFICIENT_MEMORY.\n", __func__);
        toka_set_status(toka::status::NoMemory);
        return false;
    }
    View l(list.data(), list.size());
    l.put_u32(r::kActiveCount, r::kActiveSelector);
    if (ioctl_get_activesessionid(a.qm_port_number, list.data(), static_cast<uint32_t>(list.size()), a.domain,
                                  a.phba_port) != 0)
        return false;
    const uint32_t count = l.u32(r::kActiveCount);
    if (count > (list.size() - r::kActiveHandles) / 4) {
        toka_set_status(toka::status::NoActiveSessionIds);
        return false;
    }
    // The members are set only after every check has passed, so a failed read leaves the object
    // without a list and the next question tries again.
    count_ = count;
    list_ = std::move(list);
    return true;
}

// Answers from the records read so far and reads further ones only until the name turns up. If the
// target belongs to the third session, three records are read, and a later question about the
// first session's target reads none. When several sessions share a target, the first in the list
// decides. A target without an active session gives 0 and leaves `out` untouched, so the caller
// has to fill it beforehand.
uint32_t toka::iscsi::SessionPersistence::answer(const char *name, char out[35]) {
    if (node_ == nullptr || name == nullptr || out == nullptr || !list()) return 1;
    const auto give = [&](bool persistent) {
        std::snprintf(out, 35, "%s", persistent ? "True" : "False");
        return 0u;
    };
    for (const auto &[target, persistent] : read_)
        if (same_text(target, name)) return give(persistent);
    const toka::backend::Address a = address_of(node_);
    View l(list_.data(), list_.size());
    // The size of read_ is also the index of the next handle, so exactly one entry must be added
    // for each record read, in list order. A record that cannot be read adds none, and the next
    // question starts again at the same handle.
    while (read_.size() < count_) {
        const uint32_t handle = l.u32(r::kActiveHandles + 4 * static_cast<uint32_t>(read_.size()));
        SessionRecord record(TOKA_get_session_params(handle, a.qm_port_number, a.domain, a.phba_port));
        if (record.bytes == nullptr) return 1;
        // The flag has the opposite sense: the bit set means that the session is not persistent.
        const bool persistent = (record.view().u32(r::kSrFlags) & r::kSessionNotPersistent) == 0;
        read_.emplace_back(record.text(r::kSrTargetName), persistent);
        if (same_text(read_.back().first, name)) return give(persistent);
    }
    return 0;
}

// Fills a caller's buffer of kSessionRecordSize bytes with one session's record. Request and reply
// share the buffer, so it is cleared and given the handle each time; that is what lets
// get_all_sessions reuse one buffer for the whole list.
uint32_t toka::iscsi::read_session_record(uint32_t handle, uint32_t port, uint32_t domain, uint32_t phba,
                                          uint8_t *record) {
    std::memset(record, 0, r::kSessionRecordSize);
    View(record, r::kSessionRecordSize).put_u32(r::kSrHandle, handle);
    const uint32_t result = ioctl_get_a_session(port, record, r::kSessionRecordSize,
                                                static_cast<uint8_t>(domain), static_cast<uint8_t>(phba));
    if (result != 0) {
        // The log names TOKA_get_session_params even when get_all_sessions calls this function
        // directly.
        pdebug(LOG_BACKEND, 3, "%s:ioctl_get_a_session failed with status = %d\n", "TOKA_get_session_params",
               result);
        return fail(toka::status::SessionNotRead);
    }
    return 0;
}

extern "C" {

// Returns a block of toka_dmalloc that the caller must give to toka_dfree, usually by handing it
// to a SessionRecord, or null with the status set. A failed read frees the block here.
uint8_t *TOKA_get_session_params(uint32_t handle, uint32_t port, uint32_t domain, uint32_t phba) {
    uint8_t *record = static_cast<uint8_t *>(toka_dmalloc(r::kSessionRecordSize));
    if (record == nullptr) {
        toka_set_status(toka::status::NoMemory);
        return nullptr;
    }
    if (read_session_record(handle, port, domain, phba, record) != 0) {
        toka_dfree(record);
        return nullptr;
    }
    return record;
}

// Stores the record's connection entry in the Connection node with the same firmware handle; it
// does not create one. `bytes` must hold a whole record of 1,164 bytes. A record that counts no
// connections returns 0 and leaves the node as it was, while a session without a matching
// Connection node is a failure.
uint32_t TOKA_update_connection_props(const uint8_t *bytes, toka_node *session) {
    if (bytes == nullptr || session == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:pGetASessionParams or session nodes are NULL.\n", __func__);
        return 1;
    }
    uint8_t copy[r::kSessionRecordSize];
    std::memcpy(copy, bytes, sizeof copy);
    View v(copy, sizeof copy);
    if (v.u16(r::kSrConnectionCount) == 0) return 0;
    View c = v.sub(r::kSrConnection, r::kConnectionSize);
    bool broken = false;
    if (get_first_instance(session, "Connection") == nullptr) return 1;
    toka_node *connection = connection_for(session, c.u32(r::kCpHandle), broken);
    if (broken) return 1;
    if (connection == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Invalid connection node.\n", __func__);
        return 1;
    }
    // Turns 16 address bytes into text by the type byte that goes with them; source, destination
    // and redirect address each have their own type.
    auto address = [&](size_t type, size_t at) {
        uint8_t a[16];
        c.get_bytes(at, a, sizeof a);
        char t[40] = {};
        ipaddr_to_string(a, t, c.u8(type));
        return std::string(t);
    };
    const uint32_t flags = c.u32(r::kCpFlags);
    uint32_t s = 0;
    s |= set_prop_val(connection, "iSCSIConnectionID", "%u", c.u16(r::kCpCid));
    s |= set_prop_val(connection, "Status", "%s",
                      (flags & r::kConnectionLoggedIn) ? "Logged-in" : "Connection closed");
    s |= set_prop_val(connection, "SourcePortNumber", "%u", c.u16(r::kCpSourcePort));
    s |= set_prop_val(connection, "DestinationPortNumber", "%u", c.u16(r::kCpDestinationPort));
    s |= set_prop_val(connection, "SourceIPAddress", "%s", address(r::kCpSourceType, r::kCpSource).c_str());
    s |= set_prop_val(connection, "DestinationIPAddress", "%s",
                      address(r::kCpDestinationType, r::kCpDestination).c_str());
    if (flags & r::kConnectionRedirected) {
        s |= set_prop_val(connection, "RedirectedDestinationPort", "%u", c.u16(r::kCpRedirectPort));
        s |= set_prop_val(connection, "RedirectedDestinationIPAddress", "%s",
                          address(r::kCpRedirectType, r::kCpRedirect).c_str());
    } else {
        // Written rather than skipped, so that the values of an earlier redirection do not stay in
        // the tree.
        s |= set_prop_val(connection, "RedirectedDestinationPort", "%s", "N/A");
        s |= set_prop_val(connection, "RedirectedDestinationIPAddress", "%s", "N/A");
    }
    if (s != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to set connection related properties.\n", __func__);
        return 1;
    }
    return 0;
}

// Refreshes a session and its connection from the firmware's record. group_Target removes a
// session for which this returns anything but 0, so a new failure return here also decides whether
// the session stays in the tree.
uint32_t get_session_attribs(uint32_t port, uint32_t domain, uint32_t phba, toka_node *session) {
    if (session == nullptr) return 1;
    if (OPEN_ISCSI_DRIVER_LOADED != 0) {
        std::string boot, status;
        stored_value(session, "iSCSIBoot", boot);
        stored_value(session, "SessionStatus", status);
        // With the software driver loaded, the firmware is asked only about a boot session that is
        // not open. Boot "True" with status "Closed" goes on to the record; boot "True" with
        // "Open", or boot "False", gets the two fixed values and returns 0.
        if (!(same_text(boot, "True") && !same_text(status, "Open"))) {
            set_prop_val(session, "SessionTSIH", "%s", "N/A");
            set_prop_val(session, "Persistent", "%s", "True");
            return 0;
        }
    }
    nhandle *rec = toka_nhandle_of(session);
    if (rec == nullptr) return 1;
    SessionRecord record(TOKA_get_session_params(rec->fw_handle, port, domain, phba));
    if (record.bytes == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:pGetASessionParams is NULL.\n", __func__);
        return fail(toka::status::SessionNotRead);
    }
    View v = record.view();
    // A failed connection update does not stop the session's own properties from being stored; it
    // only shows in the result.
    uint32_t s = TOKA_update_connection_props(record.bytes, session);
    s |= set_prop_val(session, "SessionTSIH", "%u", v.u16(r::kSrTsih));
    s |= set_prop_val(session, "ISIDQualifier", "%s", qualifier_text(record.isid_qualifier()).c_str());
    // Six bytes become 12 digits. Each pass writes two digits and a terminator, and the next pass
    // starts on that terminator; the 16 bytes leave room for the last one.
    char isid[16] = {};
    for (size_t i = 0; i < r::kSrIsidLength; ++i)
        std::snprintf(isid + 2 * i, 3, "%02x", v.u8(r::kSrIsid + i));
    s |= set_prop_val(session, "ISID", "%s", isid);
    s |= set_prop_val(session, "SessionStatus", "%s", status_text(v.u32(r::kSrState)));
    s |= set_prop_val(session, "SessionInitiatorName", "%s", record.text(r::kSrInitiatorName).c_str());
    if (domain == 0)
        s |= set_prop_val(session, "Persistent", "%s",
                          (v.u32(r::kSrFlags) & r::kSessionNotPersistent) ? "False" : "True");
    return s;
}

// Creates a Session node under the target and ties it to the firmware session by port and handle.
// The unnamed text parameter is ignored, so the caller stores iSCSIBoot itself. `tag` is the
// portal group tag in decimal, with null taken as 0, and null options leave the negotiated options
// unset. Returns null on failure, with no half-made node left behind.
toka_node *setup_session(toka_node *target, uint32_t port, uint32_t handle, const char *,
                         const session_login_options *options, toka_node *creator, toka_node *action,
                         char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], const char *tag) {
    toka_node *session =
        initialize_Session(target, creator, action, reinterpret_cast<action_param_block *>(params));
    if (session == nullptr) return nullptr;
    const uint32_t group_tag = static_cast<uint32_t>(std::strtoul(tag != nullptr ? tag : "0", nullptr, 10));
    // The handle record is what later refreshes and logouts address the session by. A Session node
    // without one would make TOKA_check_for_duplicate_session return 335, so the node is deleted
    // again.
    if (toka_attach_nhandle(session, port, handle, 0, group_tag) == nullptr) {
        delete_group(session);
        return nullptr;
    }
    if (options != nullptr)
        set_session_login_options(child_group(session, "SessionNegotiatedLoginOptions"), options);
    return session;
}

// The counterpart of setup_session for a connection. Its handle record gets port 0, as
// connection_for compares only the handle and the port for firmware calls comes from the session's
// record.
toka_node *setup_connection(toka_node *session, uint32_t handle, const connection_login_options *options,
                            toka_node *creator, toka_node *action,
                            char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (session == nullptr) return nullptr;
    toka_node *connection =
        initialize_Connection(session, creator, action, reinterpret_cast<action_param_block *>(params));
    if (connection == nullptr) return nullptr;
    if (toka_attach_nhandle(connection, 0, handle) == nullptr) {
        delete_group(connection);
        return nullptr;
    }
    if (options != nullptr)
        set_connection_login_options(child_group(connection, "ConnectionNegotiatedLoginOptions"), options);
    return connection;
}

// Looks for a session of the target that matches the four texts: destination address, port,
// initiator name and ISID qualifier in hex. Each Session node's record is read afresh from the
// firmware, so the comparison does not depend on stored properties. `found` is only ever set to 1,
// so the caller must clear it first. The result is 335 for a session without a handle record and 1
// for a record that cannot be read or a connection without a handle record.
uint32_t TOKA_check_for_duplicate_session(toka_node *target, uint32_t port, uint32_t domain, uint32_t phba,
                                          char texts[4][TOKA_VALUE_LEN], uint32_t *found,
                                          toka_node **session_out, toka_node **connection_out) {
    if (target == nullptr || found == nullptr) return 1;
    uint32_t result = 0;
    for_each_instance(target, "Session", [&](toka_node *session) {
        nhandle *rec = toka_nhandle_of(session);
        if (rec == nullptr) {
            result = 335;
            return false;
        }
        SessionRecord record(TOKA_get_session_params(rec->fw_handle, port, domain, phba));
        if (record.bytes == nullptr) {
            result = 1;
            return false;
        }
        bool broken = false;
        toka_node *connection = connection_for(session, record.connection().u32(r::kCpHandle), broken);
        if (broken) {
            result = 1;
            return false;
        }
        // A session whose firmware connection has no node in the tree cannot be the duplicate; the
        // walk goes on.
        if (connection == nullptr) return true;
        // All four must agree, since one target can hold several sessions that differ only in
        // portal, initiator or ISID. The qualifier is compared as a number, so "012C" and "12c"
        // both match 0x012C.
        const bool same = record.destination() == texts[0] &&
                          std::to_string(record.destination_port()) == texts[1] &&
                          record.isid_qualifier() == std::strtoul(texts[3], nullptr, 16) &&
                          same_text(record.name(r::kSrInitiatorName), texts[2]);
        if (!same) return true;
        *found = 1;
        if (session_out != nullptr) *session_out = session;
        if (connection_out != nullptr) *connection_out = connection;
        return false;
    });
    return result;
}

// Adds the firmware's active sessions to the tree, for one target or, with a null target, for the
// whole logical HBA. Sessions already present only get their negotiated options renewed. A failure
// ends the walk at once, and what earlier records added stays. Portals must be in the tree before
// this runs, because each session is matched to one.
uint32_t get_all_sessions(toka_node *lhba, uint32_t port, uint32_t domain, uint32_t phba, toka_node *target,
                          toka_node *node, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    FwBuffer list;
    uint32_t count = 0;
    if (read_active_sessions(port, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba), list, &count) !=
        0)
        return 1;
    // No list at all: the firmware has no active session, and the tree's sessions are left as they are.
    if (!list.ok()) return 0;
    View l(list.data(), list.size());
    // A list that arrived and counts nothing does clear the target's sessions, unlike the case of
    // no list above.
    if (count == 0) {
        if (target != nullptr) purge_nodes_within(target, "Session");
        return 0;
    }
    std::string target_name;
    if (target != nullptr && !read_property(target, "TargetISCSIName", target_name)) return 1;
    const SameTextAs named(target_name.c_str());
    // One buffer for every record of the list, which the channel sends in place: most records are only
    // looked at for their target's name.
    FwBuffer buffer(r::kSessionRecordSize, FwBuffer::kNotZeroed);
    if (!buffer) return fail(toka::status::SessionNotRead);
    for (uint32_t i = 0; i < count; ++i) {
        if (read_session_record(l.u32(r::kActiveHandles + 4 * i), port, domain, phba, buffer.data()) != 0)
            return 1;
        // Borrowed, since the buffer is needed for the next record; views into it must not outlive
        // this pass.
        const SessionRecord record(buffer.data(), false);
        View v = record.view();
        const uint32_t flags = v.u32(r::kSrFlags);
        // With the software driver loaded, only the firmware's boot sessions are taken over from
        // this list.
        if (OPEN_ISCSI_DRIVER_LOADED != 0 && (flags & r::kSessionBoot) == 0) continue;
        const std::string_view name = record.name(r::kSrTargetName);
        toka_node *owner = target;
        // For a single target, sessions of other targets are passed over. For the whole HBA the
        // owner is looked up by name, and a missing one is created from the record only when the
        // software driver is loaded; otherwise it is an error.
        if (owner != nullptr) {
            if (!named(name)) continue;
        } else {
            owner = find_target(lhba, std::string(name).c_str());
            if (owner == nullptr && OPEN_ISCSI_DRIVER_LOADED != 0)
                owner = TOKA_get_boot_target(lhba, nullptr, node, params, record.bytes);
            if (owner == nullptr) return fail(toka::status::SessionTargetNotFound);
        }
        toka_node *login = internal_get_node(owner, "Login", NODE_ACTION);
        // Without a connection the record has no destination, so there is neither a portal to
        // match nor anything to compare.
        if (v.u16(r::kSrConnectionCount) == 0) continue;
        // The slots follow the order TOKA_check_for_duplicate_session expects: address, port,
        // initiator name, qualifier. The same block then goes to setup_session as the action's
        // parameters.
        char texts[TOKA_PARAM_COUNT][TOKA_VALUE_LEN] = {};
        copy_value(texts[0], record.destination());
        copy_value(texts[1], std::to_string(record.destination_port()));
        copy_value(texts[2], record.name(r::kSrInitiatorName));
        copy_value(texts[3], qualifier_text(record.isid_qualifier()));
        // The portal supplies the group tag, which the session record lacks; a destination without
        // a portal node ends the refresh with 1.
        toka_node *portal = find_target_portal(owner, texts[0], texts[1]);
        std::string tag;
        if (portal == nullptr || !read_property(portal, "PortalGroupTag", tag)) return 1;
        uint32_t found = 0;
        toka_node *dup = nullptr, *dup_connection = nullptr;
        uint32_t check =
            TOKA_check_for_duplicate_session(owner, port, domain, phba, texts, &found, &dup, &dup_connection);
        if (check == 335 && OPEN_ISCSI_DRIVER_LOADED != 0) {
            delete_group(get_first_instance(owner, "Session"));
            check = 0;
        }
        if (check != 0) return 1;
        const connection_login_options copts = record.connection_options();
        if (found != 0) {
            setup_initiator_target_loginopts(dup, &copts);
            set_connection_login_options(child_group(dup_connection, "ConnectionNegotiatedLoginOptions"),
                                         &copts);
            continue;
        }
        // Only an open session passes its negotiated options on to the target as well, so a closed
        // or failed one does not overwrite them.
        if (v.u32(r::kSrState) & r::kStateOpen) setup_initiator_target_loginopts(owner, &copts);
        const char *boot = (flags & r::kSessionBoot) ? "True" : "False";
        const session_login_options sopts = record.session_options();
        toka_node *session =
            setup_session(owner, port, v.u32(r::kSrHandle), boot, &sopts, owner, login, texts, tag.c_str());
        if (session == nullptr) return 1;
        uint32_t s = set_prop_val(session, "iSCSIBoot", "%s", boot);
        if (domain == 0)
            s |= set_prop_val(session, "Persistent", "%s",
                              (flags & r::kSessionNotPersistent) ? "False" : "True");
        setup_initiator_target_loginopts(session, &copts);
        if (get_eto_prop(port, domain, phba, owner) != 0) return 1;
        toka_node *connection = setup_connection(session, record.connection().u32(r::kCpHandle), &copts,
                                                 nullptr, nullptr, nullptr);
        if (connection == nullptr) return 1;
        // These come from the texts used in the comparison above, so the node is complete before
        // its first refresh; find_session later matches on the stored address and port.
        s |= set_prop_val(session, "ISIDQualifier", "%s", texts[3]);
        s |= set_prop_val(session, "SessionInitiatorName", "%s", texts[2]);
        s |= set_prop_val(connection, "DestinationIPAddress", "%s", texts[0]);
        s |= set_prop_val(connection, "DestinationPortNumber", "%s", texts[1]);
        s |= set_prop_val(session, "SessionStatus", "%s", status_text(v.u32(r::kSrState)));
        if (s != 0) return 1;
    }
    return 0;
}

// Matches on the address and port stored in the tree, without asking the firmware, and returns the
// first session that fits. A session without a connection, or a connection lacking either
// property, met before a match ends the search with null, even if a later session would fit.
toka_node *find_session(toka_node *target, const char *address, const char *port) {
    if (target == nullptr || address == nullptr || port == nullptr) return nullptr;
    toka_node *found = nullptr;
    bool stop = false;
    for_each_instance(target, "Session", [&](toka_node *session) {
        if (get_first_instance(session, "Connection") == nullptr) {
            stop = true;
            return false;
        }
        for_each_instance(session, "Connection", [&](toka_node *c) {
            std::string ip, number;
            if (!read_property(c, "DestinationIPAddress", ip) ||
                !read_property(c, "DestinationPortNumber", number)) {
                stop = true;
                return false;
            }
            if (same_text(ip, address) && same_text(number, port)) found = session;
            return found == nullptr;
        });
        return found == nullptr && !stop;
    });
    return stop ? nullptr : found;
}

// Each call reads the handle list anew. A caller with several names keeps one SessionPersistence
// instead and shares the list and records among the questions.
uint32_t TOKA_get_tgt_persistent_val(toka_node *node, const char *name, char out[35]) {
    if (node == nullptr || name == nullptr || out == nullptr) return 1;
    return SessionPersistence(node).answer(name, out);
}

// Sets or clears the boot bit in the caller's flags and sends them for the session. With flags
// 0x101, "False" sends 0x001; with 0x001, "True" sends 0x101; another value sends the flags
// unchanged. The stored iSCSIBoot decides whether anything is sent at all, and it is not updated
// here, so the caller has to store the new value.
uint32_t TOKA_configure_boot_target(toka_node *session, uint32_t flags, const char *value, uint32_t port,
                                    uint32_t domain, uint32_t phba) {
    std::string current;
    if (session == nullptr || value == nullptr || !read_property(session, "iSCSIBoot", current)) return 1;
    if (same_text(current, value)) {
        pdebug(LOG_BACKEND, 6, "%s:Given value is already configured.\n", __func__);
        return 0;
    }
    nhandle *rec = toka_nhandle_of(session);
    if (rec == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Failed: Invalid session handle.\n", __func__);
        return 1;
    }
    toka::fw::boot_target_params request{};
    View q = request.view();
    q.put_u32(r::kBootHandle, rec->fw_handle);
    if (same_text(value, "True")) flags |= r::kSessionBoot;
    if (same_text(value, "False")) flags &= ~r::kSessionBoot;
    q.put_u32(r::kBootFlags, flags);
    return ioctl_set_boot_target_params(port, request, static_cast<uint8_t>(domain),
                                        static_cast<uint8_t>(phba)) == 0
               ? 0
               : 1;
}

// Builds a target from a session record, for a boot session whose target is not in the tree. The
// destination of the record's connection becomes a portal with group tag "0" unless the target
// already has it; get_all_sessions needs that portal right afterwards. A record without
// connections gives a target without a portal.
toka_node *TOKA_get_boot_target(toka_node *lhba, toka_node *creator, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], const uint8_t *bytes) {
    if (lhba == nullptr || bytes == nullptr) return nullptr;
    uint8_t copy[r::kSessionRecordSize];
    std::memcpy(copy, bytes, sizeof copy);
    SessionRecord record(nullptr);
    View v(copy, sizeof copy);
    char name[r::kSrNameField] = {};
    v.get_text(r::kSrTargetName, r::kSrNameField, name, sizeof name);
    toka_node *target =
        setup_target(lhba, name, creator, action, reinterpret_cast<action_param_block *>(params), 0);
    if (target == nullptr || v.u16(r::kSrConnectionCount) == 0) return target;
    View c = v.sub(r::kSrConnection, r::kConnectionSize);
    uint8_t a[16];
    c.get_bytes(r::kCpDestination, a, sizeof a);
    char ip[40] = {};
    ipaddr_to_string(a, ip, c.u8(r::kCpDestinationType));
    const std::string port = std::to_string(c.u16(r::kCpDestinationPort));
    if (find_target_portal(target, ip, port.c_str()) == nullptr &&
        setup_portal(target, ip, port.c_str(), "0", nullptr, nullptr, nullptr) == nullptr) {
        delete_group(target);
        return nullptr;
    }
    return target;
}

// Removes a session from the tree without a logout command to the firmware, then rescans the
// target's LUNs. The result tells only of the removal. A session without a connection is refused
// with 1 and stays.
TOKA_EXPORT uint32_t TOKA_cleanup_sessions(toka_node *target, toka_node *session, uint32_t, uint32_t) {
    if (target == nullptr || session == nullptr || get_first_instance(session, "Connection") == nullptr)
        return 1;
    const uint32_t result = remove_session(session);
    const toka::backend::Address a = address_of(target);
    toka::iscsi::rescan_luns(target, a.domain, a.phba_port, nullptr);
    return result;
}

}  // extern "C"

// Refreshes a target in a fixed order: new sessions are added, those that no longer answer are
// removed, and the LUNs are read last, against the sessions that remain. Failures on the way are
// not reported; the result is 0 in every case.
uint32_t group_Target(toka_node *target) {
    if (target == nullptr) return 0;
    toka_node *lhba = target->parent;
    const toka::backend::Address a = address_of(lhba, target);
    char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN] = {};
    get_all_sessions(lhba, a.qm_port_number, a.domain, a.phba_port, target, nullptr, params);
    // Removal waits until the walk has ended, so the walk does not stand on a node that is being
    // deleted.
    std::vector<toka_node *> gone;
    for_each_instance(target, "Session", [&](toka_node *session) {
        nhandle *rec = toka_nhandle_of(session);
        // A session without a handle record cannot be asked about and is kept.
        if (rec != nullptr && get_session_attribs(rec->qm_port_number, a.domain, a.phba_port, session) != 0)
            gone.push_back(session);
        return true;
    });
    for (toka_node *session : gone) remove_session(session);
    if (OPEN_ISCSI_DRIVER_LOADED != 0)
        TOKA_op_get_all_luns(nullptr, target, 0);
    else
        toka::iscsi::rescan_luns(target, a.domain, a.phba_port, nullptr);
    return 0;
}

// Unlike group_Target, a failed refresh leaves the session in the tree and is reported as 1. A
// session without a handle record skips the firmware read.
uint32_t group_Session(toka_node *session) {
    if (session == nullptr) return 1;
    nhandle *rec = toka_nhandle_of(session);
    const toka::backend::Address a = address_of(session);
    if (rec != nullptr && get_session_attribs(rec->qm_port_number, a.domain, a.phba_port, session) != 0)
        return 1;
    if (OPEN_ISCSI_DRIVER_LOADED != 0) TOKA_op_refresh_session_attribs(session);
    return 0;
}

// Takes the alias from the statistics of the target's first session and stores it on the target.
// Without a session the alias is stored empty, which clears one left by an earlier session.
uint32_t handle_TargetAlias(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (property == nullptr || buffer == nullptr) return 1;
    toka_node *target = property->parent;
    toka_node *session = get_first_instance(target, "Session");
    bool ok = true;
    std::string alias;
    if (session != nullptr) {
        toka_node *stats = child_group(session, "iSCSISessionStatistics");
        if (stats == nullptr) return 1;
        ok = read_property(stats, "SessionTargetAlias", alias);
    }
    // The store stands before `&& ok` so that it runs even when the read failed; the other order
    // would leave the old alias in place.
    ok = store_text(target, "TargetAlias", alias) && ok;
    if (!ok) return 1;
    copy_stored(property, buffer);
    return 0;
}

// Logs out the session whose instance number is in slot 0, or the first one when the slot is
// empty. An open boot session is refused with its own status. Everything the later steps need is
// read before the logout, and the tree changes only after the firmware has accepted it; with the
// software driver loaded, a session that is not a boot session is handled by that stack alone.
uint32_t do_Logout(toka_node *target, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (target == nullptr || action == nullptr || params == nullptr) return 1;
    const toka::backend::Address a = address_of(action);
    if (params[0][0] == '\0') {
        toka_node *first = get_first_instance(target, "Session");
        if (first == nullptr) return fail(toka::status::NoSessionsToLogout);
        // The number chosen is written back to slot 0, so the lookup below serves both cases and
        // the caller can see which session was taken.
        std::snprintf(params[0], TOKA_VALUE_LEN, "%d", toka::backend::instance_number(first));
    }
    toka_node *session = numbered_instance(target, "Session", params[0]);
    if (session == nullptr) return fail(toka::status::InvalidInstance);
    if (adapter_of(target) == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get %s node\n", __func__, "Quilmar");
        return 1;
    }
    const uint32_t generation = generation_of(target);
    // A generation of 1 is treated as a failed lookup, not as an adapter type.
    if (generation == 1) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get qm_type\n", __func__);
        return 1;
    }
    std::string boot, status;
    if (!read_property(session, "iSCSIBoot", boot) || !read_property(session, "SessionStatus", status))
        return 1;
    if (OPEN_ISCSI_DRIVER_LOADED != 0) {
        pdebug(LOG_BACKEND, 6, "%s:iscsi_boot_status = %s\n", __func__, boot.c_str());
        if (same_text(boot, "True") && same_text(status, "Open"))
            return fail(toka::status::ActiveBootSession);
        if (TOKA_op_iscsi_logout(nullptr, session) != 0 || TOKA_op_get_all_luns(nullptr, target, 0) != 0)
            return 1;
        // The software stack's logout is all an ordinary session needs. A boot session that is not
        // open goes on, since the firmware still has its own session and boot mark to remove.
        if (!same_text(boot, "True")) return delete_group(session);
    }
    nhandle *rec = toka_nhandle_of(session);
    if (rec == nullptr) return 1;
    const uint32_t port = rec->qm_port_number;
    if (same_text(boot, "True")) {
        if (same_text(status, "Open")) {
            pdebug(LOG_BACKEND, 5, "%s:Boot Target is configured.\n", __func__);
            return fail(toka::status::ActiveBootSession);
        }
        // The boot mark goes before the logout, and on Ferrox the flash entry with it. If either
        // stays, no logout is sent and the session remains in the tree.
        if (unmark_boot_session(session, port, a.domain, a.phba_port,
                                generation == toka::pci::kQmTypeFerrox) != Unmark::Done)
            return 1;
    }
    // Read now because remove_session deletes the nodes that hold these values, and
    // delete_persistent needs them afterwards. A missing value stops here, before the logout is
    // sent.
    std::string name, persistent, ip, dport, qualifier, initiator;
    toka_node *connection = get_first_instance(session, "Connection");
    if (!read_property(target, "TargetISCSIName", name) ||
        !read_property(session, "Persistent", persistent) || connection == nullptr ||
        toka_nhandle_of(connection) == nullptr || !read_property(connection, "DestinationIPAddress", ip) ||
        !read_property(connection, "DestinationPortNumber", dport) ||
        !read_property(session, "ISIDQualifier", qualifier) ||
        !read_property(session, "SessionInitiatorName", initiator))
        return 1;
    // A device that could not be prepared is only logged; it does not hold up the logout.
    for_each_instance(target, "LUN", [&](toka_node *lun) {
        std::string vendor, model;
        if (read_property(lun, "DeviceVendorName", vendor) &&
            read_property(lun, "DeviceModelNumber", model) && os_prepare_device_for_removal() != 0)
            pdebug(LOG_BACKEND, 3, "%s: could not safely remove device for vendor:%s model:%s\n", "do_Logout",
                   vendor.c_str(), model.c_str());
        return true;
    });
    uint32_t result = 1;
    // A logout that went through on a later attempt does not report the failures before it.
    const SavedStatus before;
    // At most three attempts, each with a freshly built request, ending at the first success. If
    // all fail, the last result is returned, its status stands, and the tree is left as it was.
    for (int attempt = 0; attempt < kLogoutAttempts && result != 0; ++attempt) {
        toka::fw::session_handle request{};
        request.view().put_u32(r::kLogoutHandle, rec->fw_handle);
        result = ioctl_logout_target(port, request, a.domain, a.phba_port);
    }
    if (result != 0) return result;
    before.restore();
    // `rec` belongs to the session, so it must not be used from here on; that is why the port was
    // copied earlier. The session goes before the rescan, so the LUNs are read without it.
    result = remove_session(session);
    rescan_luns(target, a.domain, a.phba_port, &toka::status::LogoutLunsIncomplete);
    // A persistent session also needs its saved entry deleted, found by target name, address,
    // port, qualifier and initiator; the qualifier text "012c" becomes 300. A failure here gives 1
    // although the session is already logged out and gone from the tree.
    if (result == 0 && same_text(persistent, "True") &&
        delete_persistent(port, a.domain, a.phba_port, target, name.c_str(), ip.c_str(), dport.c_str(),
                          static_cast<uint32_t>(std::strtoul(qualifier.c_str(), nullptr, 16)),
                          initiator.c_str(), 0) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:delete_persistent failed\n", __func__);
        return 1;
    }
    return result;
}

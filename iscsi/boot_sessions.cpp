// A Session's iSCSIBoot: the firmware's boot flag, the Ferrox boot-target entry that goes with it, and
// the moves of a boot session between the firmware and the host's software iSCSI stack.
#include <cstdio>
#include <cstdlib>
#include <string>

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
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "iscsi/flash_region.h"
#include "iscsi/handlers.h"
#include "iscsi/luns.h"
#include "iscsi/session_boot.h"
#include "iscsi/session_records.h"
#include "iscsi/sessions.h"
#include "iscsi/targets.h"
#include "iscsi/tree_access.h"

using namespace toka::backend;

namespace toka::iscsi {

namespace {

using toka::codec::View;
namespace r = toka::iscsi::records;

// How often TOKA_remove_boot_session asks the firmware to log a session out before it gives up and
// reports the session as still held.
constexpr int kLogoutAttempts = 3;

// A session record the caller owns.
struct Record {
    // Null when the firmware call gave no record; callers test it before they build a view on it.
    uint8_t *bytes;
    explicit Record(uint8_t *b) : bytes(b) {}
    ~Record() {
        if (bytes != nullptr) toka_dfree(bytes);
    }
    // A copy would hold the same pointer, and the second destructor would free the record again.
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
};

// View takes a mutable pointer, hence the const_cast; the callers here only read through it. The
// view points into the record and must not outlive it.
View view_of(const uint8_t *record) {
    return View(const_cast<uint8_t *>(record), r::kSessionRecordSize);
}

// Looks the session up again instead of taking a pointer, because TOKA_refresh_boot_session may
// have deleted the session its caller held. A target left without sessions is passed over.
void store_first_session_boot(toka_node *target, const char *value) {
    toka_node *first = get_first_instance(target, "Session");
    if (first != nullptr) set_prop_val(first, "iSCSIBoot", "%s", value);
}

}  // namespace

bool on_ferrox(toka_node *node) {
    return generation_of(node) == toka::pci::kQmTypeFerrox;
}

// Passes the call's result on unchanged and adds the status, so a caller that sees nonzero has
// only to return.
uint32_t add_boot_entry(uint32_t port, uint32_t domain, uint32_t phba, toka_node *session) {
    const uint32_t result = TOKA_add_boottarget_tlv(port, domain, phba, session);
    if (result != 0) toka_set_status(toka::status::BootEntryNotAdded);
    return result;
}

// Reads the session's record from the firmware, clears the boot flag, then on Ferrox deletes the
// boot-target entry described by that same record. The result tells how far it came: NoRecord
// means nothing was changed, FlagKept that the flag call failed and the entry was not tried,
// EntryKept that the flag is already False while the entry remains. Only EntryKept sets a status
// here.
Unmark unmark_boot_session(toka_node *session, uint32_t port, uint32_t domain, uint32_t phba, bool ferrox) {
    const nhandle *rec = toka_nhandle_of(session);
    if (rec == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Failed: Invalid session handle.\n", __func__);
        return Unmark::NoRecord;
    }
    Record record(TOKA_get_session_params(rec->fw_handle, port, domain, phba));
    if (record.bytes == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:pGetASessionParams is NULL.\n", __func__);
        return Unmark::NoRecord;
    }
    if (TOKA_configure_boot_target(session, view_of(record.bytes).u32(r::kSrFlags), "False", port, domain,
                                   phba) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to set iSCSIBoot property to False.\n", __func__);
        return Unmark::FlagKept;
    }
    if (ferrox && TOKA_delete_boottarget_tlv(port, domain, phba, record.bytes) != 0) {
        toka_set_status(toka::status::BootEntryNotDeleted);
        return Unmark::EntryKept;
    }
    return Unmark::Done;
}

// Hands out a reference to one table for the whole process, built on the first call. Whoever
// replaces a member changes what TOKA_remove_boot_session and TOKA_refresh_boot_session call from
// then on, so they fetch it at each use.
SoftwareStackCalls &software_stack_calls() {
    static SoftwareStackCalls calls{TOKA_get_iscsi_iface, TOKA_op_iscsi_check_session, TOKA_op_iscsi_logout,
                                    TOKA_add_open_iscsi_target};
    return calls;
}

}  // namespace toka::iscsi

using namespace toka::iscsi;
namespace r = toka::iscsi::records;

extern "C" {

// Takes a session out of the firmware and out of the tree, and out of the persistent targets if it
// was stored there. Whatever the later steps need is gathered first, so a missing node, handle or
// property returns 1 before anything has changed. Once the firmware logout succeeds the session
// node is deleted: the caller must not use session, or nodes beneath it, after that.
uint32_t TOKA_remove_boot_session(uint32_t port, uint32_t domain, uint32_t phba, toka_node *target,
                                  toka_node *session, const uint8_t *record) {
    if (target == nullptr || session == nullptr || record == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: NULL nodes found\n", __func__);
        return 1;
    }
    toka_node *lhba = target->parent;
    if (lhba == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: lhba is NULL\n", __func__);
        return 1;
    }
    const nhandle *session_handle = toka_nhandle_of(session);
    if (session_handle == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: pSession_Handle is NULL\n", __func__);
        return 1;
    }
    toka_node *connection = get_first_instance(session, "Connection");
    if (connection == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: connection is NULL\n", __func__);
        return 1;
    }
    if (toka_nhandle_of(connection) == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: pConnection_Handle is NULL\n", __func__);
        return 1;
    }
    // Both are copied now because Persistent belongs to the session, which is deleted before the
    // value is tested.
    std::string name, persistent;
    if (!read_property(target, "TargetISCSIName", name) ||
        !read_property(session, "Persistent", persistent)) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get TargetName and Persistent properties\n", __func__);
        return 1;
    }
    toka::codec::View v(const_cast<uint8_t *>(record), r::kSessionRecordSize);
    char initiator[r::kSrNameField] = {};
    v.get_text(r::kSrInitiatorName, r::kSrNameField, initiator, sizeof initiator);
    char qualifier[8];
    // The last two ISID bytes become four hex digits, turned back into a number for
    // delete_persistent: bytes 0x01 and 0x2a give "012a", which strtoul reads in base 16 as 298.
    std::snprintf(qualifier, sizeof qualifier, "%02x%02x", v.u8(r::kSrIsid + 4), v.u8(r::kSrIsid + 5));
    toka::codec::View c = v.sub(r::kSrConnection, r::kConnectionSize);
    uint8_t bytes[16];
    c.get_bytes(r::kCpDestination, bytes, sizeof bytes);
    // Eight groups of four hex digits with seven colons make 39 characters, so 40 bytes hold a
    // full IPv6 text and its terminator.
    char address[40] = {};
    ipaddr_to_string(bytes, address, c.u8(r::kCpDestinationType));
    const std::string port_text = std::to_string(c.u16(r::kCpDestinationPort));

    SoftwareStackCalls &stack = software_stack_calls();
    char iface[TOKA_VALUE_LEN] = {}, iface_address[TOKA_VALUE_LEN] = {};
    if (stack.get_iface(lhba, iface, iface_address, std::string(address).size() <= 15 ? 1 : 16) != 0)
        return 1;
    // Logs out of the software stack only if the check returns 0 for this address, name, port and
    // interface. A failed logout is merely logged; the firmware logout below decides the outcome.
    if (stack.check_session(address, name.c_str(), port_text.c_str(), iface) == 0 &&
        stack.logout(nullptr, session) != 0)
        pdebug(LOG_BACKEND, 3, "%s: the software stack's logout failed\n", __func__);

    // Starting at 1 makes the loop run at least once; it ends at the first 0 or after
    // kLogoutAttempts tries. The request is built anew each time, so nothing a failed call left in
    // it reaches the next.
    uint32_t result = 1;
    for (int attempt = 0; attempt < kLogoutAttempts && result != 0; ++attempt) {
        toka::fw::session_handle request{};
        request.view().put_u32(toka::iscsi::records::kLogoutHandle, session_handle->fw_handle);
        result = ioctl_logout_target(port, request, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba));
    }
    // A session the firmware still holds is no removed boot session.
    if (result != 0) return 1;
    // From here on session is gone. The rescan therefore works on the target, and
    // delete_persistent gets its key from the texts copied above.
    const uint32_t deleted = delete_group(session);
    rescan_luns(target, domain, phba, nullptr);
    if (deleted == 0 && same_text(persistent, "True") &&
        delete_persistent(port, domain, phba, target, name.c_str(), address, port_text.c_str(),
                          static_cast<uint32_t>(std::strtoul(qualifier, nullptr, 16)), initiator, 0) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:delete_persistent failed\n", __func__);
        return 1;
    }
    return 0;
}

// Moves a session in the direction value names. With "False" the session leaves the firmware
// through TOKA_remove_boot_session and, if it was open, is logged in again through the software
// stack. With another value it is first logged out by the target's own Logout action and then
// logged in with the new boot value. Only the "False" way uses record, so the other may pass null.
// Results of do_Logout and do_Login are passed on as they are; other failures give 1.
uint32_t TOKA_refresh_boot_session(uint32_t port, uint32_t domain, uint32_t phba, toka_node *target,
                                   toka_node *session, const uint8_t *record, const char *value) {
    if (target == nullptr || session == nullptr || value == nullptr) return 1;
    toka_node *lhba = target->parent;
    if (lhba == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: lhba is NULL\n", __func__);
        return 1;
    }
    toka_node *connection = get_first_instance(session, "Connection");
    if (connection == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get connection node\n", __func__);
        return 1;
    }
    std::string name, initiator, status, dport, address;
    if (!read_property(target, "TargetISCSIName", name)) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get TargetName.\n", __func__);
        return 1;
    }
    // These are copies, not pointers into the tree: the "False" way deletes the session and its
    // connection before the login needs the texts.
    if (!stored_value(session, "SessionInitiatorName", initiator) ||
        !stored_value(session, "SessionStatus", status) ||
        !stored_value(connection, "DestinationPortNumber", dport) ||
        !stored_value(connection, "DestinationIPAddress", address))
        return 1;
    if (!same_text(value, "False")) {
        toka_node *logout = internal_get_node(target, "Logout", NODE_ACTION);
        if (logout == nullptr) {
            pdebug(LOG_BACKEND, 3, "%s: Failed to get logout_action\n", __func__);
            return 1;
        }
        char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN] = {};
        // The Logout action finds its session by instance number, as text in the first parameter.
        std::snprintf(params[0], TOKA_VALUE_LEN, "%d", toka::backend::instance_number(session));
        const uint32_t result = do_Logout(target, logout, params);
        if (result != 0) {
            pdebug(LOG_BACKEND, 3, "%s: Logout Failed\n", __func__);
            return result;
        }
    } else {
        if (TOKA_remove_boot_session(port, domain, phba, target, session, record) != 0) {
            pdebug(LOG_BACKEND, 3, "%s: Failed to remove the boot session from firmware\n", __func__);
            return 1;
        }
        // Judged by the status read before the removal. A session that was not open has nothing to
        // restore, so its removal completes the job.
        if (!same_text(status, "Open")) return 0;
    }
    // The software stack must know the target before the Login action below can use it.
    const int32_t added =
        software_stack_calls().add_target(name.c_str(), address.c_str(), dport.c_str(), "", target);
    if (added != 0) {
        pdebug(LOG_BACKEND, 3, "%s: TOKA_add_open_iscsi_target failed with status = %d\n", __func__, added);
        return 1;
    }
    toka_node *login = internal_get_node(target, "Login", NODE_ACTION);
    if (login == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get login_action\n", __func__);
        return 1;
    }
    // Zeroed first, so the parameters not filled below reach the Login action as empty texts.
    char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN] = {};
    copy_value(params[0], address);
    copy_value(params[1], dport);
    copy_value(params[2], initiator);
    copy_value(params[4], value);
    const uint32_t result = do_Login(target, login, params);
    pdebug(LOG_BACKEND, 6, result != 0 ? "%s: Login Failed\n" : "%s: Returning Success\n", __func__);
    return result;
}

}  // extern "C"

// Gets or sets a session's iSCSIBoot. A get reads the flag from the firmware's record and caches
// it. A set changes the flag, then the boot-target entry on Ferrox, and with the software stack
// loaded also moves the session by TOKA_refresh_boot_session.
uint32_t handle_boot_session(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (property == nullptr || buffer == nullptr) return 1;
    // Only a set to the value already shown is spared: a get always asks the firmware, whose flag a boot
    // utility may have changed since.
    if (op == TOKA_OP_SET && same_text(buffer, prop_of(property)->value.c_str())) return 0;
    toka_node *session = property->parent;
    if (session == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get session node\n", __func__);
        return 1;
    }
    toka_node *target = session->parent;
    if (target == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get target node\n", __func__);
        return 1;
    }
    if (adapter_of(session) == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get %s node\n", __func__, "Quilmar");
        return 1;
    }
    const uint32_t generation = generation_of(session);
    // Here 1 is the answer for a generation that could not be determined, not a real one.
    if (generation == 1) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get qm_type\n", __func__);
        return 1;
    }
    const Address a = address_of(session);
    const std::string value = buffer;
    // This comes before the handle lookup, so a session without a firmware handle can still be
    // marked. The boot value travels as a login parameter, and the flag and entry calls further
    // down are not reached.
    if (op == TOKA_OP_SET && OPEN_ISCSI_DRIVER_LOADED != 0 && same_text(value, "True")) {
        const uint32_t result = TOKA_refresh_boot_session(a.qm_port_number, a.domain, a.phba_port, target,
                                                          session, nullptr, "True");
        if (result != 0) {
            pdebug(LOG_BACKEND, 3, "%s: TOKA_refresh_boot_session failed.\n", __func__);
            return result;
        }
        store_first_session_boot(target, "True");
        return 0;
    }
    const nhandle *rec = toka_nhandle_of(session);
    if (rec == nullptr) {
        // With the software stack loaded, a session without a firmware handle reads as not
        // booting. Without the stack, or on a set, the missing handle is an error.
        if (op == TOKA_OP_GET && OPEN_ISCSI_DRIVER_LOADED != 0) {
            set_prop_val(session, "iSCSIBoot", "%s", "False");
            copy_stored(property, buffer);
            return 0;
        }
        pdebug(LOG_BACKEND, 3, "%s:Failed: Invalid session handle.\n", __func__);
        return 1;
    }
    Record record(TOKA_get_session_params(rec->fw_handle, a.qm_port_number, a.domain, a.phba_port));
    if (record.bytes == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:pGetASessionParams is NULL.\n", __func__);
        return 1;
    }
    const uint32_t flags = view_of(record.bytes).u32(r::kSrFlags);
    if (op == TOKA_OP_GET) {
        set_prop_val(session, "iSCSIBoot", "%s", (flags & r::kSessionBoot) ? "True" : "False");
        copy_stored(property, buffer);
        return 0;
    }
    // The flags just read go along with the new value, so this call needs the record fetched
    // first.
    if (TOKA_configure_boot_target(session, flags, value.c_str(), a.qm_port_number, a.domain, a.phba_port) !=
        0)
        return fail(toka::status::BootTargetNotSet);
    const bool mark = same_text(value, "True");
    if (generation == toka::pci::kQmTypeFerrox) {
        // add_boot_entry has already set its status, hence the plain 1; the delete below needs
        // fail() to set one.
        if (mark && add_boot_entry(a.qm_port_number, a.domain, a.phba_port, session) != 0) return 1;
        if (!mark && TOKA_delete_boottarget_tlv(a.qm_port_number, a.domain, a.phba_port, record.bytes) != 0)
            return fail(toka::status::BootEntryNotDeleted);
    }
    if (!mark && OPEN_ISCSI_DRIVER_LOADED != 0) {
        // The record is still owned here, so its bytes stay valid throughout the call. Afterwards
        // session, and property with it, may be deleted; only target is used from then on.
        const uint32_t result = TOKA_refresh_boot_session(a.qm_port_number, a.domain, a.phba_port, target,
                                                          session, record.bytes, "False");
        if (result != 0) {
            pdebug(LOG_BACKEND, 3, "%s: TOKA_refresh_boot_session failed.\n", __func__);
            return result;
        }
        store_first_session_boot(target, "False");
    }
    return 0;
}

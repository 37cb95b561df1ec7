/*
 * Keeps the firmware's persistent login entries in step with the targets and portals of the tree.
 * A new portal gets an entry first and then a session refresh, so that the tree shows what the
 * login opened. Before a deletion, live sessions are checked for and the per-session entries are
 * removed, using the ISIDs held in the saved records. After a change of login settings, dead
 * sessions are unmarked, deleted and registered again, and the tree is then read afresh. Failures
 * come back as a nonzero result, with the status held by the engine.
 */
#include "iscsi/target_logins.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend/addressing.h"
#include "backend/host_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "iscsi/file_store.h"
#include "iscsi/login.h"
#include "iscsi/login_option_store.h"
#include "iscsi/session_boot.h"
#include "iscsi/sessions.h"
#include "iscsi/targets.h"
#include "iscsi/tree_access.h"

using namespace toka::backend;

namespace toka::iscsi {

namespace {

// These two texts alone count as dead; a session in another state, even one in transition, is left
// as it is.
bool dead(const std::string &status) {
    return same_text(status, "Closed") || same_text(status, "Login failed");
}

}  // namespace

uint32_t persist_new_portal(toka_node *target, const char *address, const char *port, bool boot,
                            const char *initiator, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    std::string name;
    if (!read_property(target, "TargetISCSIName", name)) return 1;
    // The qualifier is derived from the target and initiator names and cut to 16 bits.
    const uint16_t qualifier = static_cast<uint16_t>(generate_isid_qualifier(name.c_str(), initiator));
    if (make_session_persistent(target, address, port, qualifier, nullptr, boot ? "True" : "False", initiator,
                                0) != 0)
        return 1;
    // The caller may have passed address and port as pointers into params, so neither may be used
    // after this clearing.
    std::memset(params, 0, sizeof(action_param_block));
    const Address a = address_of(target);
    // The sessions the new login opened belong in the tree before the action may report success.
    const Step refresh;
    if (get_all_sessions(target->parent, a.qm_port_number, a.domain, a.phba_port, target, nullptr, params) !=
        0)
        return refresh.failed(toka::status::SessionNotRead);
    // Only the first session is considered for the boot entry. A boot portal whose login has
    // opened no session yet gets none here, and the action still succeeds.
    toka_node *session = get_first_instance(target, "Session");
    if (boot && session != nullptr && on_ferrox(target) &&
        add_boot_entry(a.qm_port_number, a.domain, a.phba_port, session) != 0)
        return 1;
    return 0;
}

uint32_t refuse_with_live_session(toka_node *target, const char *name, toka_node *portal) {
    uint32_t active = 0;
    // The last argument is 1 when the check concerns one portal and 0 for the whole target.
    if (TOKA_check_session_status(target, name, 0, &active, target, portal, portal != nullptr ? 1 : 0) != 0)
        return 1;
    if (active == 0) return 0;
    return fail(toka::status::LiveSession);
}

void forget_persistent_sessions(toka_node *target, const char *name, const char *ip, const char *port) {
    // This must run before the portal's records are removed from the file, since they are the only
    // source of the ISIDs used here. Without a key or a readable file it returns quietly.
    RecordKey key;
    std::string text;
    if (!record_key(target->parent, key) ||
        files::read_file(files::format(files::File::Targets).path, text) != 0)
        return;
    const std::vector<std::string> k = files::key_texts(key, {name, ip, port});
    const Address a = address_of(target);
    for (std::string_view line : files::lines_of(text)) {
        if (!files::line_matches(line, k, true)) continue;
        const files::Fields f = files::split(line);
        // Field 6 is the ISID and field 7 the initiator name; a full record has 22 fields. The
        // record written when a portal is added has an empty ISID and names no session, so it is
        // skipped.
        if (f.size() < 22 || f[6].empty()) continue;
        // The file holds the ISID in decimal, unlike the tree's ISIDQualifier, which is read as
        // hexadecimal. The result is not looked at, so one failed removal does not stop the rest.
        delete_persistent(a.qm_port_number, a.domain, a.phba_port, target, name, ip, port,
                          static_cast<uint32_t>(std::strtoul(f[6].c_str(), nullptr, 10)), f[7].c_str(), 1);
    }
}

}  // namespace toka::iscsi

namespace toka::iscsi {

uint32_t reapply_session_authentication(toka_node *target) {
    const Step step;
    toka_node *lhba = target != nullptr ? target->parent : nullptr;
    if (lhba == nullptr || adapter_of(target) == nullptr) return step.failed(toka::status::SessionNotRead);
    if (generation_of(target) == 1) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get qm_type\n", __func__);
        return step.failed(toka::status::SessionNotRead);
    }
    if (get_first_instance(target, "Session") == nullptr) return 0;
    std::string name, eto;
    uint32_t timeout = 0;
    // Set once the name and timeout have been read, so this happens at the first dead session and
    // not at all when every session is live.
    bool named = false;
    const Address a = address_of(target);
    const bool ferrox = on_ferrox(target);
    bool failed = false, recreated = false;
    toka::backend::for_each_instance(target, "Session", [&](toka_node *session) {
        std::string status, boot;
        // A session whose state cannot be read may be a dead one that would keep logging in with the
        // settings just replaced.
        if (!read_property(session, "SessionStatus", status)) {
            failed = true;
            return false;
        }
        if (!dead(status)) return true;
        // The target's name and extended timeout go into every entry made again.
        if (!named &&
            (!read_property(target, "TargetISCSIName", name) || !read_property(target, "ETO", eto))) {
            failed = true;
            return false;
        }
        if (!named && !read_number(eto.c_str(), &timeout)) {
            toka_set_status(toka::status::InvalidValue);
            failed = true;
            return false;
        }
        named = true;
        // With the software stack loaded, only boot sessions are made again; one whose boot flag
        // cannot be read is passed over.
        if (OPEN_ISCSI_DRIVER_LOADED != 0 &&
            (!read_property(session, "iSCSIBoot", boot) || !same_text(boot, "True")))
            return true;
        auto give_up = [&] {
            failed = true;
            return false;
        };
        // These texts are copied out now because the session group is deleted before the new entry
        // is made from them.
        toka_node *c = get_first_instance(session, "Connection");
        std::string qualifier, initiator, port, ip;
        if (c == nullptr || !stored_value(session, "ISIDQualifier", qualifier) ||
            !stored_value(session, "SessionInitiatorName", initiator) ||
            !stored_value(c, "DestinationPortNumber", port) || !stored_value(c, "DestinationIPAddress", ip))
            return give_up();
        if (!read_property(session, "iSCSIBoot", boot)) return give_up();
        if (same_text(boot, "True") &&
            unmark_boot_session(session, a.qm_port_number, a.domain, a.phba_port, ferrox) != Unmark::Done)
            return give_up();
        // The tree's text is hexadecimal: "1A" gives 26.
        const uint16_t q = static_cast<uint16_t>(std::strtoul(qualifier.c_str(), nullptr, 16));
        // The old entry goes first, because the new one is registered with the same qualifier,
        // portal and initiator.
        if (delete_persistent(a.qm_port_number, a.domain, a.phba_port, target, name.c_str(), ip.c_str(),
                              port.c_str(), q, initiator.c_str(), 0) != 0)
            return give_up();
        delete_group(session);
        if (make_session_persistent(target, ip.c_str(), port.c_str(), q, nullptr,
                                    boot.empty() ? "False" : boot.c_str(), initiator.c_str(), timeout) != 0) {
            failed = true;
            return false;
        }
        recreated = true;
        return true;
    });
    if (failed) return step.failed(toka::status::SessionNotRead);
    // With no entry made again, the tree is still current and the firmware need not be asked for
    // its sessions.
    if (!recreated) return 0;
    char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN] = {};
    if (get_all_sessions(lhba, a.qm_port_number, a.domain, a.phba_port, target, nullptr, params) != 0)
        return step.failed(toka::status::SessionNotRead);
    if (!ferrox) return 0;
    // Entries were made again just above, so finding no session after the refresh counts as a
    // failure here, unlike at the start.
    if (get_first_instance(target, "Session") == nullptr) {
        pdebug(LOG_BACKEND, 6, "%s:There are no session to update the authentication details.\n", __func__);
        return step.failed(toka::status::SessionNotRead);
    }
    // The re-created boot sessions get their flash entries back, whether or not they came up again: an
    // entry left out would leave the adapter without its boot target.
    toka::backend::for_each_instance(target, "Session", [&](toka_node *session) {
        std::string boot;
        if (!read_property(session, "iSCSIBoot", boot)) {
            failed = true;
            return false;
        }
        if (!same_text(boot, "True")) return true;
        // The first entry that cannot be added ends the walk and fails the whole call.
        failed = add_boot_entry(a.qm_port_number, a.domain, a.phba_port, session) != 0;
        return !failed;
    });
    return failed ? step.failed(toka::status::SessionNotRead) : 0;
}

}  // namespace toka::iscsi

// Differs from the function it wraps in one case: a target without sessions gives 1 here, where
// the inner function returns 0. A null target is passed on and fails there.
extern "C" uint32_t TOKA_update_session_authentication(toka_node *target) {
    if (target != nullptr && get_first_instance(target, "Session") == nullptr) {
        pdebug(LOG_BACKEND, 6, "%s:There are no session to update the authentication details.\n", __func__);
        return 1;
    }
    return toka::iscsi::reapply_session_authentication(target);
}

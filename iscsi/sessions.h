// The session services the targets, the login and the start-up share: bringing the tree's sessions in
// line with the firmware's, finding a target's session to a portal, and the persistence the adapter
// reports for a target.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "backend/toolkit.h"
#include "engine/node.h"
#include "toka/iscsi.h"
#include "toka/login_options.h"
#include "toka/toka.h"

extern "C" {

// Brings the Session groups in line with the firmware's active sessions, for one Target or (target
// NULL) every Target of the logical HBA: 0 or a status.
uint32_t get_all_sessions(toka_node *lhba, uint32_t port, uint32_t domain, uint32_t phba, toka_node *target,
                          toka_node *node, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// The first Session of the Target with a Connection to the address and port (without regard to case);
// NULL when none.
toka_node *find_session(toka_node *target, const char *address, const char *port);
// The Persistent text ("True"/"False") of the first active firmware session of the target name; the text
// is left alone when none matches. 0, or 1 on failure.
uint32_t TOKA_get_tgt_persistent_val(toka_node *node, const char *name, char out[35]);

// One session record of the firmware (toka_dmalloc'd, the caller frees it), or NULL with status 85.
uint8_t *TOKA_get_session_params(uint32_t handle, uint32_t port, uint32_t domain, uint32_t phba);
// Refreshes one Session and its Connection from the firmware: 0, or non-zero.
uint32_t get_session_attribs(uint32_t port, uint32_t domain, uint32_t phba, toka_node *session);
// Refreshes the Session's iSCSISessionStatistics from the firmware's session attributes: 0, or non-zero.
uint32_t get_ssnAttr_Params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *session);
// Publishes the record's connection entry into the Session's matching Connection: 0 or 1.
uint32_t TOKA_update_connection_props(const uint8_t *record, toka_node *session);
// Whether a Session of the Target is the firmware session of the destination address, port, initiator
// name and qualifier (hexadecimal) in texts: 0 (found set), 1 on a failed read, 335 for a Session
// without its record.
uint32_t TOKA_check_for_duplicate_session(toka_node *target, uint32_t port, uint32_t domain, uint32_t phba,
                                          char texts[4][TOKA_VALUE_LEN], uint32_t *found, toka_node **session,
                                          toka_node **connection);
// A new Session with its record {port, handle, 0, portal group tag} and negotiated options, or NULL.
toka_node *setup_session(toka_node *target, uint32_t port, uint32_t handle, const char *boot,
                         const session_login_options *options, toka_node *creator, toka_node *action,
                         char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], const char *tag);
// The Session's Connection with its record {0, handle, 0, 0} and negotiated options, or NULL.
toka_node *setup_connection(toka_node *session, uint32_t handle, const connection_login_options *options,
                            toka_node *creator, toka_node *action,
                            char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// Sets or clears a session's boot flag in the firmware: 0 or 1.
uint32_t TOKA_configure_boot_target(toka_node *session, uint32_t flags, const char *value, uint32_t port,
                                    uint32_t domain, uint32_t phba);
// A Target made from a firmware session record, with the portal of its connection; NULL on failure.
toka_node *TOKA_get_boot_target(toka_node *lhba, toka_node *creator, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], const uint8_t *record);

}  // extern "C"

namespace toka::iscsi {
// The firmware's list of active session handles, read in its two steps: 0 with the list and its count of
// handles, or 1 with status 31 (the size), 16, or 84 (the read, or a count the list cannot hold). A size
// of 0 is the firmware's answer when no session is active: 0 with no list and a count of 0, status 31 left
// as the one word of it.
uint32_t read_active_sessions(uint32_t port, uint8_t domain, uint8_t phba, backend::FwBuffer &list,
                              uint32_t *count);
// Reads the firmware's session record of the handle into `record`, kSessionRecordSize bytes that the
// read zeroes first: 0, or 1 with status 85. A payload buffer of the channel is read in place.
uint32_t read_session_record(uint32_t handle, uint32_t port, uint32_t domain, uint32_t phba, uint8_t *record);

// The persistence of many targets' sessions on one logical HBA, for a pass over the adapter's target
// list: the session list is read once, and each session record at most once, in list order and only as
// far as a name asks for. Every answer is the one TOKA_get_tgt_persistent_val gives while the sessions
// stay as they are; what failed (the list, a record) is tried again by the next question.
class SessionPersistence {
  public:
    explicit SessionPersistence(toka_node *node);
    // As TOKA_get_tgt_persistent_val for this node.
    uint32_t answer(const char *name, char out[35]);

  private:
    bool list();

    toka_node *node_;
    backend::FwBuffer list_;
    uint32_t count_ = 0;
    // The target name and whether the firmware keeps the session persistent, of each record read so far.
    std::vector<std::pair<std::string, bool>> read_;
};
}  // namespace toka::iscsi

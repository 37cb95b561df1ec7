// What the target and portal actions ask of the login: the persistent login entry of a new portal with
// the sessions it opens, and the session check before a deletion.
#pragma once

#include <cstdint>

#include "engine/node.h"

namespace toka::iscsi {

// Chooses an ISID qualifier for the new portal, registers its login as persistent and reads the
// sessions the adapter opened: 0, or 1 with the status the failing step left.
uint32_t persist_new_portal(toka_node *target, const char *address, const char *port, bool boot,
                            const char *initiator, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// Before a target (portal NULL) or one of its portals goes: removes the persistent entries of its dead
// sessions and refuses (status 34) while a session is live. 0 when the deletion may go on.
uint32_t refuse_with_live_session(toka_node *target, const char *name, toka_node *portal);

// Logs the target's dead sessions in again with its current login options and CHAP settings, after they
// changed: 0 when done or when there was nothing to do, else 1 with the failing step's status (a session
// whose state cannot be read fails it too).
uint32_t reapply_session_authentication(toka_node *target);

// Removes the firmware's persistent entries of the per-session records of a portal about to go; its
// records themselves go with the portal's.
void forget_persistent_sessions(toka_node *target, const char *name, const char *ip, const char *port);

}  // namespace toka::iscsi

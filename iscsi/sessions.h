// The session services the targets, the login and the start-up share: bringing the tree's sessions in
// line with the firmware's, finding a target's session to a portal, and the persistence the adapter
// reports for a target.
#pragma once

#include <cstdint>

#include "engine/node.h"

extern "C" {

// Brings the Session groups in line with the firmware's active sessions, for one Target or (target
// NULL) every Target of the logical HBA: 0 or a status.
uint32_t get_all_sessions(toka_node *lhba, uint32_t port, uint32_t domain, uint32_t phba, toka_node *target,
                          toka_node *node, char params[6][256]);
// The first Session of the Target with a Connection to the address and port (without regard to case);
// NULL when none.
toka_node *find_session(toka_node *target, const char *address, const char *port);
// The Persistent text ("True"/"False") of the first active firmware session of the target name; the text
// is left alone when none matches. 0, or 1 on failure.
uint32_t TOKA_get_tgt_persistent_val(toka_node *node, const char *name, char out[35]);

}  // extern "C"

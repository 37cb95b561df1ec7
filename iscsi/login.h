// The login of the adapter's initiator to a target: the ISID qualifier, the login and persistent-target
// request, the attempts over CHAP and digest combinations, the persistent login entries, and the checks
// of a target's sessions before the target or a portal goes.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "firmware/records.h"
#include "toka/login_options.h"
#include "toka/toka.h"

extern "C" {

// 1 when a Session of a same-named Target anywhere in the tree has the qualifier and the initiator name.
uint32_t check_for_isid_existence(uint32_t qualifier, const char *target_name, const char *initiator);
// The smallest qualifier 0 to 65534 not taken; 65535 when all are.
uint32_t generate_isid_qualifier(const char *target_name, const char *initiator);
// Chooses the qualifier of a login (reusing a dead session to the same portal): 0, or 1 (status 8 or 71
// for a given qualifier that cannot be used).
uint32_t TOKA_get_isid(toka_node *target, const char *qualifier_text, const char *target_name,
                       const char *initiator, const char *address, const char *port, uint32_t *reuse,
                       uint32_t *qualifier, toka_node **session);
// Fills a zeroed add-persistent request: 0 or 1.
uint32_t TOKA_update_target_params(toka::fw::target_params &request, toka_node *lhba, toka_node *target,
                                   uint16_t qualifier, const char *address, const char *port,
                                   const char *boot, const char *initiator, uint32_t eto);
// Adds the firmware's persistent login entry and its per-session record: 0 or a status (25, 243, ...).
uint32_t make_session_persistent(toka_node *target, const char *address, const char *port, uint16_t qualifier,
                                 const login_options *options, const char *boot, const char *initiator,
                                 uint32_t eto);
// The login attempts (mode 1 a target login, 0 a SendTargets discovery login): 0, or a status.
uint32_t TOKA_esx_login(toka_node *action, toka_node *options, toka::fw::target_params &request,
                        char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], const char *initiator, uint32_t reuse,
                        uint32_t mode);
// Before a deletion: sets *active for a live session and removes the persistent entries of dead ones.
uint32_t TOKA_check_session_status(toka_node *target, const char *name, uint32_t port, uint32_t *active,
                                   toka_node *node, toka_node *portal, uint32_t mode);

}  // extern "C"

/*
 * openiscsi.h: the open-iSCSI hooks, the calls the iSCSI handlers make in place of their firmware
 * commands while OPEN_ISCSI_DRIVER_LOADED (services.h) is set, that is while a software iSCSI stack of
 * the host, not the adapter firmware, runs the iSCSI functions.
 *
 * This library carries no software-stack back end. Every hook therefore does nothing with its
 * arguments (it reads none of them, so any may be NULL), answers 340 and leaves last status 340 "This
 * operation is not supported with the Open-iSCSI driver.", so that no caller reports success for work
 * that was never done. The two set-up hooks answer NULL (no group was made) with the same status. 340 is
 * distinct from every result a caller gives a meaning of its own: 0 (done), 21 (the target is gone
 * already), 149 (multiple sessions) and 65535 (no iSNS server).
 *
 * Only the callers test the flag; a hook called without it answers the same. The names are the ones
 * callers and clients know, misspellings included (TOKA_op_add_sendtaregtportal).
 */
#ifndef TOKA_OPENISCSI_H
#define TOKA_OPENISCSI_H

#include <stdint.h>

#include "toka/node.h"
#include "toka/toka.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- targets, portals and discovery --------------------------------------------------------------- */

/* Adds the target of iSCSI name `target_name` at `address` and `port` (texts) to the stack; `extra` is
 * the caller's fourth text and `group` the group the caller runs on (the LogicalHBA for AddTarget).
 * Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_add_open_iscsi_target(const char *target_name, const char *address, const char *port,
                                               const char *extra, toka_node *group);
/* Removes the target of iSCSI name `target_name` from the stack (`extra` and `flag` as the caller
 * passes them; a stack would answer 21 for a target that is gone already). Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_delete_open_iscsi_target(const char *target_name, const char *extra, int32_t flag);
/* Removes one portal (`address`, `port`) of the target `target_name` from the stack; `portal` is its
 * TargetPortal group. Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_delete_open_iscsi_tpg(const char *target_name, const char *address, const char *port,
                                               toka_node *portal);
/* Runs SendTargets discovery through the SendTargetPortal group. Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_discover_op_targets(toka_node *send_target_portal);
/* Lists the stack's targets into the tree below the iSCSIPhysicalHBA group (`mode` as the caller passes
 * it). Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_list_op_iscsi_targets(toka_node *phba, int32_t mode);
/* Lists the stack's sessions and their LUNs into the tree below the iSCSIPhysicalHBA group. Returns 340
 * with status 340. */
TOKA_EXPORT int32_t TOKA_list_op_sessions_luns(toka_node *phba);
/* Adds a SendTargets portal at `address` with the caller's login-options record (`login_options`, 600
 * bytes, toka/login_options.h) for the SendTargetPortal group. Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_op_add_sendtaregtportal(const char *address, toka_node *send_target_portal,
                                                 const void *login_options);
/* Removes the SendTargetPortal group's portal from the stack. Returns 340 with status 340. */
TOKA_EXPORT int32_t delete_op_iscsi_STP(toka_node *send_target_portal);

/* ---- iSNS ------------------------------------------------------------------------------------------ */

/* Runs iSNS discovery through the iSNSServer group into the Discovery group. Returns 340 with status
 * 340. */
TOKA_EXPORT int32_t TOKA_discover_isns_targets(toka_node *isns_server, toka_node *discovery);
/* Removes the iSNSServer group's server from the stack. Returns 340 with status 340. */
TOKA_EXPORT int32_t delete_op_iscsi_isns(toka_node *isns_server);
/* Adds an iSNS server at `address` and `port` (texts) for the LogicalHBA group. Returns 340 with status
 * 340. */
TOKA_EXPORT int32_t TOKA_op_add_isns(const char *address, const char *port, toka_node *lhba);
/* Lists the stack's iSNS servers into the tree below the iSCSIPhysicalHBA group (a stack would answer
 * 65535 when there is none). Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_get_all_op_isns(toka_node *phba);

/* ---- login, sessions and LUNs ---------------------------------------------------------------------- */

/* The interface the stack logs in through, for the caller's group `owner`: its name and address into
 * the two 256-byte outputs; `address_kind` is 1 for an IPv4 target address and 16 for IPv6. Both
 * outputs are cleared to "" first (NULL ones are skipped). Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_get_iscsi_iface(toka_node *owner, char iface_name[TOKA_VALUE_LEN],
                                         char iface_address[TOKA_VALUE_LEN], int32_t address_kind);
/* Logs in to the target group `target` at `address` and `port` (texts) through the LogicalHBA group (a
 * stack would answer 149 for a second session to the same target and portal). Returns 340 with status
 * 340. */
TOKA_EXPORT int32_t TOKA_op_iscsi_login(const char *address, const char *port, toka_node *lhba,
                                        toka_node *target);
/* Makes the Session group of a login below the target (the arguments as the login passes them: the
 * target twice, the LogicalHBA, address and port texts, the Login action and the address again).
 * Returns the new group; here NULL, with status 340. */
TOKA_EXPORT toka_node *TOKA_op_setup_session(toka_node *target, toka_node *target_again, toka_node *lhba,
                                             const char *address, const char *port, toka_node *login_action,
                                             const char *address_again);
/* Makes the Connection group of a login below the new Session group (arguments as for the session).
 * Returns the new group; here NULL, with status 340. */
TOKA_EXPORT toka_node *TOKA_op_setup_connection(toka_node *session, toka_node *target, toka_node *lhba,
                                                const char *address, const char *port,
                                                toka_node *login_action, const char *address_again);
/* Fills the Session and Connection groups of a login with the stack's session details. Returns 340 with
 * status 340. */
TOKA_EXPORT int32_t TOKA_op_get_session_details(toka_node *target, toka_node *session, toka_node *connection,
                                                toka_node *lhba, const char *address, const char *port);
/* Lists the LUNs of a session below `group`: `session` is the new Session group after a login
 * (`after_login` 1), else the caller's session handle or NULL (`after_login` 0). Returns 340 with status
 * 340. */
TOKA_EXPORT int32_t TOKA_op_get_all_luns(const void *session, toka_node *group, int32_t after_login);
/* Logs out the session of handle `session_handle` whose group is `session`. Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_op_iscsi_logout(const void *session_handle, toka_node *session);
/* Whether the stack has the session of `session_id` to `target_name` at `address` through `iface` (a
 * stack would answer 0 for yes, and the caller then logs it out). Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_op_iscsi_check_session(const char *session_id, const char *target_name,
                                                const char *address, const char *iface);
/* Refreshes the Session group's values from the stack. Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_op_refresh_session_attribs(toka_node *session);
/* Reads the stack's session attributes; no caller. Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_op_get_session_attribs(void);
/* Sets the stack's session and connection login options; no caller. Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_op_set_session_connection_login_options(void);
/* Refreshes the LUN group's inquiry values from the stack. Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_op_get_lun_props(toka_node *lun);
/* Reads a LUN's block size from the stack. Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_get_BlockSize(void);
/* Reads the size of the LUN whose property is given from the stack. Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_get_LUNSize(toka_node *property);

/* ---- authentication and initiator name -------------------------------------------------------------- */

/* Configures CHAP for the group (`handle` its back-end handle; `owner_kind` 2 for a SendTargetPortal, 1
 * otherwise) with the caller's CHAP data `chap`. Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_op_configure_chap(const void *handle, toka_node *group, int32_t owner_kind,
                                           const void *chap);
/* Removes the group's CHAP configuration (arguments as for the configuration). Returns 340 with status
 * 340. */
TOKA_EXPORT int32_t TOKA_op_delete_chap(const void *handle, toka_node *group, int32_t owner_kind);
/* Sets the stack's initiator name to `name` for the group. Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_op_set_intr_name(toka_node *group, const char *name);

/* ---- no caller ------------------------------------------------------------------------------------------
 */

/* Converts a MAC address for the stack; no caller. Returns 340 with status 340. */
TOKA_EXPORT int32_t TOKA_convert_mac(void);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_OPENISCSI_H */

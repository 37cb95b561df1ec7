// The open-iSCSI hooks: the calls the iSCSI handlers make in place of their firmware commands while
// OPEN_ISCSI_DRIVER_LOADED is set, that is while a software iSCSI stack of the host, not the adapter
// firmware, runs the iSCSI functions.
//
// This library carries no software-stack back end. Every hook therefore does nothing with its arguments
// and answers 340, leaving status OpenIscsiUnsupported (that code with its text) as the last status, so
// that no caller reports success for work that was never done. The two set-up hooks answer NULL (no
// group was made) and leave the same status; TOKA_get_iscsi_iface also clears its two outputs.
//
// The code is distinct from every status the callers give a meaning of their own: 0 (done), 21 (target
// already gone, for TOKA_delete_open_iscsi_target), 149 (multiple sessions, for TOKA_op_iscsi_login)
// and 65535 (no iSNS server, for TOKA_get_all_op_isns). Each of those callers treats it as a failure.
//
// Only the callers test the flag; a hook called without it answers the same. Names are exported as the
// callers and clients know them, misspellings included (TOKA_op_add_sendtaregtportal).
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

extern "C" {

// ---- targets, portals and discovery ---------------------------------------------------------------
// A target by iSCSI name, address and port; `extra` is the caller's fourth text, `group` the group the
// caller runs on (the LogicalHBA for AddTarget).
TOKA_EXPORT int32_t TOKA_add_open_iscsi_target(const char *target_name, const char *address, const char *port,
                                               const char *extra, toka_node *group);
TOKA_EXPORT int32_t TOKA_delete_open_iscsi_target(const char *target_name, const char *extra, int32_t flag);
TOKA_EXPORT int32_t TOKA_delete_open_iscsi_tpg(const char *target_name, const char *address, const char *port,
                                               toka_node *portal);
TOKA_EXPORT int32_t TOKA_discover_op_targets(toka_node *send_target_portal);
TOKA_EXPORT int32_t TOKA_list_op_iscsi_targets(toka_node *phba, int32_t mode);
TOKA_EXPORT int32_t TOKA_list_op_sessions_luns(toka_node *phba);
TOKA_EXPORT int32_t TOKA_op_add_sendtaregtportal(const char *address, toka_node *send_target_portal,
                                                 const void *login_options);
TOKA_EXPORT int32_t delete_op_iscsi_STP(toka_node *send_target_portal);

// ---- iSNS -----------------------------------------------------------------------------------------------
TOKA_EXPORT int32_t TOKA_discover_isns_targets(toka_node *isns_server, toka_node *discovery);
TOKA_EXPORT int32_t delete_op_iscsi_isns(toka_node *isns_server);
TOKA_EXPORT int32_t TOKA_op_add_isns(const char *address, const char *port, toka_node *lhba);
TOKA_EXPORT int32_t TOKA_get_all_op_isns(toka_node *phba);

// ---- login, sessions and LUNs ------------------------------------------------------------------------
// The interface the stack logs in through: `owner` is the caller's group, `address_kind` 1 for an IPv4
// target address and 16 for IPv6. Both 256-byte outputs are cleared.
TOKA_EXPORT int32_t TOKA_get_iscsi_iface(toka_node *owner, char iface_name[TOKA_VALUE_LEN],
                                         char iface_address[TOKA_VALUE_LEN], int32_t address_kind);
TOKA_EXPORT int32_t TOKA_op_iscsi_login(const char *address, const char *port, toka_node *lhba,
                                        toka_node *target);
// The Session (and Connection) group a login made, or NULL: these answer NULL.
TOKA_EXPORT toka_node *TOKA_op_setup_session(toka_node *target, toka_node *target_again, toka_node *lhba,
                                             const char *address, const char *port, toka_node *login_action,
                                             const char *address_again);
TOKA_EXPORT toka_node *TOKA_op_setup_connection(toka_node *session, toka_node *target, toka_node *lhba,
                                                const char *address, const char *port,
                                                toka_node *login_action, const char *address_again);
TOKA_EXPORT int32_t TOKA_op_get_session_details(toka_node *target, toka_node *session, toka_node *connection,
                                                toka_node *lhba, const char *address, const char *port);
// `session` is the new Session group after a login, else the caller's session handle or NULL.
TOKA_EXPORT int32_t TOKA_op_get_all_luns(const void *session, toka_node *group, int32_t after_login);
TOKA_EXPORT int32_t TOKA_op_iscsi_logout(const void *session_handle, toka_node *session);
// 0 would mean the session exists (and is logged out next).
TOKA_EXPORT int32_t TOKA_op_iscsi_check_session(const char *session_id, const char *target_name,
                                                const char *address, const char *iface);
TOKA_EXPORT int32_t TOKA_op_refresh_session_attribs(toka_node *session);
TOKA_EXPORT int32_t TOKA_op_get_session_attribs(void);
TOKA_EXPORT int32_t TOKA_op_set_session_connection_login_options(void);
TOKA_EXPORT int32_t TOKA_op_get_lun_props(toka_node *lun);
TOKA_EXPORT int32_t TOKA_get_BlockSize(void);
TOKA_EXPORT int32_t TOKA_get_LUNSize(toka_node *property);

// ---- authentication and initiator name ------------------------------------------------------------
// `owner_kind`: 2 for a SendTargetPortal, 1 otherwise.
TOKA_EXPORT int32_t TOKA_op_configure_chap(const void *handle, toka_node *group, int32_t owner_kind,
                                           const void *chap);
TOKA_EXPORT int32_t TOKA_op_delete_chap(const void *handle, toka_node *group, int32_t owner_kind);
TOKA_EXPORT int32_t TOKA_op_set_intr_name(toka_node *group, const char *name);

// ---- no caller --------------------------------------------------------------------------------------------
TOKA_EXPORT int32_t TOKA_convert_mac(void);

}  // extern "C"

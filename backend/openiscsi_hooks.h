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
#include "toka/openiscsi.h"
#include "toka/toka.h"

// The login-options record: its process-wide default, the fills that turn an owner's twelve login texts
// into a record for a login, and the publishing of what the firmware negotiated as properties of
// sessions, connections and targets.
//
// The twelve texts, in the order every persisted record keeps them: InitialR2T, ImmediateData,
// HeaderDigest, DataDigest and the two digest levels HeaderParam and DataParam in the owner's
// login-options group; AuthenticationMethod, InitiatorCHAPName, InitiatorSecret, TargetCHAPName,
// TargetSecret and CHAPParam in its Authentication group. Every text is read through its handler, so the
// file-backed owners answer from their persisted records; one fill loads the owner's record once.
// Nothing here logs a name or a secret.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/iscsi.h"
#include "toka/login_options.h"
#include "toka/toka.h"

extern "C" {

// The default record; callers copy it and never change it.
const login_options *get_default_login_options(void);

// Fills the record from the group's texts. Mode 1 fills nothing, 3 the CHAP part only, 0 and 2
// everything. 1 for a mode above 3 or a group without Authentication (before the mode is looked at);
// a failed digest, InitialR2T or ImmediateData read returns its status with the record filled so far.
uint32_t get_login_options(toka_node *group, login_options *record, uint32_t mode);
// With flag 1 fills the CHAP part; always then sets flags bits 0 and 1 from InitialR2T and
// ImmediateData. 1 without Authentication, a failed read's status, else 0.
uint32_t update_chap_details(toka_node *group, login_options *record, uint32_t flag);
// With flag 1 the digest byte is 1 for "CRC32C" and 0 otherwise (left as it was when the read fails,
// whose status is returned); any other flag writes 0.
uint32_t update_header_digest_details(toka_node *group, login_options *record, uint32_t flag);
uint32_t update_data_digest_details(toka_node *group, login_options *record, uint32_t flag);

// Publish a negotiated session or connection part into a group's cached values: 0 when every store
// succeeded.
uint32_t set_session_login_options(toka_node *group, const session_login_options *part);
uint32_t set_connection_login_options(toka_node *group, const connection_login_options *part);
// Publishes a connection part's digests and CHAP settings into the TargetLoginOptions of a Target, or
// the SessionLoginOptions of any other group: 0, or 1 when a group is missing or a store failed.
uint32_t setup_initiator_target_loginopts(toka_node *group, const connection_login_options *part);

}  // extern "C"

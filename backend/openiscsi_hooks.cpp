/*
 * Answers every software iSCSI call with one fixed refusal. Each exported function hands its own
 * name to a single helper, which logs it, records the refusal as the last status and returns that
 * status's code. No node or input text is read and nothing is kept between calls, so they can come
 * in any order and repeat with no effect beyond the log and the last status. Functions that return
 * a node drop the code and give null, and the one with text outputs empties them first.
 */
#include "backend/openiscsi_hooks.h"

#include "engine/log.h"
#include "engine/status.h"

namespace {

// What every hook answers: the caller learns that nothing was done, and so does the client that reads
// the last status after a caller that carries on regardless.
int32_t unsupported(const char *hook) {
    // The name comes in as a parameter because __func__ in this helper would give the helper's own
    // name, and the log would not tell which hook was called.
    pdebug(LOG_BACKEND, 5, "%s: no software iSCSI stack is driven by this library\n", hook);
    toka_set_status(toka::status::OpenIscsiUnsupported);
    // Status and return value come from the same catalogue entry, so a caller testing the result
    // and a client reading the last status see the same code.
    return static_cast<int32_t>(toka::status::OpenIscsiUnsupported.code);
}

}  // namespace

extern "C" {

int32_t TOKA_add_open_iscsi_target(const char *, const char *, const char *, const char *, toka_node *) {
    return unsupported(__func__);
}

int32_t TOKA_delete_open_iscsi_target(const char *, const char *, int32_t) {
    return unsupported(__func__);
}

int32_t TOKA_delete_open_iscsi_tpg(const char *, const char *, const char *, toka_node *) {
    return unsupported(__func__);
}

int32_t TOKA_discover_op_targets(toka_node *) {
    return unsupported(__func__);
}

int32_t TOKA_list_op_iscsi_targets(toka_node *, int32_t) {
    return unsupported(__func__);
}

int32_t TOKA_list_op_sessions_luns(toka_node *) {
    return unsupported(__func__);
}

int32_t TOKA_op_add_sendtaregtportal(const char *, toka_node *, const void *) {
    return unsupported(__func__);
}

int32_t delete_op_iscsi_STP(toka_node *) {
    return unsupported(__func__);
}

int32_t TOKA_discover_isns_targets(toka_node *, toka_node *) {
    return unsupported(__func__);
}

int32_t delete_op_iscsi_isns(toka_node *) {
    return unsupported(__func__);
}

int32_t TOKA_op_add_isns(const char *, const char *, toka_node *) {
    return unsupported(__func__);
}

int32_t TOKA_get_all_op_isns(toka_node *) {
    return unsupported(__func__);
}

int32_t TOKA_get_iscsi_iface(toka_node *, char iface_name[TOKA_VALUE_LEN], char iface_address[TOKA_VALUE_LEN],
                             int32_t) {
    // A caller that goes on after a failure must not read stale or uninitialised text.
    if (iface_name != nullptr) iface_name[0] = '\0';
    // Each output is tested on its own, so a caller may pass null for one and still get the other
    // emptied.
    if (iface_address != nullptr) iface_address[0] = '\0';
    return unsupported(__func__);
}

int32_t TOKA_op_iscsi_login(const char *, const char *, toka_node *, toka_node *) {
    return unsupported(__func__);
}

toka_node *TOKA_op_setup_session(toka_node *, toka_node *, toka_node *, const char *, const char *,
                                 toka_node *, const char *) {
    // The helper's code is dropped because this function returns a pointer: null is the only sign
    // of failure in the result, and the reason is left in the last status.
    unsupported(__func__);
    return nullptr;
}

toka_node *TOKA_op_setup_connection(toka_node *, toka_node *, toka_node *, const char *, const char *,
                                    toka_node *, const char *) {
    unsupported(__func__);
    return nullptr;
}

int32_t TOKA_op_get_session_details(toka_node *, toka_node *, toka_node *, toka_node *, const char *,
                                    const char *) {
    return unsupported(__func__);
}

int32_t TOKA_op_get_all_luns(const void *, toka_node *, int32_t) {
    return unsupported(__func__);
}

int32_t TOKA_op_iscsi_logout(const void *, toka_node *) {
    return unsupported(__func__);
}

int32_t TOKA_op_iscsi_check_session(const char *, const char *, const char *, const char *) {
    return unsupported(__func__);
}

int32_t TOKA_op_refresh_session_attribs(toka_node *) {
    return unsupported(__func__);
}

int32_t TOKA_op_get_session_attribs(void) {
    return unsupported(__func__);
}

int32_t TOKA_op_set_session_connection_login_options(void) {
    return unsupported(__func__);
}

int32_t TOKA_op_get_lun_props(toka_node *) {
    return unsupported(__func__);
}

int32_t TOKA_get_BlockSize(void) {
    return unsupported(__func__);
}

int32_t TOKA_get_LUNSize(toka_node *) {
    return unsupported(__func__);
}

int32_t TOKA_op_configure_chap(const void *, toka_node *, int32_t, const void *) {
    return unsupported(__func__);
}

int32_t TOKA_op_delete_chap(const void *, toka_node *, int32_t) {
    return unsupported(__func__);
}

int32_t TOKA_op_set_intr_name(toka_node *, const char *) {
    return unsupported(__func__);
}

int32_t TOKA_convert_mac(void) {
    return unsupported(__func__);
}

}  // extern "C"

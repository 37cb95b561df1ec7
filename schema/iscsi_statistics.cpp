// The initiator's statistics in the terms of the iSCSI MIB, read from the firmware on every read. Three
// handlers share the group, each filling all of its properties from one firmware record, and they are
// interleaved in the child order: node attributes, instance statistics, login statistics, and the node
// attributes again for the four portal values.
#include "iscsi/handlers.h"
#include "schema/iscsi_rows.h"
#include "schema/iscsi_subgroups.h"

namespace toka::schema::iscsi {

namespace {

// Counters as the firmware reports them; their bounds (4..0) describe nothing and bind nothing, the
// properties being read-only.
constexpr Child counter_text(const char *name, prop_handler handler, const char *description) {
    // Twelve rows use this helper, three filled by the instance handler and nine by the login
    // handler, which is why the handler is a parameter. The value is text although it holds a
    // count, so a consumer has to convert it before doing arithmetic. The "4" is a starting text
    // and not a measured count. Use the helper for read-only rows only: no length is both at least
    // 4 and at most 0, so a writable row could never satisfy these bounds.
    return prop(name, ACCESS_RO, VT_STRING, "4", "", 4, 0, handler, description);
}

}  // namespace

// The header's extern declaration gives this table external linkage; without that include,
// constexpr would make it local to this source. Its size must match the header's 27: seven node
// attribute rows, seven instance rows and thirteen login rows. The last four rows share the
// handler of the first three, and moving them together would change the child order. A new row
// needs the handler whose firmware record holds its value. Login responses are sorted by status:
// 0x0101 is a redirection, 0x0201 counts in LoginAuthFailRsps and 0x0202 in LoginOtherFailRsps.
// LoginAuthFails instead counts logins the initiator itself aborted.
constexpr std::array<Child, 27> initiator_statistics_rows = {
    prop("NodeRoles", ACCESS_RO, VT_STRING, "1", "", 1, 255, handle_NodeAttr_properties,
         "Node role bits of this iSCSI node, as hexadecimal text."),
    prop("PortalCount", ACCESS_RO, VT_INTEGER, "1", "", 1, 5, handle_NodeAttr_properties,
         "Number of portals of this instance."),
    prop("NodeCount", ACCESS_RO, VT_INTEGER, "1", "", 1, 5, handle_NodeAttr_properties,
         "Number of nodes of this instance."),
    prop("SessionCount", ACCESS_RO, VT_INTEGER, "1", "", 1, 5, handle_intrInstStat_properties,
         "Number of sessions of this instance."),
    prop("SessionFailureCount", ACCESS_RO, VT_INTEGER, "1", "", 1, 255, handle_intrInstStat_properties,
         "Number of sessions of this instance that failed."),
    prop(
        "LastSessionFailureType", ACCESS_RO, VT_STRING, "1", "", 1, 255, handle_intrInstStat_properties,
        "Kind of the last session failure: DigestErrors, ConnectionTimeoutErrors, FormatErrors or OtherErrors."),
    prop("LastSessionRmtNodeName", ACCESS_RO, VT_STRING, "iqn.xr", "", 1, 224, handle_intrInstStat_properties,
         "iSCSI name of the remote node of the last failed session."),
    counter_text("SessionDigestErrors", handle_intrInstStat_properties, "Sessions failed by digest errors."),
    counter_text("SessionConnectionTimeout", handle_intrInstStat_properties,
                 "Sessions failed by a sequence time-out."),
    counter_text("SessionFormatErrors", handle_intrInstStat_properties,
                 "Sessions failed by a PDU format error."),
    counter_text("LoginFailures", handle_intrLoginStat_properties, "Failed logins of this initiator."),
    prop("LastFailureTime", ACCESS_RO, VT_STRING, "0", "", 0, 32, handle_intrLoginStat_properties,
         "Time stamp of the last failed login; 0 when none failed."),
    prop(
        "LastFailureType", ACCESS_RO, VT_STRING, "0", "", 0, 0, handle_intrLoginStat_properties,
        "Kind of the last login failure: UnknownFailure, LoginAcceptFailure, OtherFailure, LoginRedirectFailure, LoginAuthorizationFailure, LoginAuthenticationFailure or LoginNegotiationFailure."),
    prop("LastTgtFailureName", ACCESS_RO, VT_STRING, "iqn.xr", "", 1, 224, handle_intrLoginStat_properties,
         "iSCSI name of the target of the last failed login."),
    prop("LastTgtFailureAddr", ACCESS_RO, VT_STRING, "0", "", 0, 0, handle_intrLoginStat_properties,
         "Address of the target of the last failed login."),
    counter_text("LoginAcceptRsps", handle_intrLoginStat_properties, "Login responses accepted."),
    counter_text("LoginOtherFailRsps", handle_intrLoginStat_properties,
                 "Login responses with any other failure status."),
    counter_text("LoginRedirectRsps", handle_intrLoginStat_properties,
                 "Login responses of status class redirection."),
    counter_text("LoginAuthFailRsps", handle_intrLoginStat_properties,
                 "Login responses with status 0x201, authentication failed."),
    counter_text("LoginAuthFails", handle_intrLoginStat_properties,
                 "Logins the initiator aborted because the target failed authentication."),
    counter_text("LoginNegoFails", handle_intrLoginStat_properties,
                 "Logins aborted because parameter negotiation failed."),
    counter_text("LogoutNormals", handle_intrLoginStat_properties,
                 "Logout commands sent with reason normal."),
    counter_text("LogoutOthers", handle_intrLoginStat_properties,
                 "Logout commands sent with another reason."),
    prop("PortRowStatus", ACCESS_RO, VT_STRING, "2", "", 0, 3, handle_NodeAttr_properties,
         "Row status of the portal entry."),
    prop("PortalRole", ACCESS_RO, VT_STRING, "1", "", 1, 2, handle_NodeAttr_properties,
         "Role of the portal: target portal or initiator portal."),
    prop("PortalProtocol", ACCESS_RO, VT_STRING, "1", "", 1, 2, handle_NodeAttr_properties,
         "Transport protocol of the portal."),
    prop("PortalTag", ACCESS_RO, VT_STRING, "1", "", 1, 65535, handle_NodeAttr_properties,
         "Aggregation tag of the portal used as an initiator."),
};
// The declared size stops a 28th row from compiling, but too few initialisers need not be an error
// in an aggregate, so the table is checked here as well. This is the place to do it: a source that
// sees only the extern declaration cannot read the rows in a constant expression, so a check on
// the logical HBA's own table cannot cover them.
static_assert(rows_complete(initiator_statistics_rows));

}  // namespace toka::schema::iscsi

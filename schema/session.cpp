// One iSCSI session of the initiator with a target, made at login or found by the session scan: the
// options it was started with, what the two sides negotiated, its counters, identity and state. Every
// session is persistent, its creating action being the target's Login. The connection follows these
// children.
#include "iscsi/handlers.h"
#include "schema/constructors_iscsi.h"
#include "schema/iscsi_rows.h"

namespace toka::schema::iscsi {

namespace {

// What the scan found in the firmware's record; unlike a target's, this group has no level and no
// actions.
constexpr auto kAuthentication =
    chap_credential_rows({handle_internal_property, handle_internal_property, handle_internal_property,
                          handle_internal_property, handle_internal_property});

// A record of what was asked for, kept apart from the negotiated group below because both use the
// names InitialR2T and ImmediateData. The four keys are read-only stored values, so changing the
// target's login options later does not reach them through a handler here. That is also why the
// table does not use login_option_rows, which the target and the discovery portal bind to handlers
// of their own.
constexpr Child kSessionLoginOptions[] = {
    yes_no_key("InitialR2T", ACCESS_RO, handle_internal_property, "InitialR2T requested at login."),
    yes_no_key("ImmediateData", ACCESS_RO, handle_internal_property, "ImmediateData requested at login."),
    digest_key("HeaderDigest", ACCESS_RO, handle_internal_property, "Header digest requested at login."),
    digest_key("DataDigest", ACCESS_RO, handle_internal_property, "Data digest requested at login."),
    group("Authentication", "CHAP settings the session was started with.", kAuthentication),
};

// Fixes what the integer results of a negotiation have in common: read-only, no list of choices,
// value stored by the filler. Only the name, default, bounds and description differ. For example,
// negotiated("DefaultTime2Wait", "2", 0, 2, ...) becomes a read-only VT_INTEGER row with default 2
// and bounds 0 to 2. The default is passed as text even for a number. FirstBurstLength has to
// bypass this helper, and its upper bound of 10 is just the length of the word Irrelevant.
constexpr Child negotiated(const char *name, const char *def, int32_t min, int32_t max,
                           const char *description) {
    return prop(name, ACCESS_RO, VT_INTEGER, def, "", min, max, handle_internal_property, description);
}

// The filler stores "Yes"/"No" in the two ordering keys and "Irrelevant" in FirstBurstLength when neither
// side sends unsolicited data, which is why that one is a string.
constexpr Child kSessionNegotiatedLoginOptions[] = {
    yes_no_key("InitialR2T", ACCESS_RO, handle_internal_property, "Negotiated InitialR2T."),
    yes_no_key("ImmediateData", ACCESS_RO, handle_internal_property, "Negotiated ImmediateData."),
    negotiated("MaxConnections", "1", 1, 1, "Connections allowed in the session."),
    negotiated("MaxOutstandingR2T", "1", 1, 0, "Outstanding R2Ts per task."),
    prop("FirstBurstLength", ACCESS_RO, VT_STRING, "8192", "", 0, 10, handle_internal_property,
         "Unsolicited data per command, in bytes, or Irrelevant."),
    negotiated("MaxBurstLength", "262144", 0, 262144, "Largest data burst, in bytes."),
    negotiated("DefaultTime2Wait", "2", 0, 2, "Seconds to wait before reconnecting."),
    negotiated("DefaultTime2Retain", "20", 0, 20, "Seconds within which a connection may be reassigned."),
    negotiated(
        "ErrorRecoveryLevel", "0", 0, 0,
        "Operational error recovery level: 0 session restart, 1 reissue of commands, data or status, 2 connection recovery."),
    negotiated("DataPDUInOrder", "1", 0, 1, "Whether the data PDUs of a sequence are in order."),
    negotiated("DataSequenceInOrder", "1", 0, 1, "Whether the sequences are in order."),
};

// Differs from negotiated in two ways: the default is fixed at 0, and reads go through
// handle_SsnAttr_properties instead of returning a stored value, because counters go on changing
// after login. The bounds are int32_t, so 2147483647, used for the two octet counters, is the
// largest limit a row can have.
constexpr Child session_counter(const char *name, int32_t min, int32_t max, const char *description) {
    return prop(name, ACCESS_RO, VT_INTEGER, "0", "", min, max, handle_SsnAttr_properties, description);
}

// The direction and the alias are written out with prop because they do not fit session_counter:
// one has default 1 and allows only 1 or 2, the other is a string. They still use the same handler
// as the counters, so all eight rows of the group are answered in one place.
constexpr Child kiSCSISessionStatistics[] = {
    prop(
        "SessionDirection", ACCESS_RO, VT_INTEGER, "1", "", 1, 2, handle_SsnAttr_properties,
        "1 for an inbound session (an external initiator to a target of this instance), 2 for an outbound session (this initiator to an external target)."),
    session_counter("CmdPdus", 1, 65536, "Command PDUs transferred."),
    session_counter("RspPdus", 1, 65536, "Response PDUs transferred."),
    session_counter("TxDataOctetsHigh", 1, 2147483647, "Data octets transmitted."),
    session_counter("RxDataOctetsHigh", 1, 2147483647, "Data octets received."),
    session_counter("DigestErrors", 0, 65536, "PDUs received with a header or data digest error."),
    session_counter("CxnTimeoutErrors", 0, 65536, "Connections of the session ended by a time-out."),
    prop("SessionTargetAlias", ACCESS_RO, VT_STRING, "", "", 0, 30, handle_SsnAttr_properties,
         "Alias of the target as reported for the session."),
};

// Three handlers share the properties that follow the groups. ISID is a plain stored value;
// iSCSIBoot has handle_boot_session to itself and is the only read-write property among them; the
// rest go through handle_session_properties, which has to recognise each of them. A property added
// with that handler therefore needs a matching case there. The longest state listed for
// SessionStatus, Login in Progress, has 17 characters and fits the bound of 32; a new state must
// fit it too.
constexpr Child kSession[] = {
    group("SessionLoginOptions", "The login options the session was started with.", kSessionLoginOptions),
    group("SessionNegotiatedLoginOptions", "The login options the initiator and the target negotiated.",
          kSessionNegotiatedLoginOptions),
    group("iSCSISessionStatistics", "Counters of the session.", kiSCSISessionStatistics),
    prop("SessionTSIH", ACCESS_RO, VT_STRING, "0", "", 0, 0, handle_session_properties,
         "Target session identifying handle; 0 means no session is assigned."),
    prop("ISIDQualifier", ACCESS_RO, VT_INTEGER, "0", "", 0, 0, handle_session_properties,
         "ISID qualifier of the session, four hexadecimal digits."),
    prop("ISID", ACCESS_RO, VT_INTEGER, "0", "", 0, 0, handle_internal_property,
         "ISID of the session, twelve hexadecimal digits."),
    prop("SessionInitiatorName", ACCESS_RO, VT_STRING, "iqn.xr", "", 1, 223, handle_session_properties,
         "iSCSI initiator name the session uses."),
    prop(
        "SessionStatus", ACCESS_RO, VT_STRING, "Unknown", "", 0, 32, handle_session_properties,
        "State of the session: Open, Closed, Login in Progress, Login failed, Logout failed, In Recovery, Deleted or Unknown."),
    false_true(
        "iSCSIBoot", ACCESS_RW, handle_boot_session,
        "This property indicates whether the iSCSI session is marked for use as a boot session. 'True' indicates a boot session and 'False' is a non-boot session. Note that you cannot log out of a boot session via SM-CLP."),
    false_true(
        "Persistent", ACCESS_RO, handle_session_properties,
        "This property indicates whether the connection is persistent across reboot. If it is 'True', the connection will be automatically restored upon reboot."),
};
// The tables are constexpr, so the check runs in the compiler and costs nothing at run time. Each
// table is named by itself, the nested ones included.
static_assert(rows_complete(kSession) && rows_complete(kSessionLoginOptions) &&
              rows_complete(kAuthentication));

// The path names the parent group, so a session is built beneath a target and not directly beneath
// the logical HBA. It must stay equal to the path and name given in kTargetTemplate.
constexpr InstanceTemplate kSessionTemplate{
    "Session", "An iSCSI session of this initiator with the target.", group_Session,
    64,        "Quilmar/iSCSIPhysicalHBA/LogicalHBA/Target",          kSession,
};

}  // namespace

}  // namespace toka::schema::iscsi

// Serves both origins of a session, the login and the scan, since the caller supplies the creator,
// action and parameters and they are passed on unchanged. Nothing is filled in here: the stored
// values, such as ISID and the negotiated options, show their defaults until the caller sets them.
toka_node *initialize_Session(toka_node *parent, toka_node *creator, toka_node *action,
                              action_param_block *params) {
    return toka::schema::build_instance(toka::schema::iscsi::kSessionTemplate, parent, creator, action,
                                        params);
}

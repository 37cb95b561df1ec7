// The initiator's login keys: the default values, which nothing in the library ever writes, and the
// options configured for the initiator with its CHAP settings, which live in the initiator login-options
// file. Targets and SendTargets portals start from the configured ones.
#include "iscsi/handlers.h"
#include "schema/iscsi_rows.h"
#include "schema/iscsi_subgroups.h"

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_InitiatorLoginOptions_Authentication_ConfigureCHAP_action =
        toka::schema::iscsi::configure_chap_object();

// The object's name spells out its place in the tree, which keeps it apart from a DeleteCHAP
// action elsewhere. The shared builder supplies the contents, so a change there reaches every
// place that uses it.
constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_InitiatorLoginOptions_Authentication_DeleteCHAP_action =
        toka::schema::iscsi::delete_chap_object();

namespace toka::schema::iscsi {

namespace {

// Builds a read-only integer row whose default is text but whose bounds are numbers, so the two
// must be kept in step by hand. MaxConnections, for example, has the default "1" and the bounds 1
// and 1, which leaves no other value.
constexpr Child default_key(const char *name, const char *def, int32_t min, int32_t max,
                            const char *description) {
    return prop(name, ACCESS_RO, VT_INTEGER, def, "", min, max, handle_internal_property, description);
}

// One handler serves all the CHAP rows here, so it has to tell them apart itself. The type is auto
// because chap_rows decides how many rows there are. Both action objects must be declared above
// this point.
constexpr auto kAuthentication = chap_rows(
    {handle_authentication_initiator_loginoptions, handle_authentication_initiator_loginoptions,
     handle_authentication_initiator_loginoptions, handle_authentication_initiator_loginoptions,
     handle_authentication_initiator_loginoptions},
    handle_authentication_initiator_loginoptions,
    ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_InitiatorLoginOptions_Authentication_ConfigureCHAP_action,
    ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_InitiatorLoginOptions_Authentication_DeleteCHAP_action);

}  // namespace

// The size is written out and must change with the rows: one initializer too many does not
// compile, while one too few leaves an empty row at the end.
constexpr std::array<Child, 14> initiator_default_login_option_rows = {
    yes_no_key("InitialR2T", ACCESS_RO, handle_internal_property,
               "Default InitialR2T: the initiator waits for the target to solicit data."),
    yes_no_key("ImmediateData", ACCESS_RO, handle_internal_property,
               "Default ImmediateData: unsolicited data may be appended to a command."),
    default_key("MaxConnections", "1", 1, 1, "Default number of connections per session."),
    default_key("MaxOutstandingR2T", "1", 1, 255, "Default number of outstanding R2Ts per task."),
    default_key("FirstBurstLength", "8192", 0, 8192, "Default unsolicited data per command, in bytes."),
    default_key("MaxBurstLength", "262144", 0, 262144, "Default data per burst, in bytes."),
    default_key("DefaultTime2Wait", "2", 0, 2, "Default seconds to wait before reconnecting."),
    default_key("DefaultTime2Retain", "20", 0, 20,
                "Default seconds within which a connection may be reassigned."),
    default_key(
        "ErrorRecoveryLevel", "0", 0, 255,
        "Default error recovery level: 0 session restart, 1 reissue of commands, data or status, 2 connection recovery."),
    default_key("DataPDUInOrder", "1", 0, 1, "Default: data PDUs of a sequence arrive in order."),
    default_key("DataSequenceInOrder", "1", 0, 1, "Default: sequences arrive in order."),
    digest_key("HeaderDigest", ACCESS_RO, handle_internal_property, "Default header digest."),
    digest_key("DataDigest", ACCESS_RO, handle_internal_property, "Default data digest."),
    default_key("MaxRecvDataSegmentLength", "65536", 0, 65536,
                "Default largest data segment received, in bytes."),
};
// Checks the finished array at compile time, so a row left empty by a wrong count need not wait
// for a run to be noticed.
static_assert(rows_complete(initiator_default_login_option_rows));

// Joins the shared login options, bound to this file's handler, with one Authentication group. The
// result has 7 rows, 6 shared and 1 added here, so a new shared option means raising this size as
// well.
constexpr std::array<Child, 7> initiator_login_option_rows =
    join(login_option_rows(handle_initiator_loginoptions),
         std::array{group("Authentication", "CHAP settings of the initiator.", kAuthentication)});
// The CHAP rows are checked by name too, since they sit one level down, behind the Authentication
// group.
static_assert(rows_complete(initiator_login_option_rows) && rows_complete(kAuthentication));

}  // namespace toka::schema::iscsi

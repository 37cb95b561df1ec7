// One iSCSI target the logical HBA knows, whether a client added it, discovery found it or the saved-target
// file restored it: its name, type and extended time-out, the login options and CHAP settings kept in its
// saved record, and the actions that log in and out, manage its portals and rescan its LUNs. Portals,
// sessions and LUNs are instance groups that follow these children.
#include "iscsi/handlers.h"
#include "schema/constructors_iscsi.h"
#include "schema/iscsi_rows.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_TargetLoginOptions_Authentication_ConfigureCHAP_action =
        toka::schema::iscsi::configure_chap_object();

// Both CHAP objects must be defined before kAuthentication, which binds them to the rows of this
// target's Authentication group. Their parameters come from the shared factories, so a change
// there also reaches the discovery portal.
constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_TargetLoginOptions_Authentication_DeleteCHAP_action =
        toka::schema::iscsi::delete_chap_object();

// Every parameter is optional, so do_Login must find a value for each one left out; the bounds
// here apply to values that are given. ISIDQualifier ends at 65535, the largest number with four
// hexadecimal digits, which is how the session shows it. SessionInitiatorName has the same bounds,
// 1 to 223, as the session's property, so an accepted name also fits there. The bounds 4 and 5 of
// BootTarget are the lengths of True and False.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_Login_action = action_object_of(
    do_Login,
    {parameter("IPAddress", false, VT_IPV4, "", 0, 0,
               "Address of the target portal; the first TargetPortal's when not given."),
     parameter("PortNumber", false, VT_INTEGER, "", 1024, 65535,
               "Port of the target portal; the first TargetPortal's when not given."),
     parameter("SessionInitiatorName", false, VT_STRING, "", 1, 223,
               "iSCSI initiator name for this session instead of the one inherited from InitiatoriSCSIName."),
     parameter("ISIDQualifier", false, VT_INTEGER, "", 0, 65535,
               "ISID qualifier for this session instead of the one the firmware assigns."),
     parameter("BootTarget", false, VT_LIST, "True,False", 4, 5,
               "True to mark the session as a boot session.")});

// Shared by DeleteTargetPortal and Logout, so a change of wording shows in both. Being a
// namespace-scope array it has static storage, which lets the constexpr action objects below refer
// to it.
constexpr char kInstanceNumberDescription[] =
    "This parameter accepts string input and converts it to an equivalent number and uses that as an instance number.";

// The number picks a portal of this target, from 0 to 63. It is not marked as required, so
// do_DeleteTargetPortal must cope with a call that leaves it out.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_DeleteTargetPortal_action =
    action_object_of(do_DeleteTargetPortal,
                     {parameter("InstanceNumber", false, VT_INTEGER, "", 0, 63, kInstanceNumberDescription)});

// IPAddress is the one parameter of these actions that is marked as required, since a portal has
// no address to fall back on. The empty string is the slot for list choices, not for a default, so
// the 3260 for a missing port has to come from do_AddTargetPortal.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_AddTargetPortal_action =
    action_object_of(do_AddTargetPortal, {parameter("IPAddress", true, VT_IPV4, "", 0, 0,
                                                    "IPv4 or IPv6 address of the new portal."),
                                          parameter("PortNumber", false, VT_INTEGER, "", 1024, 65535,
                                                    "TCP port of the new portal; 3260 when not given.")});

// Same parameter as for DeleteTargetPortal, but here the number picks a session and not a portal:
// 2 in one call and 2 in the other name unrelated instances.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_Logout_action = action_object_of(
    do_Logout, {parameter("InstanceNumber", false, VT_INTEGER, "", 0, 63, kInstanceNumberDescription)});

// Takes no parameters, as the rescan covers the target as a whole and not a single session or LUN.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_ReScanLUNS_action =
    action_object_of(do_ReScanLUNS);

namespace toka::schema::iscsi {

namespace {

// Four of the six re-read the target's saved record on every read; that re-read fills the other two as
// well, so the initiator's secret and the target's name are plain stored values.
constexpr auto kAuthentication = chap_rows(
    {handle_authentication_target_loginopts, handle_authentication_target_loginopts, handle_internal_property,
     handle_internal_property, handle_authentication_target_loginopts},
    handle_authentication_target_loginopts,
    ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_TargetLoginOptions_Authentication_ConfigureCHAP_action,
    ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_TargetLoginOptions_Authentication_DeleteCHAP_action);

// login_option_rows gives every option the one handler passed in, so handle_target_loginoptions
// has to tell the options apart itself. Adding a row to that helper adds it to the discovery
// portals too, and both handlers must then know it.
constexpr auto kTargetLoginOptions = join(
    login_option_rows(handle_target_loginoptions),
    std::array{group("Authentication", "CHAP settings used to log in to this target.", kAuthentication)});

// TargetISCSIName is a plain stored value, while the alias, ETO and type each have a handler of
// their own. ETO is the only property directly in this table that a client can write, within 0 to
// 3600 and with 30 as default. The bounds 6 and 10 of TargetType are the lengths of Static and
// Discovered, so a new choice of another length needs new bounds. Each action row pairs a
// client-visible name with one of the objects above; swapping two objects would still compile but
// run the wrong action.
constexpr Child kTarget[] = {
    group("TargetLoginOptions", "The login options used when logging in to this target.",
          kTargetLoginOptions),
    prop("TargetISCSIName", ACCESS_RO, VT_STRING, "6", "", 6, 223, handle_internal_property,
         "iSCSI name of the target."),
    prop("TargetAlias", ACCESS_RO, VT_STRING, "", "", 0, 0, handle_TargetAlias,
         "Alias the target reported in its first session; empty without a session."),
    prop(
        "ETO", ACCESS_RW, VT_INTEGER, "30", "", 0, 3600, handle_Target_ETO,
        "The driver will ensure that the I/Os are not errored back until this time has expired (from the time the target stopped responding)."),
    prop("TargetType", ACCESS_RO, VT_LIST, "Static", "Static,Discovered", 6, 10, handle_target_type,
         "Whether the target was configured (Static) or found by discovery (Discovered)."),
    action(
        "Login", ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_Login_action,
        "This action allows the initiator to login to a target with its current set of login parameters. This action takes the following optional parameters: IP address of the target portal, port number of the target portal, Session Initiator Name and ISIDQualifier. The first 2 parameters will be defaulted to the values from the first instance of TargetPortal group. SessionInitiatorName parameter can be used to provide a different iSCSI Initiator Name other than what is inherited from InitiatoriSCSIName property, for this session. ISIDQualifier parameter can be used to override firmware assigned ISIDQualifier for this session."),
    action(
        "DeleteTargetPortal", ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_DeleteTargetPortal_action,
        "This command delete's respective TargetPortal with given instance number. SM-CLP will not allow to delete TargetPortal if any session is there for respective TargetPortal."),
    action("AddTargetPortal", ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_AddTargetPortal_action,
           "Adds a portal to the target and makes the login through it persistent."),
    action(
        "Logout", ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_Logout_action,
        "This command sends a Logout request to this target on the particular session that is given in InstanceNumber. SM-CLP will not allow logout of BootSessions."),
    action("ReScanLUNS", ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_ReScanLUNS_action,
           "Rescans the LUNs the target reports through its sessions."),
};
// Stops the build if one of the three tables has an incomplete row. A further nested table should
// be added to the condition.
static_assert(rows_complete(kTarget) && rows_complete(kTargetLoginOptions) && rows_complete(kAuthentication));

// Path and name together give Quilmar/iSCSIPhysicalHBA/LogicalHBA/Target, which the session and
// target portal templates repeat as their parent path. Renaming or moving the group means changing
// those as well.
constexpr InstanceTemplate kTargetTemplate{
    "Target", "An iSCSI target known to this initiator.", group_Target,
    256,      "Quilmar/iSCSIPhysicalHBA/LogicalHBA",      kTarget,
};

}  // namespace

}  // namespace toka::schema::iscsi

// Used whichever way the target became known; the difference lies in the creator, action and
// parameters the caller passes. Only the children of kTarget are described by this template.
// Portals and sessions have templates and initialize functions of their own and are built with the
// target as parent, so the target must exist first.
toka_node *initialize_Target(toka_node *parent, toka_node *creator, toka_node *action,
                             action_param_block *params) {
    return toka::schema::build_instance(toka::schema::iscsi::kTargetTemplate, parent, creator, action,
                                        params);
}

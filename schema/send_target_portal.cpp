// One address and port at which the initiator asks for the list of targets (SendTargets discovery): the
// login options of the discovery session kept in the portal's record of the SendTargets portal file, the
// portal's address, port and port MAC address, and the action that runs the discovery. Every portal is
// persistent, recorded as made by the Discovery group's AddSendTargetPortal.
#include "iscsi/handlers.h"
#include "schema/constructors_iscsi.h"
#include "schema/iscsi_rows.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Discovery_SendTargetPortal_SendTargetPortalLoginOptions_Authentication_ConfigureCHAP_action =
        toka::schema::iscsi::configure_chap_object();

// Made by the same kind of factory call as in target.cpp, but a separate object: a namespace-scope
// constexpr has internal linkage, so the CHAP actions of portals and of targets never share one.
// It has to stand before kAuthentication, whose initializer takes it.
constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Discovery_SendTargetPortal_SendTargetPortalLoginOptions_Authentication_DeleteCHAP_action =
        toka::schema::iscsi::delete_chap_object();

// TargetName is marked optional, so do_DiscoverTargets has to handle a call without it as a
// request for all targets.
constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Discovery_SendTargetPortal_DiscoverTargets_action =
        action_object_of(
            do_DiscoverTargets,
            {parameter(
                "TargetName", false, VT_STRING, "", 0, 255,
                "iSCSI name of the one target to ask for; all targets of the portal when not given.")});

namespace toka::schema::iscsi {

namespace {

// All six handler slots, the five credentials and the level after them, go to the discovery
// handler. Compare target.cpp, where two of the six are plain stored values.
constexpr auto kAuthentication = chap_rows(
    {handle_authentication_stploginoptions, handle_authentication_stploginoptions,
     handle_authentication_stploginoptions, handle_authentication_stploginoptions,
     handle_authentication_stploginoptions},
    handle_authentication_stploginoptions,
    ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Discovery_SendTargetPortal_SendTargetPortalLoginOptions_Authentication_ConfigureCHAP_action,
    ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Discovery_SendTargetPortal_SendTargetPortalLoginOptions_Authentication_DeleteCHAP_action);

// The nested tables are built from the inside out: kAuthentication first, then this one, then
// kSendTargetPortal. join puts the Authentication group after the rows of login_option_rows, the
// same rows a target gets with another handler.
constexpr auto kSendTargetPortalLoginOptions =
    join(login_option_rows(handle_stploginoptions),
         std::array{group("Authentication", "CHAP settings of the discovery session.", kAuthentication)});

// The address, port and MAC address are read-only stored values with no handler of their own to
// fetch them, so whoever creates the portal must store them; until then the port shows its default
// 3260.
constexpr Child kSendTargetPortal[] = {
    group("SendTargetPortalLoginOptions", "The login options of the discovery session.",
          kSendTargetPortalLoginOptions),
    prop("IPAddress", ACCESS_RO, VT_IPV4, "0.0.0.0", "", 0, 0, handle_internal_property,
         "Address of the portal (IPv4, or IPv6 where the adapter supports it)."),
    prop("PortNumber", ACCESS_RO, VT_INTEGER, "3260", "", 1024, 65535, handle_internal_property,
         "TCP port of the portal."),
    mac_address("PortMacAddress", ACCESS_RO, handle_internal_property,
                "MAC address of the adapter port the portal was added on."),
    action(
        "DiscoverTargets",
        ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Discovery_SendTargetPortal_DiscoverTargets_action,
        "Use this command to initiate discovery sessions. A discovery login will be sent to the IP address and port number specified in the OEMXRAddSendTargetPortal command. If discovery is successful, the iSCSI target will return its iSCSI name, allowing login just as a manually configured target. To login to the target, issue the command OEMXRLogin in the newly created Target group. This group is found in the /LogicalHBA(x)/iSCSI group."),
};
// Checked while compiling, so an incomplete table stops the build instead of reaching a client.
static_assert(rows_complete(kSendTargetPortal) && rows_complete(kSendTargetPortalLoginOptions) &&
              rows_complete(kAuthentication));

// The null stands where the target and session templates name their group function; a portal has
// none.
constexpr InstanceTemplate kSendTargetPortalTemplate{
    "SendTargetPortal",
    "A SendTargets discovery portal of this initiator.",
    nullptr,
    128,
    "Quilmar/iSCSIPhysicalHBA/LogicalHBA/Discovery",
    kSendTargetPortal,
};

}  // namespace

}  // namespace toka::schema::iscsi

// The template sits in an unnamed namespace, so other source files can build a portal only through
// this function. The result of build_instance is returned unchecked; the caller has to deal with a
// failure.
toka_node *initialize_SendTargetPortal(toka_node *parent, toka_node *creator, toka_node *action,
                                       action_param_block *params) {
    return toka::schema::build_instance(toka::schema::iscsi::kSendTargetPortalTemplate, parent, creator,
                                        action, params);
}

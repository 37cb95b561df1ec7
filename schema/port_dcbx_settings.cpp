// The priority-group and application-TLV settings of a port's DCBX, each in its administrator, peer and
// operational view. These groups parent the PG and ApplicationTLV instances; the application-TLV views
// rebuild theirs from the firmware on refresh, and the administrator's view adds and deletes them.
#include "port/handlers.h"
#include "schema/port_subgroups.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object
    ROOT_Quilmar_PortDiscoveryAndConfiguration_DCBX_ApplicationTLVGroups_AdministratorTLVSetting_AddApplicationTLV_action =
        action_object_of(
            do_AddApplicationTLV,
            {parameter("ProtocolSelector", true, VT_INTEGER, "", 0, 1,
                       "Protocol selector: 0 Ethernet (FCoE), 1 TCP (iSCSI)."),
             parameter(
                 "ProtocolID", true, VT_INTEGER, "", 0, 99999,
                 "Protocol identifier: the iSCSI TCP port for selector 1, the Ethertype for selector 0 (FCoE 0x8906 or 0x8914)."),
             parameter("PriorityBitMap", true, VT_STRING, "", 1, 4,
                       "Priorities that match the protocol, as a bit map, bit n for priority n."),
             parameter("OUI", false, VT_STRING, "", 1, 8, "Organisationally unique identifier of the TLV.")});

// The range 0 to 14 gives fifteen instance numbers, which agrees with the limit of 15 in the
// description of the AdministratorTLVSetting group. If that limit changes, this range has to move
// with it: the highest number is one less than the count.
constexpr action_object
    ROOT_Quilmar_PortDiscoveryAndConfiguration_DCBX_ApplicationTLVGroups_AdministratorTLVSetting_DeleteApplicationTLV_action =
        action_object_of(do_DeleteApplicationTLV,
                         {parameter("InstanceNumber", true, VT_INTEGER, "", 0, 14,
                                    "Number of the ApplicationTLV instance to delete.")});

namespace toka::schema {

namespace {

// ---- priority groups ----------------------------------------------------------------------------

constexpr Child pg15_membership(Side side) {
    // Holds a single priority as a number, not a bit map: priority 5 is "5" here, while in a
    // PriorityBitMap it would be 0x20. The row has its own handler, separate from the
    // handle_pg_feature_vars that serves the other rows of these views, and its access follows the
    // side.
    return prop("PG15PriorityMemberShip", access_for(side), VT_STRING, "0", "", 0, 7, handle_pg15_membership,
                "The RoCE priority (0 to 7).");
}

// Takes no side because the row is identical in the three views: read-only, between 2 and 5, with
// the lower bound as its default.
constexpr Child num_pg_supported() {
    return prop("NumPGSupported", ACCESS_RO, VT_INTEGER, "2", "", 2, 5, handle_pg_feature_vars,
                "Number of priority groups supported.");
}

// Unlike PFC and QCN, whose administrator views start as "No", priority groups start as enabled.
// The rows describe the feature as a whole; the single groups appear as PG instances beneath this
// view.
constexpr Child kAdministratorPGSetting[] = {
    pg15_membership(Side::Administrator),
    feature_advertise(Side::Administrator, handle_pg_feature_vars),
    feature_enabled(Side::Administrator, "Yes", handle_pg_feature_vars),
    feature_willing(Side::Administrator, handle_pg_feature_vars),
    num_pg_supported(),
};

// The administrator's five rows plus the error flag, with the RoCE priority read through the
// peer's side.
constexpr Child kPeerPGSetting[] = {
    pg15_membership(Side::Peer),
    feature_advertise(Side::Peer, handle_pg_feature_vars),
    feature_enabled(Side::Peer, "Yes", handle_pg_feature_vars),
    feature_error(handle_pg_feature_vars),
    feature_willing(Side::Peer, handle_pg_feature_vars),
    num_pg_supported(),
};

// Shows the outcome instead of the request: error, operational mode and sync state replace
// advertise, enabled and willing, while the RoCE priority and the group count remain.
constexpr Child kOperationalPGSettings[] = {
    pg15_membership(Side::Operational),
    feature_error(handle_pg_feature_vars),
    feature_operational_mode("True", handle_pg_feature_vars),
    feature_synced(handle_pg_feature_vars),
    num_pg_supported(),
};

// ---- application TLVs ---------------------------------------------------------------------------

constexpr Child kAdministratorTLVSetting[] = {
    feature_advertise(Side::Administrator, handle_app_feature_vars),
    feature_enabled(Side::Administrator, "Yes", handle_app_feature_vars),
    feature_willing(Side::Administrator, handle_app_feature_vars),
    action(
        "AddApplicationTLV",
        ROOT_Quilmar_PortDiscoveryAndConfiguration_DCBX_ApplicationTLVGroups_AdministratorTLVSetting_AddApplicationTLV_action,
        "Adds an application TLV; the new ApplicationTLV instance is persistent."),
    action(
        "DeleteApplicationTLV",
        ROOT_Quilmar_PortDiscoveryAndConfiguration_DCBX_ApplicationTLVGroups_AdministratorTLVSetting_DeleteApplicationTLV_action,
        "Deletes the ApplicationTLV instance with the given number."),
};

// Carries no add or delete action, because these TLVs come from the link partner. To change what
// the port itself announces, the actions of the administrator's view are used.
constexpr Child kPeerTLVSetting[] = {
    feature_advertise(Side::Peer, handle_app_feature_vars),
    feature_enabled(Side::Peer, "Yes", handle_app_feature_vars),
    feature_error(handle_app_feature_vars),
    feature_willing(Side::Peer, handle_app_feature_vars),
};

// Holds only the state of the feature as a whole. The protocols in effect and their priorities are
// in the ApplicationTLV instances under this view, built from kOperationalTLVTemplate.
constexpr Child kOperationalTLVSettings[] = {
    feature_error(handle_app_feature_vars),
    feature_operational_mode("True", handle_app_feature_vars),
    feature_synced(handle_app_feature_vars),
};

}  // namespace

// The groups here pass three arguments, without the group function that the application-TLV groups
// below add as a fourth. The bandwidth shares are percentages of one link, so two groups could
// hold 40 and 60, but raising one to 50 means lowering the other to 50.
constexpr Child port_dcbx_priority_groups[] = {
    group(
        "AdministratorPGSetting",
        "Priority groups as the administrator sets them: bandwidth shares in percent of the converged link for up to 8 groups of priorities, totalling 100.",
        kAdministratorPGSetting),
    group("PeerPGSetting", "Priority groups as the peer sent them.", kPeerPGSetting),
    group("OperationalPGSettings", "Priority groups in effect.", kOperationalPGSettings),
};
// This table is used by port_dcbx from another source file, where its rows cannot be read at
// compile time, so the check has to be made here.
static_assert(rows_complete(port_dcbx_priority_groups));

// Each view passes its own group function as the last argument, and a new view that rebuilds its
// instances would need one too. The group names are also the final path segments in the templates
// of port_application_tlv.cpp, including the plural of OperationalTLVSettings, so they must be
// changed in both places together.
constexpr Child port_dcbx_application_tlv_groups[] = {
    group(
        "AdministratorTLVSetting",
        "Application TLVs as the administrator sets them: each announces an upper-layer protocol and the priorities it uses (at most 15).",
        kAdministratorTLVSetting, group_AdministratorTLVSetting),
    group("PeerTLVSetting", "Application TLVs as the peer sent them.", kPeerTLVSetting, group_PeerTLVSetting),
    group("OperationalTLVSettings", "Application TLVs in effect.", kOperationalTLVSettings,
          group_OperationalTLVSettings),
};
// Covers the three groups for the same reason as the assertion on the priority groups: the table
// that includes them is compiled elsewhere.
static_assert(rows_complete(port_dcbx_application_tlv_groups));

}  // namespace toka::schema

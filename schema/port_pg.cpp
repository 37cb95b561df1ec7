// One priority group of a port's DCBX in each of the three views. All three views hold the same two
// properties; the administrator's bandwidth may also mark a group without limit (255), and only the
// administrator's groups can be configured.
#include "port/handlers.h"
#include "schema/constructors_port.h"
#include "schema/port_rows.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// Describes the rows of a priority group as constants and turns them into nodes on request. Two
// helpers make the Bandwidth and PriorityMembership rows, three tables collect them for the
// administrator's, the peer's and the operational view, and three templates tie each table to its
// parent path. The initialize functions at the end each hand one template to build_instance. The
// action object comes first because the administrator's table names it; its two parameters are
// both required, so neither value is sent without the other.
constexpr action_object
    ROOT_Quilmar_PortDiscoveryAndConfiguration_DCBX_PriorityGroups_AdministratorPGSetting_PG_ConfigurePGSettings_action =
        action_object_of(
            do_ConfigurePGSettings,
            {parameter(
                 "PriorityMembership", true, VT_STRING, "", 0, 7,
                 "Priorities of the group as a bit map, bit n for priority n; each priority belongs to one of the eight groups only; 0 for a group not in use."),
             parameter(
                 "Bandwidth", true, VT_INTEGER, "", 0, 255,
                 "Percentage of the link bandwidth for the group; the groups together total 100; 255 means no bandwidth limit.")});

namespace toka::schema {

namespace {

// Bandwidth stays read-only even for the administrator: ConfigurePGSettings sets it together with the
// membership so that the groups stay consistent.
constexpr Child pg_bandwidth(Side side) {
    // Names ACCESS_RO directly, since access_for(side) would give ACCESS_RW for the administrator.
    // The side decides the upper limit and the description: 255 for the administrator, to leave
    // room for the no-limit mark, and 100 for the other two.
    return prop(
        "Bandwidth", ACCESS_RO, VT_INTEGER, "0", "", 0, side == Side::Administrator ? 255 : 100,
        handle_bwg_props,
        side == Side::Administrator
            ? "Percentage of the link bandwidth for the traffic of the group's priorities; the groups together total 100; 255 marks a group without bandwidth limit."
            : "Percentage of the link bandwidth for the traffic of the group's priorities; the groups together total 100.");
}

constexpr Child pg_membership() {
    // Takes no side, so the row is the same in the three views. As an example, a group with
    // priorities 0 and 3 has bits 0 and 3 set, 1 + 8 = 9.
    return prop(
        "PriorityMembership", ACCESS_RO, VT_STRING, "0", "", 0, 7, handle_bwg_props,
        "Priorities of the group as a bit map, bit n for priority n; each priority belongs to one group only; 0 for a group not in use.");
}

constexpr Child kAdministratorPG[] = {
    pg_bandwidth(Side::Administrator),
    pg_membership(),
    action(
        "ConfigurePGSettings",
        ROOT_Quilmar_PortDiscoveryAndConfiguration_DCBX_PriorityGroups_AdministratorPGSetting_PG_ConfigurePGSettings_action,
        "Configures the priority group's membership and bandwidth."),
};
static_assert(rows_complete(kAdministratorPG));

constexpr Child kPeerPG[] = {pg_bandwidth(Side::Peer), pg_membership()};
constexpr Child kOperationalPG[] = {pg_bandwidth(Side::Operational), pg_membership()};

// The path names the group that holds the instances, not the instance itself, which is called PG
// below it.
constexpr InstanceTemplate kAdministratorPGTemplate{
    "PG",
    "One priority group as the administrator configures it.",
    nullptr,
    8,
    "Quilmar/PortDiscoveryAndConfiguration/DCBX/PriorityGroups/AdministratorPGSetting",
    kAdministratorPG,
};

constexpr InstanceTemplate kPeerPGTemplate{
    "PG",
    "One priority group as the peer sent it.",
    nullptr,
    8,
    "Quilmar/PortDiscoveryAndConfiguration/DCBX/PriorityGroups/PeerPGSetting",
    kPeerPG,
};

// The path ends in OperationalPGSettings, with an s that the administrator's and the peer's groups
// lack; the spelling belongs to the path and must not be evened out here alone.
constexpr InstanceTemplate kOperationalPGTemplate{
    "PG",
    "One priority group in effect.",
    nullptr,
    8,
    "Quilmar/PortDiscoveryAndConfiguration/DCBX/PriorityGroups/OperationalPGSettings",
    kOperationalPG,
};

}  // namespace

}  // namespace toka::schema

toka_node *initialize_AdministratorPGSetting_PG(toka_node *parent, toka_node *creator, toka_node *action,
                                                action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kAdministratorPGTemplate, parent, creator, action,
                                        params);
}

toka_node *initialize_PeerPGSetting_PG(toka_node *parent, toka_node *creator, toka_node *action,
                                       action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kPeerPGTemplate, parent, creator, action, params);
}

toka_node *initialize_OperationalPGSettings_PG(toka_node *parent, toka_node *creator, toka_node *action,
                                               action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kOperationalPGTemplate, parent, creator, action,
                                        params);
}

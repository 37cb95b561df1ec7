// The logical HBA of an iSCSI function: the initiator itself, always instance 0, whose number is the
// domain every firmware command below it carries. It holds the initiator's state, name, login options,
// QoS limits, statistics and SendTargets discovery; the targets follow these children.
#include "adapter/handlers.h"
#include "iscsi/handlers.h"
#include "schema/constructors_iscsi.h"
#include "schema/iscsi_rows.h"
#include "schema/iscsi_subgroups.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Discovery_AddSendTargetPortal_action =
    action_object_of(do_AddSendTargetPortal,
                     {parameter("IPAddress", true, VT_IPV4, "", 0, 0, "IPv4 or IPv6 address of the portal."),
                      parameter("PortNumber", true, VT_INTEGER, "", 1024, 65535, "TCP port of the portal.")});

// A portal is picked by its instance number, not by the address and port that AddSendTargetPortal
// took, so a client has to know the number first. The bounds are inclusive: 0 to 127 gives 128
// possible numbers.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Discovery_DeleteSendTargetPortal_action =
    action_object_of(do_DeleteSendTargetPortal,
                     {parameter("InstanceNumber", true, VT_INTEGER, "", 0, 127,
                                "Instance number of the SendTargetPortal to delete.")});

// There is no parameter list because the refresh applies to the whole initiator. A client that
// wants to rediscover a single portal has no argument here to name it with.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Discovery_RefreshAvailableTargets_action =
    action_object_of(do_RefreshAvailableTargets);

// For a list parameter the two numbers are text lengths, not values: "True" has 4 characters and
// "False" 5. For TargetName they are lengths too, and 223 is the same limit the initiator's own
// name has below. For PortNumber they are the values themselves. The two parameters marked false
// may be left out; the default port is mentioned only in the description text, so a change of that
// default must be made there as well as in the handler.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_AddTarget_action = action_object_of(
    do_AddTarget,
    {parameter("TargetName", true, VT_STRING, "", 6, 223, "iSCSI name of the target."),
     parameter("IPAddress", true, VT_IPV4, "", 0, 0, "IPv4 or IPv6 address of the target's portal."),
     parameter("PortNumber", false, VT_INTEGER, "", 1024, 65535,
               "TCP port of the target's portal; 3260 when not given."),
     parameter("BootTarget", false, VT_LIST, "True,False", 4, 5,
               "True to make the target's session a boot session.")});

// The bound admits 256 although instances end at 255; the handler refuses a number without an instance.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_DeleteTarget_action = action_object_of(
    do_DeleteTarget,
    {parameter("InstanceNumber", true, VT_INTEGER, "", 0, 256, "Instance number of the Target to delete.")});

namespace toka::schema::iscsi {

namespace {

// The bounds follow the firmware's initiator-name record: 224 bytes of name and 32 of alias, each with
// its terminating zero.
constexpr Child kInitiatoriSCSIName[] = {
    prop("InitiatoriSCSIName", ACCESS_RW, VT_STRING, "iqn.xr", "", 1, 223, handle_name_params,
         "iSCSI qualified name of the initiator, shared by the logical HBAs of every adapter."),
    prop("InitiatorAlias", ACCESS_RW, VT_STRING, "xr", "", 0, 31, handle_name_params,
         "User-friendly alias of the initiator name, shared the same way."),
};

// A value of 0 sets no limit.
constexpr Child kiSCSIQoS[] = {
    prop("MinBitsPerSecond", ACCESS_RO, VT_INTEGER, "0", "", 0, 1000, handle_iscsi_bandwidth_softcap,
         "Minimum iSCSI throughput in units of 100 Mbit/s; 0 means no limit."),
    prop("MaxBitsPerSecond", ACCESS_RO, VT_INTEGER, "0", "", 0, 1000, handle_iscsi_bandwidth_softcap,
         "Maximum iSCSI throughput in units of 100 Mbit/s; 0 means no limit."),
    prop("MaxBytesPerSecond", ACCESS_RW, VT_INTEGER, "0", "", 0, 1280, handle_MaxBytesPerSecond,
         "Maximum iSCSI throughput in units of 1 MB/s; 0 means no limit."),
    prop("MaxIosPerSecond", ACCESS_RW, VT_INTEGER, "0", "", 0, 250, handle_MaxIosPerSecond,
         "Maximum iSCSI I/O operations per second in units of 1024; 0 means no limit."),
};

// This table holds commands and no properties. The portals themselves are SendTargetPortal
// instances, which is why they have no rows here and why the group built from this table in
// kLogicalHBA is given the callback group_Discovery. Each name is written twice, as the row's text
// and inside the action object's identifier, and the compiler does not compare the two, so check
// the pairing by eye when adding or copying a row.
constexpr Child kDiscovery[] = {
    action("AddSendTargetPortal",
           ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Discovery_AddSendTargetPortal_action,
           "Adds a SendTargets portal with the initiator's login options and CHAP settings."),
    action("DeleteSendTargetPortal",
           ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Discovery_DeleteSendTargetPortal_action,
           "Deletes the given SendTargetPortal instance."),
    action("RefreshAvailableTargets",
           ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Discovery_RefreshAvailableTargets_action,
           "Runs discovery again and refreshes the targets of the logical HBA."),
};

// The subgroup tables above must stay defined before this one, since a constant expression can
// only use what is already declared. Discovery is the one group here with a callback; the other
// groups have a fixed set of children. The login options appear twice on purpose: the first group
// shows the defaults of the keys, the second the values configured for this initiator, which
// AddSendTargetPortal then uses for a new portal.
constexpr Child kLogicalHBA[] = {
    false_true("Enabled", ACCESS_RW, handle_iSCSIPhysicalHBA_LogicalHBA_Enabled,
               "Whether iSCSI is enabled on this logical HBA; LogicalHBA0 cannot be disabled."),
    prop("IfName", ACCESS_RO, VT_STRING, "vmhba", "", 1, 32, handle_internal_property,
         "The host's name of this iSCSI adapter as the iSCSI driver reports it."),
    group("InitiatoriSCSIName", "The initiator node's iSCSI name and alias.", kInitiatoriSCSIName),
    group("InitiatorDefaultLoginOptions", "The default values of the iSCSI login keys.",
          initiator_default_login_option_rows),
    group("InitiatorLoginOptions", "The login options and CHAP settings configured for this initiator.",
          initiator_login_option_rows),
    group("iSCSIQoS", "Throughput limits of the iSCSI traffic of this logical HBA.", kiSCSIQoS),
    group("iSCSIStatistics", "The initiator's statistics as the firmware keeps them.",
          initiator_statistics_rows),
    group("Discovery", "SendTargets discovery of this initiator.", kDiscovery, group_Discovery),
    action("AddTarget", ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_AddTarget_action,
           "Adds a target with its portal and makes its login persistent."),
    action("DeleteTarget", ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_DeleteTarget_action,
           "Deletes the given Target instance; refused while a session to it is logged in."),
};
// The check runs while compiling, which is possible because the table and its rows are constexpr.
// A row that fails it stops the build instead of showing up when a client reads the tree.
static_assert(rows_complete(kLogicalHBA));

// The 1 is the instance limit, so 0 is the one valid instance number, and the null pointer means
// that this node has no refresh callback of its own. The path names the parent; kLUNTemplate
// spells out a longer path that contains "LogicalHBA", so renaming this node means changing that
// text too.
constexpr InstanceTemplate kLogicalHBATemplate{
    "LogicalHBA", "The iSCSI initiator of this function.", nullptr, 1, "Quilmar/iSCSIPhysicalHBA",
    kLogicalHBA,
};

}  // namespace

}  // namespace toka::schema::iscsi

// Defined at global scope, outside the schema namespace, so the template in the unnamed namespace
// is reached through toka::schema::iscsi. The work is left to the shared builder; this function
// contributes nothing but the choice of template.
toka_node *initialize_LogicalHBA(toka_node *parent, toka_node *creator, toka_node *action,
                                 action_param_block *params) {
    // The four arguments go on in the order they came, behind the template, and the builder's
    // result is returned as it is. Neither the pointers nor the result are checked here.
    return toka::schema::build_instance(toka::schema::iscsi::kLogicalHBATemplate, parent, creator, action,
                                        params);
}

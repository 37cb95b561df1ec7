// One address and port through which a target is reached. Portals are never persistent: the saved-target
// file keeps them instead, and the values are stored right after construction.
#include "schema/constructors_iscsi.h"
#include "schema/iscsi_rows.h"

namespace toka::schema::iscsi {

namespace {

constexpr Child kTargetPortal[] = {
    prop("TargetIPAddress", ACCESS_RO, VT_IPV4, "0.0.0.0", "", 0, 0, handle_internal_property,
         "Address of the portal (IPv4, or IPv6 where the adapter supports it)."),
    prop("TargetPortNumber", ACCESS_RO, VT_INTEGER, "1036", "", 1, 65535, handle_internal_property,
         "TCP port of the portal."),
    prop("PortalGroupTag", ACCESS_RO, VT_INTEGER, "0", "", 0, 255, handle_internal_property,
         "Target portal group tag."),
};

constexpr InstanceTemplate kTargetPortalTemplate{
    "TargetPortal",
    "A network portal of the target.",
    nullptr,
    64,
    "Quilmar/iSCSIPhysicalHBA/LogicalHBA/Target",
    kTargetPortal,
};

}  // namespace

}  // namespace toka::schema::iscsi

toka_node *initialize_TargetPortal(toka_node *parent, toka_node *creator, toka_node *action,
                                   action_param_block *params) {
    return toka::schema::build_instance(toka::schema::iscsi::kTargetPortalTemplate, parent, creator, action,
                                        params);
}

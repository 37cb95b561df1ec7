// The SendTargets portals of a logical HBA's Discovery group.
#include "iscsi/discovery.h"

#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "iscsi/net_support.h"
#include "iscsi/saved_records.h"
#include "iscsi/tree_access.h"

using namespace toka::iscsi;

uint32_t do_DeleteSendTargetPortal(toka_node *group, toka_node *, char params[6][256]) {
    toka_node *portal = get_selected_group_node(group, "SendTargetPortal", params[0]);
    if (portal == nullptr) {
        toka_set_last_status(20, kInvalidInstance);
        return 1;
    }
    char ip[256], port[256];
    if (!read_property(portal, "IPAddress", ip) || !read_property(portal, "PortNumber", port)) return 1;
    // Targets found through the portal stay; only its own records go.
    if (TOKA_remove_entry_from_file(group->parent, "", ip, port, 0, 1) != 0) return 1;
    return delete_group(portal);
}

#include "iscsi/tree_access.h"

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/tree.h"

namespace toka::iscsi {

bool record_key(toka_node *lhba, RecordKey &key) {
    toka_node *function =
        lhba != nullptr ? backend::enclosing_group(lhba->parent, "iSCSIPhysicalHBA") : nullptr;
    toka_node *adapter =
        function != nullptr ? backend::enclosing_group(function->parent, "Quilmar") : nullptr;
    if (adapter == nullptr || !is_instance_group(lhba)) return false;
    key.adapter = "Quilmar" + std::to_string(backend::instance_number(adapter));
    key.function = "iSCSIPhysicalHBA" + std::to_string(backend::instance_number(function));
    key.lhba = "LogicalHBA" + std::to_string(backend::instance_number(lhba));
    return true;
}

uint32_t delete_group(toka_node *group) {
    if (group == nullptr) return 1;
    if (group->link_count != 0) return TOKA_ERR_LINKED;
    toka_release_nhandles(group);
    return delete_node(group);
}

}  // namespace toka::iscsi

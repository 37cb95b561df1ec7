// The tree calls of the iSCSI subsystem's own: the record key under which a logical HBA's records are
// persisted, and the deletion of a group with the back-end records of its subtree.
#pragma once

#include <cstdint>
#include <string>

#include "engine/node.h"

namespace toka::iscsi {

// The first three fields of every persisted record: the display names of the adapter group, the
// iSCSI function and the logical HBA that hold a node.
struct RecordKey {
    std::string adapter;
    std::string function;
    std::string lhba;
};
// The key of the logical HBA; false when the node does not sit below an adapter and a function.
bool record_key(toka_node *lhba, RecordKey &key);

// Deletes a group with its subtree, releasing the subtree's back-end records first: 0 or the delete's
// status.
uint32_t delete_group(toka_node *group);

}  // namespace toka::iscsi

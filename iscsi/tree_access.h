// Small tree calls the iSCSI handlers share: property texts read through their handlers or from their
// stored values, cached stores, case-blind comparison and the record key of a logical HBA.
#pragma once

#include <string>
#include <string_view>

#include "engine/node.h"
#include "iscsi/net_support.h"

namespace toka::iscsi {

// The child property's text read through its handler, as a login or a file record needs it: false (the
// text empty) when there is no such property or the handler fails.
bool read_text(toka_node *group, const char *name, std::string &out);
// The child property's stored value, without its handler; false when there is no such property.
bool stored_text(toka_node *group, const char *name, std::string &out);
// Stores the text as the child property's cached value; false when there is no such property.
bool store_text(toka_node *group, const char *name, std::string_view text);

bool iequals(std::string_view a, std::string_view b);
// Copies the text into a value buffer of 256 bytes, cut to 255 characters and terminated.
void copy_into(char *out, std::string_view text);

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

// The tree calls of the iSCSI subsystem's own: the record key under which a logical HBA's records are
// persisted, and a property looked up in each of many groups built from one template.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/node.h"
#include "toka/toka.h"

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

// The named property of each of many groups built from one template, as a walk over every Target of a
// logical HBA meets them: the first group's is looked up by name, and a later group's is the child at
// the same place among its children when that child was built from the same template row (it carries
// the schema's own name text and is a property), so that a walk over hundreds of groups does not look
// the name up in each; a child that does not fit is looked up by name. For groups built from one
// template the answer is internal_get_node's: the row's property is the only child of that name.
class EachProperty {
  public:
    explicit EachProperty(const char *name) : name_(name) {}
    // The group's property of that name (a link followed to it); NULL when it has none.
    toka_node *of(toka_node *group);
    // Its value as reading it through its handler gives, where the handler is the plain one that answers
    // the stored value (the text is the stored value then); else read through the handler into the
    // buffer. NULL when the group has no such property or the read fails.
    const char *value(toka_node *group, char buffer[TOKA_VALUE_LEN]);
    // Its stored value, without the handler; NULL when the group has no such property.
    const char *stored(toka_node *group);

  private:
    const char *name_;
    const char *row_name_ = nullptr;  // the name text of the property last found by name
    size_t place_ = 0;                // and its place among its group's children
};

}  // namespace toka::iscsi

// The index of child names: finds a group's child by display name without walking its siblings. It is
// keyed on the parent and the display name folded to lower case ("Target3" for instance 3 of Target),
// and counts the siblings that share a key, since properties, actions and static groups may share a
// name; only a key one sibling holds is answered from the index.
#pragma once

#include "engine/node.h"

namespace toka::store {

enum class IndexAnswer {
    Unknown,  // the index cannot tell (several siblings share the name, or it is not kept): walk the list
    Absent,   // no child of the parent has this display name
    Unique,   // exactly one child has it
};

void index_add(hm_hierarchy *h, toka_node *node);
void index_remove(hm_hierarchy *h, toka_node *node);
IndexAnswer index_find(const hm_hierarchy *h, const toka_node *parent, const char *name, toka_node **found);
void index_release(hm_hierarchy *h);

}  // namespace toka::store

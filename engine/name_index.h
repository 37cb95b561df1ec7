// The index of child names: finds a group's child by display name without walking its siblings. Each
// group with more than a handful of children keeps its own table, keyed on the display name folded to
// lower case ("target3" for instance 3 of Target), beside its child list: a lookup touches the group and
// its table only, and a build fills the tables of the groups it is building, never one large table
// spread over the whole tree. A key counts the siblings that share it, since properties, actions and
// static groups may share a name; only a key one sibling holds is answered from the index. A group
// with few children keeps none: its list is shorter to walk than a table is to reach.
#pragma once

#include "engine/node.h"

namespace toka::store {

enum class IndexAnswer {
    Unknown,  // the index cannot tell (several siblings share the name, or it is not kept): walk the list
    Absent,   // no child of the parent has this display name
    Unique,   // exactly one child has it
};

// After the node was linked below its parent.
void index_add(toka_node *node);
// Before the node is unlinked from its parent.
void index_remove(toka_node *node);
IndexAnswer index_find(const toka_node *parent, const char *name, toka_node **found);
// Releases the group's table; called when the group's payload goes.
void index_release(group_payload *g);
// Releases every table the tree pool does not hold, for a store that lets its only tree go at once
// together with that pool.
void index_release_all();

}  // namespace toka::store

// What the node store's own source files share; nothing outside the store uses it.
#pragma once

#include "engine/node.h"

namespace toka::store {

// True while the descriptor's table holds this very node under the node's tag.
inline bool holds(const hm_hierarchy *h, const toka_node *n) {
    return h != nullptr && n != nullptr && h->table != nullptr && n->tag >= 0 && n->tag < h->capacity &&
           h->table[n->tag] == n;
}

// Deletes the node with its subtree, without looking at the node's own link count; links that point
// at any deleted node are deleted first.
void destroy(toka_node *node, hm_hierarchy *h);

// Deletes every tree the descriptor's table still holds.
void drop_trees(hm_hierarchy *h);

// Child-list surgery. The list's ends point back at the group; the group's own next and previous
// pointers belong to its parent's list and are never touched here.
void append_child(toka_node *parent, toka_node *node);
void insert_before(toka_node *parent, toka_node *pos, toka_node *node);
void insert_after(toka_node *parent, toka_node *pos, toka_node *node);
void unlink_child(toka_node *parent, toka_node *node);

}  // namespace toka::store

// Deleting nodes: whole subtrees, their instance anchors, and every link that would otherwise be left
// pointing at a deleted node.
#include <cstring>

#include "engine/name_index.h"
#include "engine/node.h"
#include "engine/store_internal.h"

namespace {

using toka::store::destroy;
using toka::store::holds;

// Links are made only by hierarchy restore, so they are few: a scan of the tables for the links to one
// node is cheaper than keeping back-references on every node.
void drop_links_to(toka_node *target) {
    for (int i = 0; i < hierarchy_count && target->link_count > 0; ++i) {
        hm_hierarchy *h = hierarchy_table[i];
        for (int32_t t = 0; t < h->capacity && target->link_count > 0; ++t) {
            toka_node *n = h->table[t];
            if (n != nullptr && n->kind == NODE_LINK && link_of(n)->target == target) destroy(n, h);
        }
    }
}

void leave_instance_ring(toka_node *node) {
    instance_record *rec = group_of(node)->instance;
    toka_node *prev = rec->prev_instance;
    toka_node *next = rec->next_instance;
    clear_bit(rec->bitmap, rec->max_instances, rec->number - rec->base);
    if (prev == nullptr || next == nullptr) return;
    group_of(prev)->instance->next_instance = next;
    group_of(next)->instance->prev_instance = prev;
    // The anchor alone in its ring: this was the last instance under its parent.
    if (prev == next && group_of(prev)->instance->number == -1) {
        toka_node **link = &group_of(prev->parent)->anchors;
        while (*link != nullptr && *link != prev) link = &group_of(*link)->next_anchor;
        if (*link == prev) *link = group_of(prev)->next_anchor;
        toka_dfree(group_of(prev)->instance);
        toka_dfree(prev->payload);
        toka_dfree(prev);
    }
    rec->prev_instance = rec->next_instance = nullptr;
}

void free_payload(toka_node *node) {
    switch (node->kind) {
        case NODE_GROUP:
            toka::store::index_release(group_of(node));
            toka_dfree(group_of(node)->instance);
            release_params(&group_of(node)->params);
            toka_dfree(node->payload);
            break;
        case NODE_PROPERTY:
            release_value(prop_of(node));
            toka_dfree(node->payload);
            break;
        case NODE_LINK:
            release_params(&link_of(node)->params);
            toka_dfree(node->payload);
            break;
        default:  // an action's payload is its static action object
            break;
    }
    node->payload = nullptr;
}

void free_anchors(toka_node *group) {
    for (toka_node *a = group_of(group)->anchors; a != nullptr;) {
        toka_node *next = group_of(a)->next_anchor;
        toka_dfree(group_of(a)->instance);
        toka_dfree(a->payload);
        toka_dfree(a);
        a = next;
    }
}

// A static record and the static records below it leave the tree: ROOT and what it holds directly stay
// for the next build, unlinked and without payloads.
void unlink_static(toka_node *n) {
    if (n->kind == NODE_GROUP && n->payload != nullptr) {
        for (toka_node *c = group_of(n)->first_child; c != n && c != nullptr;) {
            toka_node *next = c->next;
            if ((c->flags & NODE_TREE_RECORD) == 0) unlink_static(c);
            c = next;
        }
    }
    n->payload = nullptr;
    n->link_count = 0;
    n->next = n->prev = nullptr;
}

// The only tree there is goes at once when all its records came from the tree pool: the pool is let go
// whole, without reading a record of it. Only the static records, the instance rows and the name
// tables are visited; no link from another tree can point into this one.
bool drop_at_once(hm_hierarchy *h) {
    if (h->foreign_records || h->roots != 1 || h->root == nullptr || !holds(h, h->root) ||
        !toka_can_release_tree_blocks())
        return false;
    unlink_static(h->root);
    toka_clear_instance_rows();
    toka::store::index_release_all();
    std::memset(h->table, 0, static_cast<size_t>(h->capacity) * sizeof(toka_node *));
    std::memset(h->tag_bitmap, 0, (static_cast<size_t>(h->capacity) + 7) / 8);
    h->first_free = 0;
    h->roots = 0;
    toka_release_tree_blocks();
    return true;
}

// The teardown of the only tree there is: every node goes, so no child list, ring, link count or index
// entry needs mending on the way, and the table is walked once in tag order, which is the order the
// records were made in, instead of following the child lists.
void drop_everything(hm_hierarchy *h) {
    if (drop_at_once(h)) return;
    for (int32_t t = 0; t < h->capacity; ++t) {
        toka_node *n = h->table[t];
        if (n == nullptr) continue;
        h->table[t] = nullptr;
        if (n->kind == NODE_GROUP && n->payload != nullptr) {
            instance_record *rec = group_of(n)->instance;
            if (rec != nullptr) clear_bit(rec->bitmap, rec->max_instances, rec->number - rec->base);
            free_anchors(n);
        }
        free_payload(n);
        if ((n->flags & NODE_TREE_RECORD) == 0) {
            // A static record (ROOT and its properties) stays for the next build, unlinked.
            n->link_count = 0;
            n->next = n->prev = nullptr;
            continue;
        }
        if ((n->flags & NODE_STATIC_TEXT) == 0) {
            toka_dfree(n->name);
            toka_dfree(n->description);
        }
        toka_dfree(n);
    }
    std::memset(h->tag_bitmap, 0, (static_cast<size_t>(h->capacity) + 7) / 8);
    h->first_free = 0;
    h->roots = 0;
}

}  // namespace

namespace toka::store {

void destroy(toka_node *node, hm_hierarchy *h) {
    if (!holds(h, node)) return;
    if (node->link_count > 0) drop_links_to(node);
    // Records below an instance group, and links, were copied onto the heap by whoever made them;
    // ROOT and its properties are static.
    const bool heap = (node->flags & NODE_TREE_RECORD) != 0;
    if (node->kind == NODE_LINK) {
        toka_node *target = link_of(node)->target;
        if (target != nullptr && target->link_count > 0) --target->link_count;
    }
    if (node->kind == NODE_GROUP) {
        // Always the current first child: deleting one child may also delete linked siblings.
        group_payload *g = group_of(node);
        while (g->first_child != node) destroy(g->first_child, h);
        if (g->instance != nullptr) leave_instance_ring(node);
    }
    const int32_t tag = node->tag;
    index_remove(node);
    clear_bit(h->tag_bitmap, h->capacity, tag);
    if (tag < h->first_free) h->first_free = tag;
    if (node->parent != node && node->parent != nullptr) {
        unlink_child(node->parent, node);
    } else if (node->parent == node && h->roots > 0) {
        --h->roots;
    }
    h->table[tag] = nullptr;
    free_payload(node);
    if (heap) {
        if ((node->flags & NODE_STATIC_TEXT) == 0) {
            toka_dfree(node->name);
            toka_dfree(node->description);
        }
        toka_dfree(node);
    }
}

void drop_trees(hm_hierarchy *h) {
    if (h->table == nullptr) return;
    if (hierarchy_count == 1 && hierarchy_table[0] == h) {
        drop_everything(h);
        return;
    }
    // Links of another tree may point into this one: they go with their targets, one by one.
    for (int32_t t = 0; t < h->capacity; ++t) {
        toka_node *n = h->table[t];
        if (n != nullptr && n->parent == n) destroy(n, h);
    }
}

}  // namespace toka::store

uint32_t delete_node(toka_node *node) {
    if (node == nullptr) return 1;
    if (node->link_count != 0) return 4;
    hm_hierarchy *h = hm_find_hierarchy_by_node(node);
    if (h != nullptr) destroy(node, h);
    return 0;
}

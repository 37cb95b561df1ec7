// Linking nodes into the tree: the duplicate rule, the choice of a tag, child lists and instance rings.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "engine/name_index.h"
#include "engine/node.h"
#include "engine/store_internal.h"

namespace toka::store {

void append_child(toka_node *parent, toka_node *node) {
    group_payload *g = group_of(parent);
    if (g->first_child == parent) {
        g->first_child = g->last_child = node;
        node->prev = node->next = parent;
        return;
    }
    insert_after(parent, g->last_child, node);
}

void insert_before(toka_node *parent, toka_node *pos, toka_node *node) {
    node->next = pos;
    node->prev = pos->prev;
    if (pos->prev == parent) {
        group_of(parent)->first_child = node;
    } else {
        pos->prev->next = node;
    }
    pos->prev = node;
}

void insert_after(toka_node *parent, toka_node *pos, toka_node *node) {
    node->prev = pos;
    node->next = pos->next;
    if (pos->next == parent) {
        group_of(parent)->last_child = node;
    } else {
        pos->next->prev = node;
    }
    pos->next = node;
}

void unlink_child(toka_node *parent, toka_node *node) {
    group_payload *g = group_of(parent);
    if (node->prev == parent) {
        g->first_child = node->next;
    } else {
        node->prev->next = node->next;
    }
    if (node->next == parent) {
        g->last_child = node->prev;
    } else {
        node->next->prev = node->prev;
    }
    node->prev = node->next = nullptr;
}

}  // namespace toka::store

namespace {

using toka::store::holds;

instance_record *instance_of(const toka_node *n) {
    return group_of(n)->instance;
}

bool same_name_nocase(const char *a, const char *b) {
    return strcasecmp(a ? a : "", b ? b : "") == 0;
}

bool is_group_with_payload(const toka_node *n) {
    return n != nullptr && n->kind == NODE_GROUP && n->payload;
}

toka_node *make_anchor(toka_node *parent, const instance_record *like) {
    auto *anchor = static_cast<toka_node *>(toka_tree_alloc(sizeof(toka_node)));
    auto *payload = static_cast<group_payload *>(toka_tree_alloc(sizeof(group_payload)));
    auto *record = static_cast<instance_record *>(toka_tree_alloc(sizeof(instance_record)));
    if (anchor == nullptr || payload == nullptr || record == nullptr) {
        toka_dfree(anchor);
        toka_dfree(payload);
        toka_dfree(record);
        return nullptr;
    }
    std::memset(anchor, 0, sizeof *anchor);
    std::memset(payload, 0, sizeof *payload);
    std::memset(record, 0, sizeof *record);
    record->bitmap = like->bitmap;
    record->max_instances = like->max_instances;
    record->base = like->base;
    record->number = -1;
    payload->first_child = payload->last_child = anchor;
    payload->instance = record;
    anchor->tag = -1;
    anchor->kind = NODE_GROUP;
    anchor->parent = parent;
    anchor->payload = payload;
    payload->next_anchor = group_of(parent)->anchors;
    group_of(parent)->anchors = anchor;
    return anchor;
}

// The lowest instance of the ring an anchor closes, or NULL when the ring is empty.
toka_node *lowest_of(toka_node *anchor) {
    toka_node *lowest = instance_of(anchor)->next_instance;
    return lowest != anchor ? lowest : nullptr;
}

// The anchor of the ring of the named group's instances below the parent (names compared exactly).
toka_node *ring_anchor(const toka_node *parent, const char *name) {
    for (toka_node *a = group_of(parent)->anchors; a != nullptr; a = group_of(a)->next_anchor) {
        const toka_node *lowest = lowest_of(a);
        if (lowest != nullptr && lowest->name != nullptr && std::strcmp(lowest->name, name) == 0) return a;
    }
    return nullptr;
}

// Whether a ring whose group name equals the node's without regard to case holds its number. Each ring
// is walked down from its highest instance, so a check for the next number costs one step.
bool instance_number_taken(const toka_node *node) {
    const int32_t number = instance_of(node)->number;
    for (toka_node *a = group_of(node->parent)->anchors; a != nullptr; a = group_of(a)->next_anchor) {
        const toka_node *lowest = lowest_of(a);
        if (lowest == nullptr || !same_name_nocase(lowest->name, node->name)) continue;
        for (toka_node *i = instance_of(a)->prev_instance; i != a; i = instance_of(i)->prev_instance) {
            if (i == node) continue;
            if (instance_of(i)->number == number) return true;
            if (instance_of(i)->number < number) break;
        }
    }
    return false;
}

// Puts an instance into its ring and its parent's child list: instances of one group stand together in
// ascending number order, in the ring as in the list. False when a first instance's anchor cannot be
// allocated (nothing changed then).
bool place_instance(toka_node *node) {
    toka_node *parent = node->parent;
    instance_record *rec = instance_of(node);
    group_payload *g = group_of(node);
    toka_node *anchor = ring_anchor(parent, node->name);
    if (anchor == nullptr) {
        anchor = make_anchor(parent, rec);
        if (anchor == nullptr) return false;
        g->first_child = g->last_child = node;
        instance_of(anchor)->next_instance = instance_of(anchor)->prev_instance = node;
        rec->next_instance = rec->prev_instance = anchor;
        toka::store::append_child(parent, node);
        return true;
    }
    g->first_child = g->last_child = node;
    // Walk down from the highest instance: creation in ascending order then costs one step.
    toka_node *before = instance_of(anchor)->prev_instance;
    while (before != anchor && instance_of(before)->number > rec->number) {
        before = instance_of(before)->prev_instance;
    }
    toka_node *after = instance_of(before)->next_instance;
    rec->prev_instance = before;
    rec->next_instance = after;
    instance_of(before)->next_instance = node;
    instance_of(after)->prev_instance = node;
    if (after != anchor) {
        toka::store::insert_before(parent, after, node);
    } else {
        toka::store::insert_after(parent, before, node);
    }
    return true;
}

// Whether every record the node holds now came from toka_tree_alloc. Values and parameter blocks
// written later always do.
bool records_from_tree_pool(const toka_node *node) {
    if ((node->flags & NODE_TREE_RECORD) != 0) {
        if (!toka_is_tree_block(node)) return false;
        if ((node->flags & NODE_STATIC_TEXT) == 0) {
            if (node->name != nullptr && !toka_is_tree_block(node->name)) return false;
            if (node->description != nullptr && !toka_is_tree_block(node->description)) return false;
        }
    }
    if (node->kind == NODE_ACTION) return true;
    if (!toka_is_tree_block(node->payload)) return false;
    switch (node->kind) {
        case NODE_GROUP: {
            const group_payload *g = group_of(node);
            return (g->instance == nullptr || toka_is_tree_block(g->instance)) &&
                   (g->params == nullptr || toka_is_tree_block(g->params));
        }
        case NODE_PROPERTY: {
            const prop_value &v = prop_of(node)->value;
            return v.owned == 0 || toka_is_tree_block(v.text);
        }
        case NODE_LINK:
            return link_of(node)->params == nullptr || toka_is_tree_block(link_of(node)->params);
        default:
            return false;
    }
}

// Serials start at 1 so that 0 means "no node"; a wrap after 2^32 nodes skips 0 as well.
uint32_t next_serial() {
    static uint32_t last = 0;
    if (++last == 0) ++last;
    return last;
}

// The lowest free tag, growing the table when every tag is taken; -1 when the table is full.
int32_t choose_tag(hm_hierarchy *h) {
    int32_t tag = get_first_zero_from(h->tag_bitmap, h->capacity, h->first_free);
    if (tag < 0) {
        if (h->capacity >= h->highest_valid_tag) {
            std::puts("Hierarchy FULL!");
            return -1;
        }
        if (reinit_hm(h) != 0) return -1;
        tag = get_first_zero_from(h->tag_bitmap, h->capacity, h->first_free);
        if (tag < 0) return -1;
    }
    if (tag > h->highest_valid_tag) {
        std::printf("BUG %d\n", tag);
        return -1;
    }
    return tag;
}

}  // namespace

uint32_t node_exists(const toka_node *node) {
    if (node == nullptr || node->parent == nullptr || node->parent == node) return 0;
    const toka_node *parent = node->parent;
    if (!is_group_with_payload(parent)) return 0;
    const bool instance = is_instance_group(node);
    const bool link = node->kind == NODE_LINK && node->payload != nullptr;
    // Properties, actions and static groups may share a name with a sibling.
    if (!instance && !link) return 0;
    if (instance) return instance_number_taken(node) ? 1 : 0;
    for (const toka_node *c = group_of(parent)->first_child; c != parent; c = c->next) {
        if (c == node || c->kind != node->kind || !same_name_nocase(c->name, node->name)) continue;
        if (instance && is_instance_group(c) && instance_of(c)->number == instance_of(node)->number) return 1;
        if (link && c->payload != nullptr && link_of(c)->target == link_of(node)->target) return 1;
    }
    return 0;
}

int32_t add_node(toka_node *node, hm_hierarchy *h) {
    if (node == nullptr || h == nullptr || h->table == nullptr || node->parent == nullptr) return -1;
    if (node->kind < NODE_GROUP || node->kind > NODE_LINK || node->payload == nullptr) return -1;
    if (holds(h, node)) return -1;  // already linked
    toka_node *parent = node->parent;
    const bool root = parent == node;
    // The parent must be a linked group of the same hierarchy, or the child list would be written
    // into a payload that is not a group's.
    if (!root && (!is_group_with_payload(parent) || !holds(h, parent))) return -1;
    if (node_exists(node)) return -1;

    const int32_t tag = choose_tag(h);
    if (tag < 0) return -1;
    if (root) {
        node->next = node->prev = node;
    } else if (is_instance_group(node)) {
        if (!place_instance(node)) return -1;
    } else {
        toka::store::append_child(parent, node);
    }
    if (node->kind == NODE_GROUP && !is_instance_group(node)) {
        group_of(node)->first_child = group_of(node)->last_child = node;
    }
    node->tag = tag;
    node->serial = next_serial();
    // Whose record this is never changes once it is linked: it is settled here, from the parent's, and
    // not again when it goes. A link or an instance group is the tree's own, and so is whatever stands
    // below one.
    const bool below_instance = !root && (parent->flags & NODE_TREE_RECORD) != 0;
    if (node->kind == NODE_LINK || is_instance_group(node) || below_instance) {
        node->flags |= NODE_TREE_RECORD;
    } else {
        node->flags &= ~NODE_TREE_RECORD;
    }
    set_bit(h->tag_bitmap, h->capacity, tag);
    h->table[tag] = node;
    h->first_free = tag + 1;
    if (root) ++h->roots;
    if (!h->foreign_records && !records_from_tree_pool(node)) h->foreign_records = true;
    toka::store::index_add(node);
    return tag;
}

toka_node *get_first_instance(toka_node *group, const char *class_name) {
    if (!is_group_with_payload(group) || class_name == nullptr) return nullptr;
    // Only instance groups count: a link or a static group of the same name is never an instance, and
    // only instances stand in the rings.
    toka_node *anchor = ring_anchor(group, class_name);
    return anchor != nullptr ? lowest_of(anchor) : nullptr;
}

toka_node *get_dynamic_ancester(toka_node *node) {
    if (node == nullptr) return nullptr;
    if (is_instance_group(node)) return node;
    for (toka_node *p = node->parent; p != nullptr && p->tag != 0; p = p->parent) {
        if (is_instance_group(p)) return p;
        if (p->parent == p) break;
    }
    return nullptr;
}

toka_node *final_target(toka_node *n) {
    // Links are made to existing nodes only, so a chain cannot loop; the bound guards a damaged one.
    for (int hops = 0; n != nullptr && n->kind == NODE_LINK; ++hops) {
        if (hops == 64 || n->payload == nullptr) return nullptr;
        n = link_of(n)->target;
    }
    return n;
}

void display_name(const toka_node *n, char out[TOKA_NAME_LEN]) {
    if (n == nullptr) {
        out[0] = '\0';
        return;
    }
    const char *name = n->name != nullptr ? n->name : "";
    if (is_instance_group(n)) {
        std::snprintf(out, TOKA_NAME_LEN, "%s%d", name, n->payload ? group_of(n)->instance->number : 0);
    } else {
        std::snprintf(out, TOKA_NAME_LEN, "%s", name);
    }
}

// The one builder behind every `initialize_<Group>` constructor.
//
// An instance is built in a fixed order: choose the parent combination's row and its lowest free slot,
// link the group node, link its fixed subtree depth first, record how it was made, mark the slot and
// report the new tag. Whatever fails on the way, the tree, the tag table, the row and the allocation
// counter end exactly as they were before the call.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/tree.h"
#include "schema/template.h"

namespace toka::schema {

namespace {

// Instance rows, one per (template, parent combination) that has ever had an instance. They are made
// on first use and kept for the process: a deleted instance clears its bit through the pointer its
// instance record holds, so a row must outlive every instance that ever pointed at it. Keeping them
// sparse costs memory in proportion to the parent combinations that exist, not to the product of all
// ancestor maxima.
using RowKey = std::pair<std::string, uint64_t>;
using RowMap = std::map<RowKey, std::unique_ptr<uint8_t[]>>;

RowMap &rows() {
    static RowMap *map = new RowMap;  // never destroyed: instances may be deleted during shutdown
    return *map;
}

// The rows found so far by template address: a build makes thousands of instances of a few hundred
// templates, and the place key costs a text to make and compare.
struct AddressKey {
    const InstanceTemplate *t;
    uint64_t index;
    bool operator==(const AddressKey &) const = default;
};
struct AddressHash {
    size_t operator()(const AddressKey &k) const {
        return std::hash<const void *>()(k.t) ^ (std::hash<uint64_t>()(k.index) * 0x9e3779b97f4a7c15ull);
    }
};
using RowsByAddress = std::unordered_map<AddressKey, uint8_t *, AddressHash>;

RowsByAddress &rows_by_address() {
    static auto *map = new RowsByAddress;  // never destroyed, like the rows
    return *map;
}

uint8_t *row_for(const InstanceTemplate &t, uint64_t index) {
    RowsByAddress &known = rows_by_address();
    const AddressKey address{&t, index};
    if (auto found = known.find(address); found != known.end()) return found->second;
    // Keyed by the template's place rather than its address, so that a table that ends up with more
    // than one copy still numbers its instances from one row.
    RowKey key{std::string(t.parent_path) + '/' + t.name, index};
    RowMap &map = rows();
    auto it = map.find(key);
    uint8_t *raw = nullptr;
    if (it != map.end()) {
        raw = it->second.get();
    } else {
        const size_t bytes = (static_cast<size_t>(t.max_instances) + 7) / 8;
        std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[bytes]());
        if (!row) return nullptr;
        raw = row.get();
        map.emplace(std::move(key), std::move(row));
        toka_register_instance_row(raw, t.max_instances);
    }
    try {
        known.emplace(address, raw);
    } catch (const std::bad_alloc &) {
        // Only the shortcut is missing: the next call finds the row by its place again.
    }
    return raw;
}

// The mixed-radix index of the parent combination: the slot of the nearest instance ancestor is the
// lowest digit. The walk also checks that the parent stands where the template expects it, names
// from ROOT down as `parent_path` gives them; anything else is refused so that no row is addressed
// for a combination the template cannot have.
bool parent_index(const InstanceTemplate &t, const toka_node *parent, const toka_node *root,
                  uint64_t *index) {
    std::string_view path = t.parent_path ? t.parent_path : "";
    uint64_t value = 0;
    uint64_t multiplier = 1;
    const toka_node *n = parent;
    while (n != root) {
        if (!n || n->kind != NODE_GROUP || !n->payload || !n->name || path.empty()) return false;
        const size_t cut = path.rfind('/');
        const std::string_view expected = cut == std::string_view::npos ? path : path.substr(cut + 1);
        if (expected != n->name) return false;
        path = cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut);
        if (const instance_record *inst = group_of(n)->instance) {
            const int64_t digit = static_cast<int64_t>(inst->number) - inst->base;
            if (digit < 0 || digit >= inst->max_instances) return false;
            value += static_cast<uint64_t>(digit) * multiplier;
            multiplier *= inst->max_instances;
            if (multiplier > (uint64_t{1} << 48)) return false;
        }
        if (n->parent == n) return false;  // a root that is not this hierarchy's
        n = n->parent;
    }
    if (!path.empty()) return false;
    *index = value;
    return true;
}

void release(toka_node *node) {
    toka_dfree(node);
}

// A zero-filled node record. Its name and description are the template's static text, which every
// instance shares rather than copies.
toka_node *new_node(uint32_t kind, const char *name, const char *description, toka_node *parent) {
    auto *node = static_cast<toka_node *>(toka_tree_alloc(sizeof(toka_node)));
    if (!node) return nullptr;
    std::memset(node, 0, sizeof(*node));
    node->kind = kind;
    node->parent = parent;
    node->name = const_cast<char *>(name ? name : "");
    node->description = const_cast<char *>(description ? description : "");
    node->flags = NODE_STATIC_TEXT;
    return node;
}

group_payload *new_group_payload(toka_node *group, group_refresh_fn refresh) {
    auto *g = static_cast<group_payload *>(toka_tree_alloc(sizeof(group_payload)));
    if (!g) return nullptr;
    std::memset(g, 0, sizeof(*g));
    g->first_child = group;
    g->last_child = group;
    g->refresh = refresh;
    return g;
}

// Links one child (and, for a static subgroup, its own children) at the end of the parent's list.
// On failure the blocks of the child that never got linked are released here; whatever was linked
// stays for the caller to remove with the instance.
bool build_child(const Child &c, toka_node *parent, hm_hierarchy *h) {
    switch (c.kind) {
        case ChildKind::Property: {
            toka_node *node = new_node(NODE_PROPERTY, c.name, c.description, parent);
            if (!node) return false;
            auto *p = static_cast<prop_payload *>(toka_tree_alloc(sizeof(prop_payload)));
            if (!p) {
                release(node);
                return false;
            }
            std::memset(p, 0, sizeof(*p));
            p->handler = c.handler;
            p->access = c.access;
            p->type = c.type;
            p->min = c.min;
            p->max = c.max;
            p->flags = c.flags;
            refer_value(p, c.def);
            p->valid_values = c.valid != nullptr ? c.valid : "";
            node->payload = p;
            if (add_node(node, h) < 0) {
                toka_dfree(p);
                release(node);
                return false;
            }
            return true;
        }
        case ChildKind::Action: {
            toka_node *node = new_node(NODE_ACTION, c.name, c.description, parent);
            if (!node) return false;
            // The action object is static and shared by every instance; the node only points at it.
            node->payload = const_cast<action_object *>(c.action);
            if (add_node(node, h) < 0) {
                release(node);
                return false;
            }
            return true;
        }
        case ChildKind::Group: {
            toka_node *node = new_node(NODE_GROUP, c.name, c.description, parent);
            if (!node) return false;
            group_payload *g = new_group_payload(node, c.refresh);
            if (!g) {
                release(node);
                return false;
            }
            node->payload = g;
            if (add_node(node, h) < 0) {
                toka_dfree(g);
                release(node);
                return false;
            }
            for (const Child &grandchild : c.children) {
                if (!build_child(grandchild, node, h)) return false;
            }
            return true;
        }
    }
    return false;
}

}  // namespace

toka_node *build_instance(const InstanceTemplate &t, toka_node *parent, toka_node *creator, toka_node *action,
                          action_param_block *params) {
    if (!parent) return nullptr;
    hm_hierarchy *h = hm_find_hierarchy_by_node(parent);
    if (!h || !h->root) return nullptr;
    uint64_t index = 0;
    if (!parent_index(t, parent, h->root, &index)) return nullptr;
    uint8_t *row = row_for(t, index);
    if (!row) return nullptr;

    // A full row is a refusal, not a failure: nothing is allocated and nothing is said.
    const int32_t slot = get_first_zero(row, t.max_instances);
    if (slot < 0) return nullptr;

    toka_node *group = new_node(NODE_GROUP, t.name, t.description, parent);
    if (!group) return nullptr;
    group_payload *g = new_group_payload(group, nullptr);
    auto *inst = g ? static_cast<instance_record *>(toka_tree_alloc(sizeof(instance_record))) : nullptr;
    if (!inst) {
        toka_dfree(g);
        release(group);
        return nullptr;
    }
    std::memset(inst, 0, sizeof(*inst));
    inst->bitmap = row;
    inst->max_instances = t.max_instances;
    inst->base = 0;
    inst->number = slot;
    g->instance = inst;
    group->payload = g;
    if (add_node(group, h) < 0) {
        toka_dfree(inst);
        toka_dfree(g);
        release(group);
        return nullptr;
    }
    g->refresh = t.refresh;

    for (const Child &c : t.children) {
        if (!build_child(c, group, h)) {
            delete_node(group);
            return nullptr;
        }
    }

    g->creator = creator;
    g->action = action;
    if (params && !store_params(&g->params, *params)) {
        delete_node(group);
        return nullptr;
    }
    if (action) g->persistency_priority = persistency_priority++;

    set_bit(row, t.max_instances, slot);

    if (!toka_record_new_tag(group)) {
        std::fputs("Too many groups added in this action\n", stdout);
        std::fflush(stdout);
        delete_node(group);
        return nullptr;
    }
    return group;
}

}  // namespace toka::schema

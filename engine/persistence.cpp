// Which groups and links actions made, in creation order, and how each was made.
#include <cstring>

#include "engine/api_support.h"
#include "engine/status.h"
#include "engine/tree.h"

namespace {

struct Persistence {
    toka_node *creator;
    toka_node *action;
    const char (*params)[TOKA_VALUE_LEN];
    uint32_t priority;
};

// The persistence fields of a group or link; false for any other node.
bool persistence_of(toka_node *n, Persistence *out) {
    if (n == nullptr || n->payload == nullptr) return false;
    if (n->kind == NODE_GROUP) {
        const group_payload *g = group_of(n);
        *out = {g->creator, g->action, g->params, g->persistency_priority};
        return true;
    }
    if (n->kind == NODE_LINK) {
        const link_payload *l = link_of(n);
        *out = {l->creator, l->action, l->params, l->persistency_priority};
        return true;
    }
    return false;
}

// The next node of a depth-first walk below the root: a group's first child, else the next sibling
// of the nearest node on the way up that has one; NULL when the walk is back at the root.
toka_node *next_in_walk(toka_node *n, toka_node *root) {
    if (toka::api::is_group(n) && group_of(n)->first_child != n) return group_of(n)->first_child;
    while (n != root) {
        toka_node *parent = n->parent;
        if (n->next != parent) return n->next;
        n = parent;
    }
    return nullptr;
}

}  // namespace

extern "C" {

TOKA_EXPORT uint32_t TOKA_get_persistent_nodes(uint32_t tags[], int32_t *count) {
    toka_reset_last_status();
    if (tags == nullptr || count == nullptr) return 1;
    if (persistency_priority <= 1) {
        if (*count < 0) return TOKA_ERR_ARRAY_TOO_SMALL;
        *count = 0;
        return 0;
    }
    // One entry per creation number handed out so far; entry p - 1 holds the node numbered p.
    const uint32_t entries = persistency_priority;
    if (entries > UINT32_MAX / sizeof(toka_node *)) return 1;
    auto **table =
        static_cast<toka_node **>(toka_dmalloc(entries * static_cast<uint32_t>(sizeof(toka_node *))));
    if (table == nullptr) return 1;
    std::memset(table, 0, entries * sizeof(toka_node *));

    toka_node *root = get_node(0);
    for (toka_node *n = root; n != nullptr; n = next_in_walk(n, root)) {
        Persistence p;
        if (persistence_of(n, &p) && p.priority >= 1 && p.priority < entries) table[p.priority - 1] = n;
    }

    int32_t written = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        if (table[i] == nullptr) continue;
        if (written >= *count) {
            toka_dfree(table);
            return TOKA_ERR_ARRAY_TOO_SMALL;
        }
        tags[written++] = static_cast<uint32_t>(table[i]->tag);
    }
    *count = written;
    toka_dfree(table);
    return 0;
}

TOKA_EXPORT uint32_t TOKA_get_persistence_info(int32_t tag, persistence_info *out) {
    toka_reset_last_status();
    toka_node *n = get_node(tag);
    Persistence p;
    if (out == nullptr || !persistence_of(n, &p) || p.priority == 0) return 1;
    // The creator or its action may have been deleted after the group was made (a target found
    // through a send-target portal outlives the portal): such a record no longer says how.
    if (!toka::api::tree_still_holds(p.creator) || !toka::api::tree_still_holds(p.action)) return 1;
    out->action_tag = static_cast<uint32_t>(p.action->tag);
    out->creator_tag = static_cast<uint32_t>(p.creator->tag);
    for (int i = 0; i < TOKA_PARAM_COUNT; ++i) {
        std::memset(out->params[i], 0, sizeof out->params[i]);
        if (p.params != nullptr) toka::api::copy_text(out->params[i], sizeof out->params[i], p.params[i]);
    }
    return 0;
}

}  // extern "C"

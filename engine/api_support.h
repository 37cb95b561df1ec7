// Small helpers the tag API's source files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/node.h"

namespace toka::api {

// The root of the tree a node belongs to (ROOT is its own parent).
inline toka_node *root_of(toka_node *n) {
    for (int depth = 0; n != nullptr && n->parent != n && depth < 4096; ++depth) n = n->parent;
    return n;
}

inline bool is_group(const toka_node *n) {
    return n != nullptr && n->kind == NODE_GROUP && n->payload != nullptr;
}

inline bool is_property(const toka_node *n) {
    return n != nullptr && n->kind == NODE_PROPERTY && n->payload != nullptr;
}

inline bool is_action(const toka_node *n) {
    return n != nullptr && n->kind == NODE_ACTION && n->payload != nullptr;
}

// An action kept directly under ROOT that is offered on every group.
inline bool is_global_action(const toka_node *n) {
    return is_action(n) && n->parent != nullptr && n->parent->parent == n->parent &&
           action_of(n)->global == 1;
}

// The kind a child counts as: its own, or for a link its final target's; 0 for a broken link.
inline uint32_t effective_kind(const toka_node *n) {
    const toka_node *t = final_target(const_cast<toka_node *>(n));
    return t != nullptr ? t->kind : 0;
}

// Copies at most size - 1 characters of the text and terminates the copy; never reads past the NUL.
inline void copy_text(char *dst, size_t size, const char *src) {
    if (size == 0) return;
    const size_t len = src != nullptr ? strnlen(src, size - 1) : 0;
    if (len > 0) std::memcpy(dst, src, len);
    dst[len] = '\0';
}

// Follows a property link a client named to the property it stands for, every step a child of the
// group; NULL when the chain leaves the group, ends in anything but a property or runs too long.
inline toka_node *follow_within(toka_node *group, toka_node *property) {
    for (int hops = 0; property != nullptr && property->kind == NODE_LINK; ++hops) {
        if (hops == 64 || property->payload == nullptr) return nullptr;
        property = link_of(property)->target;
        if (property == nullptr || property->parent != group) return nullptr;
        if (property->kind != NODE_PROPERTY && property->kind != NODE_LINK) return nullptr;
    }
    return is_property(property) ? property : nullptr;
}

// A property's value as a read gives it: from its handler, or its stored value when it has none.
inline uint32_t read_value(toka_node *property, char buffer[TOKA_VALUE_LEN]) {
    prop_payload *p = prop_of(property);
    if (p->handler != nullptr) return p->handler(property, buffer, TOKA_OP_GET);
    copy_text(buffer, TOKA_VALUE_LEN, p->value);
    return 0;
}

// Whether a registered tree still holds this very node, judged by the pointer alone: the record behind
// a pointer kept in a payload (a creator, a creating action) may have been freed since.
inline bool tree_still_holds(const toka_node *n) {
    if (n == nullptr) return false;
    for (int i = 0; i < hierarchy_count; ++i) {
        const hm_hierarchy *h = hierarchy_table[i];
        if (h == nullptr || h->table == nullptr) continue;
        for (int32_t t = 0; t < h->capacity; ++t) {
            if (h->table[t] == n) return true;
        }
    }
    return false;
}

}  // namespace toka::api

// Turning names into tags and walking the tree: child by name, children by filter, parent, display
// name, description, instance numbers and the group refresh.
#include <strings.h>

#include <cstdint>
#include <cstring>

#include "engine/api_support.h"
#include "engine/backend_hooks.h"
#include "engine/name_index.h"
#include "engine/status.h"
#include "engine/tree.h"

using toka::api::effective_kind;
using toka::api::is_global_action;
using toka::api::is_group;
using toka::api::root_of;

namespace {

constexpr int32_t kFilterMax = 7;

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the child's display name is `name`, compared without case. The stored name and instance
// number are compared directly: a lookup must not format the display name of every sibling it passes.
bool name_matches(const toka_node *child, const char *name) {
    const char *stored = child->name != nullptr ? child->name : "";
    // Every display name begins with the stored name: most siblings differ in their first character,
    // which tells them apart without reading their payload.
    if (*stored != '\0' && folded(*stored) != folded(*name)) return false;
    const size_t length = std::strlen(stored);
    const bool instance = is_instance_group(child);
    // Display names are cut to 34 characters; a name that long is compared as shown.
    if (length + (instance ? 11 : 0) >= TOKA_NAME_LEN) {
        char shown[TOKA_NAME_LEN];
        display_name(child, shown);
        return strcasecmp(shown, name) == 0;
    }
    if (strncasecmp(stored, name, length) != 0) return false;
    const char *rest = name + length;
    if (!instance) return *rest == '\0';
    // The rest must be the instance number in decimal, as display_name writes it.
    int64_t number = group_of(child)->instance->number;
    if (number < 0) {
        if (*rest++ != '-') return false;
        number = -number;
    }
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    while (count > 0) {
        if (*rest++ != digits[--count]) return false;
    }
    return *rest == '\0';
}

// Whether the filter of TOKA_get_child_tags selects the child.
bool filter_selects(const toka_node *child, int32_t filter) {
    const toka_node *target = final_target(const_cast<toka_node *>(child));
    if (target == nullptr) return false;
    if (target->kind != NODE_PROPERTY) return static_cast<int32_t>(target->kind) == filter;
    const uint32_t access = prop_of(target)->access;
    switch (filter) {
        case 2:
            return true;
        case 5:
            return (access & ACCESS_RO) != 0;
        case 6:
            return (access & ACCESS_RO) == 0;
        case 7:
            return (access & (ACCESS_RO | 8u)) == 0;
        default:
            return false;
    }
}

// The first child in list order with this display name and kind (0: any).
toka_node *child_named(toka_node *group, const char *name, uint32_t kind) {
    toka_node *found = nullptr;
    switch (toka::store::index_find(group, name, &found)) {
        case toka::store::IndexAnswer::Absent:
            return nullptr;
        case toka::store::IndexAnswer::Unique:
            // The only child of that name: it is the answer if its kind fits. A key shared by another
            // name is told apart here.
            if (name_matches(found, name))
                return kind == 0 || effective_kind(found) == kind ? found : nullptr;
            break;
        case toka::store::IndexAnswer::Unknown:
            break;
    }
    for (toka_node *c = group_of(group)->first_child; c != group; c = c->next) {
        if (name_matches(c, name) && (kind == 0 || effective_kind(c) == kind)) return c;
    }
    return nullptr;
}

}  // namespace

toka_node *internal_get_node(toka_node *group, const char *name, uint32_t kind) {
    group = final_target(group);
    if (!is_group(group) || name == nullptr) return nullptr;
    if (toka_node *child = child_named(group, name, kind)) return child;
    if (kind != NODE_ACTION) return nullptr;
    toka_node *root = root_of(group);
    if (!is_group(root)) return nullptr;
    for (toka_node *c = group_of(root)->first_child; c != root; c = c->next) {
        if (is_global_action(c) && c->name != nullptr && strcasecmp(c->name, name) == 0) return c;
    }
    return nullptr;
}

toka_node *child_property(toka_node *group, const char *name) {
    toka_node *property = final_target(internal_get_node(group, name, NODE_PROPERTY));
    return toka::api::is_property(property) ? property : nullptr;
}

extern "C" {

TOKA_EXPORT uint32_t TOKA_get_node_tag(int32_t parent, const char *name, uint32_t *tag, int32_t kind) {
    toka_reset_last_status();
    toka_node *group = get_node(parent);
    // A link is refused as the parent here, unlike in the calls that list children.
    if (!is_group(group) || name == nullptr || tag == nullptr || kind < 0 || kind > kFilterMax) return 1;
    const toka_node *found = internal_get_node(group, name, static_cast<uint32_t>(kind));
    if (found == nullptr) return 1;
    *tag = static_cast<uint32_t>(found->tag);
    return 0;
}

TOKA_EXPORT uint32_t TOKA_get_node_name(int32_t tag, char name[TOKA_NAME_LEN], int32_t kind) {
    const toka_node *n = get_node(tag);
    if (n == nullptr || name == nullptr || kind < 0 || kind > kFilterMax) return 1;
    toka_reset_last_status();
    const auto wanted = static_cast<uint32_t>(kind);
    if (n->kind != wanted && !(n->kind == NODE_LINK && effective_kind(n) == wanted)) return 1;
    display_name(n, name);
    return 0;
}

TOKA_EXPORT uint32_t TOKA_get_parent_tag(int32_t tag, uint32_t *parent) {
    toka_reset_last_status();
    const toka_node *n = get_node(tag);
    if (n == nullptr || parent == nullptr || n->parent == nullptr) return 1;
    *parent = static_cast<uint32_t>(n->parent->tag);
    return 0;
}

TOKA_EXPORT uint32_t TOKA_get_child_tags(int32_t group_tag, uint32_t tags[], uint32_t *count,
                                         int32_t filter) {
    toka_reset_last_status();
    toka_node *n = get_node(group_tag);
    if (n == nullptr || tags == nullptr || count == nullptr) return 1;
    if (filter < 0 || filter > kFilterMax) return 1;
    if (n->kind != NODE_GROUP && n->kind != NODE_LINK) return 1;
    toka_node *group = final_target(n);
    if (!is_group(group)) return 1;

    uint32_t written = 0;
    for (toka_node *c = group_of(group)->first_child; c != group; c = c->next) {
        if (filter_selects(c, filter)) tags[written++] = static_cast<uint32_t>(c->tag);
    }
    toka_node *root = root_of(group);
    if (filter == NODE_ACTION && root != group && is_group(root)) {
        for (toka_node *c = group_of(root)->first_child; c != root; c = c->next) {
            if (is_global_action(c)) tags[written++] = static_cast<uint32_t>(c->tag);
        }
    }
    *count = written;
    return 0;
}

TOKA_EXPORT uint32_t TOKA_get_node_description(int32_t tag, node_desc_info *out) {
    toka_reset_last_status();
    const toka_node *n = get_node(tag);
    if (n == nullptr || out == nullptr) return 1;
    n = final_target(const_cast<toka_node *>(n));
    if (n == nullptr) return 1;
    out->kind = static_cast<uint8_t>(n->kind);
    toka::api::copy_text(out->description, sizeof out->description, n->description);
    if (n->kind == NODE_PROPERTY && n->payload != nullptr) {
        const prop_payload *p = prop_of(n);
        out->value_type = p->type;
        out->min = p->min;
        out->max = p->max;
    }
    return 0;
}

TOKA_EXPORT uint32_t TOKA_get_valid_instances(int32_t parent, const char *class_name, uint32_t numbers[],
                                              uint32_t *count) {
    toka_reset_last_status();
    toka_node *n = get_node(parent);
    if (n == nullptr || class_name == nullptr || numbers == nullptr || count == nullptr) return 1;
    if (n->kind != NODE_GROUP && n->kind != NODE_LINK) return 1;
    toka_node *group = final_target(n);
    if (!is_group(group)) return 1;
    *count = 0;
    const toka_node *instance = get_first_instance(group, class_name);
    if (instance == nullptr) return 0;
    // The ring closes at its anchor; its maximum bounds the walk should a ring ever be damaged.
    const uint32_t limit = group_of(instance)->instance->max_instances;
    uint32_t written = 0;
    while (instance != nullptr && group_of(instance)->instance->number != -1 && written < limit) {
        numbers[written++] = static_cast<uint32_t>(group_of(instance)->instance->number);
        instance = group_of(instance)->instance->next_instance;
    }
    *count = written;
    return 0;
}

TOKA_EXPORT uint32_t TOKA_refresh_group(int32_t tag) {
    BackendCallScope call_scope;
    toka_reset_last_status();
    toka_node *n = get_node(tag);
    // Links are not followed; the callback's own result and last status are the client's to read.
    if (is_group(n) && group_of(n)->refresh != nullptr) group_of(n)->refresh(n);
    return 0;
}

}  // extern "C"

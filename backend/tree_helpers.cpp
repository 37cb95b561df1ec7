/*
 * Walks, deletes and searches instance groups in the tree, and writes formatted text into their
 * properties. Instances of a class form a ring, and next_instance turns it into a list that ends
 * before the anchor, which the purge and the search by property value both rely on. Lookups by
 * name resolve links before checking the node's kind. Nodes are changed in place, and the
 * functions here take no lock themselves.
 */
#include "backend/tree_helpers.h"

#include <strings.h>

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "engine/tree.h"

namespace toka::backend {

toka_node *next_instance(toka_node *instance) {
    if (!is_instance_group(instance)) return nullptr;
    toka_node *next = group_of(instance)->instance->next_instance;
    // The ring closes at its anchor, the one member numbered -1.
    if (!is_instance_group(next) || group_of(next)->instance->number == -1) return nullptr;
    return next;
}

// The ring's anchor also gives -1, so that result does not tell an anchor from a node that is no
// instance.
int32_t instance_number(const toka_node *node) {
    return is_instance_group(node) ? group_of(node)->instance->number : -1;
}

uint32_t delete_group(toka_node *group) {
    if (group == nullptr) return 1;
    // Checked before anything is released, so a refused group is left as it was.
    if (group->link_count != 0) return TOKA_ERR_LINKED;
    toka_release_nhandles(group);
    return delete_node(group);
}

toka_node *child_group(toka_node *group, const char *name) {
    toka_node *child = final_target(internal_get_node(group, name, NODE_GROUP));
    // A link may end at another kind of node; that counts as missing, as does a group without a
    // payload.
    return child != nullptr && child->kind == NODE_GROUP && child->payload != nullptr ? child : nullptr;
}

}  // namespace toka::backend

using toka::backend::next_instance;
using toka::backend::read_property;

namespace {

// The text of a value: in `out`, or the argument itself for "%s". The two formats most values are set
// with need no formatter; store_value cuts a text as vsnprintf would. A null text is left to vsnprintf.
__attribute__((format(printf, 2, 0))) const char *format_value(char (&out)[TOKA_VALUE_LEN],
                                                               const char *format, va_list args) {
    // The last byte of out is held back because to_chars writes no terminator.
    if (std::strcmp(format, "%d") == 0) {
        *std::to_chars(out, out + sizeof out - 1, va_arg(args, int)).ptr = '\0';
        return out;
    }
    if (std::strcmp(format, "%s") == 0) {
        va_list copy;
        // Reading from a copy leaves args at its first argument, which vsnprintf still needs when
        // the text is null.
        va_copy(copy, args);
        const char *given = va_arg(copy, const char *);
        va_end(copy);
        if (given != nullptr) return given;
    }
    const int length = vsnprintf(out, sizeof out, format, args);
    return length < 0 ? "" : out;
}

}  // namespace

extern "C" {

// A result of 1 also covers a null argument and a failed store.
uint32_t set_prop_val(toka_node *group, const char *name, const char *format, ...) {
    if (group == nullptr || name == nullptr || format == nullptr) return 1;
    toka_node *property = child_property(group, name);
    if (property == nullptr) return 1;
    // Formatted once, then copied: an argument may be the stored value itself.
    char value[TOKA_VALUE_LEN];
    va_list args;
    va_start(args, format);
    const char *text = format_value(value, format, args);
    va_end(args);
    return store_value(prop_of(property), text) ? 0 : 1;
}

uint32_t purge_nodes_within(toka_node *group, const char *class_name) {
    for (toka_node *instance = get_first_instance(group, class_name); instance != nullptr;) {
        // Taken first, because the deletion ends the instance's place in the ring. With 0, 1 and 2
        // where 1 is linked, 0 goes, 1 returns TOKA_ERR_LINKED and 2 is never tried.
        toka_node *next = next_instance(instance);
        const uint32_t status = toka::backend::delete_group(instance);
        if (status != 0) return status;
        instance = next;
    }
    return 0;
}

toka_node *get_selected_group_node(toka_node *group, const char *class_name, const char *suffix) {
    if (group == nullptr || class_name == nullptr || suffix == nullptr) return nullptr;
    char name[TOKA_VALUE_LEN * 2];
    snprintf(name, sizeof name, "%.255s%.255s", class_name, suffix);
    // A display name never exceeds a node name's length, so a longer text names nothing.
    if (strlen(name) >= TOKA_NAME_LEN) return nullptr;
    toka_node *found = final_target(internal_get_node(group, name, NODE_GROUP));
    return found != nullptr && found->kind == NODE_GROUP ? found : nullptr;
}

toka_node *get_matchnode_by_propvalue(toka_node *group, const char *class_name, const char *property,
                                      const char *value) {
    if (property == nullptr || value == nullptr) return nullptr;
    toka_node *match = nullptr;
    toka::backend::for_each_instance(group, class_name, [&](toka_node *instance) {
        char text[TOKA_VALUE_LEN] = {};
        // False ends the walk, so an instance whose property cannot be read stops the search with
        // no match, even if a later one would fit.
        if (!read_property(instance, property, text)) return false;
        if (strcasecmp(text, value) != 0) return true;
        match = instance;
        return false;
    });
    return match;
}

uint32_t backend_make_persistent(toka_node *group, toka_node *creator, toka_node *action,
                                 action_param_block *params) {
    if (group == nullptr || group->kind != NODE_GROUP || group->payload == nullptr) return 1;
    group_payload *g = group_of(group);
    // Zero means no priority yet. With the counter at 5, a group's first call takes 5 and leaves
    // 6; calling again keeps 5 but replaces creator, action and parameters.
    if (g->persistency_priority == 0) g->persistency_priority = persistency_priority++;
    g->creator = creator;
    g->action = action;
    return store_params(&g->params, params != nullptr ? *params : nullptr) ? 0 : 1;
}

}  // extern "C"

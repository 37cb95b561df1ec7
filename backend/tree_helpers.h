// Tree calls the back end and every handler share: publishing a value into a named property, walking
// and purging the instances of a group, and finding instances by name or by a property's value.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/services.h"
#include "toka/toka.h"

extern "C" {

// Formats the value printf-style into the stored value of the group's child property of that name
// (without regard to case, links followed), cut to 255 characters, without its handler and without
// validation. 0, or 1 when the group has no such property.
uint32_t set_prop_val(toka_node *group, const char *name, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Deletes every instance of the class under the group, lowest first, as delete_group deletes each. 0,
// or the status of the first delete that fails (the instances before it stay deleted, that one keeps
// its records).
uint32_t purge_nodes_within(toka_node *group, const char *class_name);

// The child group whose display name is the class name followed by the suffix ("Target" and "3" name
// Target3); NULL when there is none.
toka_node *get_selected_group_node(toka_node *group, const char *class_name, const char *suffix);

}  // extern "C"

namespace toka::backend {

// The instance after this one in its ring, NULL after the highest.
toka_node *next_instance(toka_node *instance);

// Calls f(instance) for every instance of the class under the group, lowest first. The successor is
// taken before f runs, so f may delete the instance it is given. Stops early when f returns false.
template <typename F>
void for_each_instance(toka_node *group, const char *class_name, F &&f) {
    for (toka_node *i = get_first_instance(group, class_name); i != nullptr;) {
        toka_node *next = next_instance(i);
        if (!f(i)) return;
        i = next;
    }
}

// Deletes a group with its subtree, releasing the subtree's back-end records first: 0, 1 for NULL, 4
// for a group that links still point at (it stays, and keeps its records), or the delete's status.
uint32_t delete_group(toka_node *group);

// The number of an instance group, -1 for any other node.
int32_t instance_number(const toka_node *node);

// A child group by its plain name, without regard to case (links followed); NULL when missing.
toka_node *child_group(toka_node *group, const char *name);

}  // namespace toka::backend

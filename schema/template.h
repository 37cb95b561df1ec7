// Node templates as data, and the one builder that instantiates them.
//
// A template is a constexpr table: the instance group's name, description, refresh callback and
// instance maximum, and its children in the order clients see them. Each child is a property, a static
// subgroup with children of its own, or an action bound to its static action object. Every
// `initialize_<Group>` constructor is a one-line call of `build_instance` with its template.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "engine/node.h"

namespace toka::schema {

enum class ChildKind : uint8_t { Property, Group, Action };

struct Child {
    ChildKind kind;
    const char *name;
    const char *description;
    // Property
    uint32_t access = 0;
    uint8_t type = 0;
    const char *def = "";
    const char *valid = "";
    int32_t min = 0;
    int32_t max = 0;
    prop_handler handler = nullptr;
    uint32_t flags = 0;  // prop_flags
    // Static subgroup
    group_refresh_fn refresh = nullptr;
    std::span<const Child> children = {};
    // Action
    const action_object *action = nullptr;
};

// A property row: name, access, value type, default, valid values, min..max, handler, description.
constexpr Child prop(const char *name, uint32_t access, uint8_t type, const char *def, const char *valid,
                     int32_t min, int32_t max, prop_handler handler, const char *description,
                     uint32_t flags = 0) {
    Child c{ChildKind::Property, name, description};
    c.access = access;
    c.type = type;
    c.def = def;
    c.valid = valid;
    c.min = min;
    c.max = max;
    c.handler = handler;
    c.flags = flags;
    return c;
}

// A static subgroup: exactly one copy per instance of the enclosing group.
constexpr Child group(const char *name, const char *description, std::span<const Child> children,
                      group_refresh_fn refresh = nullptr) {
    Child c{ChildKind::Group, name, description};
    c.children = children;
    c.refresh = refresh;
    return c;
}

constexpr Child action(const char *name, const action_object &object, const char *description) {
    Child c{ChildKind::Action, name, description};
    c.action = &object;
    return c;
}

// One action parameter as its static action object holds it: name, mandatory, value type, valid values,
// min..max (for a string the allowed length), description. Texts longer than their fields are cut; every
// text must be given ("" for none).
constexpr action_param parameter(const char *name, bool mandatory, uint8_t type, const char *valid,
                                 int32_t min, int32_t max, const char *description) {
    action_param p{};
    // No test of the pointers against NULL: with the sanitizers' null-pointer checks the compiler cannot
    // fold such a test on the address of a named text, and the table would stop being a constant.
    auto copy = [](char *dst, size_t size, const char *src) {
        for (size_t i = 0; src[i] && i + 1 < size; ++i) dst[i] = src[i];
    };
    p.mandatory = mandatory ? 1 : 0;
    copy(p.name, sizeof(p.name), name);
    copy(p.description, sizeof(p.description), description);
    p.value_type = type;
    copy(p.valid_values, sizeof(p.valid_values), valid);
    p.min = min;
    p.max = max;
    return p;
}

// A template action object: its handler and up to six parameters; the slots beyond them stay zero.
constexpr action_object action_object_of(action_handler handler,
                                         std::initializer_list<action_param> params = {}) {
    action_object o{};
    o.handler = handler;
    o.global = 0;
    o.param_count = 0;
    for (const action_param &p : params) {
        if (o.param_count == 6) break;
        o.params[o.param_count++] = p;
    }
    return o;
}

// True when every row of a table was written: a table defined with fewer rows than its declared bound
// would otherwise end in nameless rows. Every table is checked with a static_assert beside it.
constexpr bool rows_complete(std::span<const Child> rows) {
    for (const Child &c : rows) {
        if (!c.name || !c.description) return false;
        if (c.kind == ChildKind::Action && !c.action) return false;
    }
    return true;
}

// Two row lists as one table, for groups whose rows come from more than one builder.
template <size_t A, size_t B>
constexpr std::array<Child, A + B> join(const std::array<Child, A> &first,
                                        const std::array<Child, B> &second) {
    std::array<Child, A + B> out{};
    for (size_t i = 0; i < A; ++i) out[i] = first[i];
    for (size_t i = 0; i < B; ++i) out[A + i] = second[i];
    return out;
}

struct InstanceTemplate {
    const char *name;
    const char *description;
    group_refresh_fn refresh;
    uint16_t max_instances;
    // Template names from below ROOT to the parent, joined by '/' ("" for ROOT; instance groups by
    // their plain names, e.g. "Quilmar/iSCSIPhysicalHBA/LogicalHBA"). A parent elsewhere is refused.
    const char *parent_path;
    std::span<const Child> children;
};

// Builds one instance with its whole fixed subtree under the parent; NULL when no free slot, a wrong
// parent or any failure (everything built so far is removed again).
toka_node *build_instance(const InstanceTemplate &t, toka_node *parent, toka_node *creator, toka_node *action,
                          action_param_block *params);

}  // namespace toka::schema

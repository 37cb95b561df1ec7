/*
 * Builds the persisted key of a logical HBA by climbing to its function and adapter groups, and
 * finds one named property across many groups laid out alike. A lookup by name leaves the row's
 * name pointer and position in the EachProperty object, and the next group is tried at that
 * position first. Both value and stored go through this lookup and differ in whether the
 * property's handler is asked.
 */
#include "iscsi/tree_access.h"

#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/tree.h"

namespace toka::iscsi {

// The key is left untouched on failure. Instance numbers 1, 2 and 1 give Quilmar1,
// iSCSIPhysicalHBA2 and LogicalHBA1.
bool record_key(toka_node *lhba, RecordKey &key) {
    toka_node *function =
        lhba != nullptr ? backend::enclosing_group(lhba->parent, "iSCSIPhysicalHBA") : nullptr;
    toka_node *adapter =
        function != nullptr ? backend::enclosing_group(function->parent, "Quilmar") : nullptr;
    if (adapter == nullptr || !is_instance_group(lhba)) return false;
    key.adapter = "Quilmar" + std::to_string(backend::instance_number(adapter));
    key.function = "iSCSIPhysicalHBA" + std::to_string(backend::instance_number(function));
    key.lhba = "LogicalHBA" + std::to_string(backend::instance_number(lhba));
    return true;
}

toka_node *EachProperty::of(toka_node *group) {
    group = final_target(group);
    if (group == nullptr || group->kind != NODE_GROUP || group->payload == nullptr) return nullptr;
    if (row_name_ != nullptr) {
        toka_node *c = group_of(group)->first_child;
        for (size_t i = 0; i < place_ && c != nullptr && c != group; ++i) c = c->next;
        // Names are compared as pointers, which is enough because rows of one template share the
        // static text; a mismatch falls back to the lookup by name.
        if (c != nullptr && c != group && c->name == row_name_ && c->kind == NODE_PROPERTY &&
            (c->flags & NODE_STATIC_TEXT) != 0 && c->payload != nullptr)
            return c;
    }
    toka_node *found = internal_get_node(group, name_, NODE_PROPERTY);
    if (found == nullptr || found->kind != NODE_PROPERTY || found->payload == nullptr) {
        // A link, or nothing: as the name lookup answers, and nothing remembered of it.
        toka_node *property = final_target(found);
        return property != nullptr && property->kind == NODE_PROPERTY && property->payload != nullptr
                   ? property
                   : nullptr;
    }
    if ((found->flags & NODE_STATIC_TEXT) != 0 && found->parent == group) {
        size_t place = 0;
        for (toka_node *c = group_of(group)->first_child; c != found; c = c->next) ++place;
        row_name_ = found->name;
        place_ = place;
    }
    return found;
}

const char *EachProperty::value(toka_node *group, char buffer[TOKA_VALUE_LEN]) {
    toka_node *property = of(group);
    if (property == nullptr) return nullptr;
    const prop_payload *p = prop_of(property);
    // The plain handler's answer is returned without a copy, so the pointer refers to the
    // property's own string and the buffer stays unused.
    if (p->handler == nullptr || p->handler == handle_internal_property) return p->value.c_str();
    buffer[0] = '\0';
    if (p->handler(property, buffer, TOKA_OP_GET) != 0) return nullptr;
    buffer[TOKA_VALUE_LEN - 1] = '\0';
    return buffer;
}

const char *EachProperty::stored(toka_node *group) {
    toka_node *property = of(group);
    return property != nullptr ? prop_of(property)->value.c_str() : nullptr;
}

}  // namespace toka::iscsi

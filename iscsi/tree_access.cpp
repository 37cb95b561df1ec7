#include "iscsi/tree_access.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/tree.h"

namespace toka::iscsi {

namespace {

prop_payload *property_of(toka_node *group, const char *name) {
    if (group == nullptr || name == nullptr) return nullptr;
    toka_node *p = final_target(internal_get_node(group, name, NODE_PROPERTY));
    if (p == nullptr || p->kind != NODE_PROPERTY || p->payload == nullptr) return nullptr;
    return prop_of(p);
}

}  // namespace

bool read_text(toka_node *group, const char *name, std::string &out) {
    out.clear();
    if (group == nullptr) return false;
    char buffer[256] = {};
    if (internal_get_property(group, name, buffer) != 0) return false;
    buffer[sizeof buffer - 1] = '\0';
    out = buffer;
    return true;
}

bool stored_text(toka_node *group, const char *name, std::string &out) {
    out.clear();
    prop_payload *p = property_of(group, name);
    if (p == nullptr) return false;
    out.assign(p->value.c_str());
    return true;
}

bool store_text(toka_node *group, const char *name, std::string_view text) {
    if (group == nullptr) return false;
    const std::string copy(text);
    return set_prop_val(group, name, "%s", copy.c_str()) == 0;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void copy_into(char *out, std::string_view text) {
    if (out == nullptr) return;
    const size_t n = text.size() < 255 ? text.size() : 255;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool record_key(toka_node *lhba, RecordKey &key) {
    toka_node *function = lhba != nullptr ? enclosing(lhba->parent, "iSCSIPhysicalHBA") : nullptr;
    toka_node *adapter = function != nullptr ? enclosing(function->parent, "Quilmar") : nullptr;
    if (adapter == nullptr || !is_instance_group(lhba)) return false;
    key.adapter = "Quilmar" + std::to_string(backend::instance_number(adapter));
    key.function = "iSCSIPhysicalHBA" + std::to_string(backend::instance_number(function));
    key.lhba = "LogicalHBA" + std::to_string(backend::instance_number(lhba));
    return true;
}

uint32_t delete_group(toka_node *group) {
    if (group == nullptr) return 1;
    if (group->link_count != 0) return TOKA_ERR_LINKED;
    toka_release_nhandles(group);
    return delete_node(group);
}

}  // namespace toka::iscsi

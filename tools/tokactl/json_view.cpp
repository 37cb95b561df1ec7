#include "json_view.h"

#include <nlohmann/json.hpp>
#include <ostream>

namespace tokactl {

namespace {

// Keys in the order a reader looks for them: name and path first.
using json = nlohmann::ordered_json;

const char *type_key(uint8_t type) {
    switch (type) {
        case TOKA_TYPE_STRING:
            return "string";
        case TOKA_TYPE_INTEGER:
            return "integer";
        case TOKA_TYPE_IPV4:
            return "ipv4";
        case TOKA_TYPE_MASK:
            return "netmask";
        case TOKA_TYPE_LIST:
            return "list";
        default:
            return "unchecked";
    }
}

void add_rule(json &j, const ValueRule &rule) {
    j["type"] = type_key(rule.type);
    if (rule.has_bounds()) {
        j["min"] = rule.min;
        j["max"] = rule.max;
    }
    if (rule.type == TOKA_TYPE_LIST || !rule.valid_values.empty()) j["valid_values"] = rule.valid_list();
}

json group_json(const GroupView &g, const JsonFields &fields) {
    json j = {{"name", g.name}, {"path", g.path}, {"kind", "group"}, {"link", g.link}};
    if (fields.descriptions) j["description"] = g.description;
    return j;
}

json property_json(const PropertyView &p, const JsonFields &fields) {
    json j = {{"name", p.name},
              {"path", p.path},
              {"kind", "property"},
              {"link", p.link},
              {"access", p.read_only ? "RO" : "RW"}};
    if (fields.values) {
        if (p.value) {
            j["value"] = *p.value;
        } else {
            j["value"] = nullptr;
            j["error"] = {{"status", p.read_failure.code}, {"message", p.read_failure.text}};
        }
    }
    add_rule(j, p.rule);
    if (fields.descriptions) j["description"] = p.description;
    return j;
}

json action_json(const ActionView &a, const JsonFields &fields) {
    json j = {{"name", a.name}, {"path", a.path}, {"kind", "action"}, {"link", a.link}};
    if (fields.descriptions) j["description"] = a.description;
    json parameters = json::array();
    for (const ParameterView &p : a.parameters) {
        json pj = {{"name", p.name}, {"mandatory", p.mandatory}};
        add_rule(pj, p.rule);
        if (fields.descriptions) pj["description"] = p.description;
        parameters.push_back(std::move(pj));
    }
    j["parameters"] = std::move(parameters);
    return j;
}

json tree_json(const TreeNode &t, const JsonFields &fields) {
    json j = group_json(t.group, fields);
    if (t.group.link) {
        j["target"] = t.link_target;
        j["followed"] = t.followed;
        if (!t.followed) return j;
    }
    json properties = json::array();
    for (const PropertyView &p : t.properties) properties.push_back(property_json(p, fields));
    json actions = json::array();
    for (const ActionView &a : t.actions) actions.push_back(action_json(a, fields));
    json groups = json::array();
    for (const TreeNode &g : t.groups) groups.push_back(tree_json(g, fields));
    j["properties"] = std::move(properties);
    j["actions"] = std::move(actions);
    j["groups"] = std::move(groups);
    return j;
}

// Values come from adapters and files: a byte that is not UTF-8 is replaced, never a reason to fail.
void emit(std::ostream &out, const json &j) {
    out << j.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
}

}  // namespace

void print_json(std::ostream &out, const TreeNode &tree, const JsonFields &fields) {
    emit(out, tree_json(tree, fields));
}

void print_json(std::ostream &out, const GroupView &group, const JsonFields &fields) {
    emit(out, group_json(group, fields));
}

void print_json(std::ostream &out, const PropertyView &property, const JsonFields &fields) {
    emit(out, property_json(property, fields));
}

void print_json(std::ostream &out, const ActionView &action, const JsonFields &fields) {
    emit(out, action_json(action, fields));
}

}  // namespace tokactl

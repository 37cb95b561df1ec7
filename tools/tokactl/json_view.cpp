/*
 * Turns the views of groups, properties, actions and whole trees into JSON documents and writes
 * them out. The to_json overloads share add_rule for types and limits, and the one for trees calls
 * the others and itself for the nodes below. JsonFields decides whether values and descriptions
 * are put in. Values that JSON text cannot carry faithfully are kept in another form instead of
 * being altered.
 */
#include "json_view.h"

#include <ostream>

#include "value_text.h"

namespace tokactl {

namespace {

using json = Json;

// These words are part of the output that scripts read. A type without a case of its own becomes
// "unchecked".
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

// min and max appear only for a rule with bounds. A list type gets valid_values even when it is
// empty, so a reader can count on the key there.
void add_rule(json &j, const ValueRule &rule) {
    j["type"] = type_key(rule.type);
    if (rule.has_bounds()) {
        j["min"] = rule.min;
        j["max"] = rule.max;
    }
    if (rule.type == TOKA_TYPE_LIST || !rule.valid_values.empty()) j["valid_values"] = rule.valid_list();
}

// A text as the library holds it: a string when it is UTF-8, else the array of its bytes.
json text_or_bytes(const std::string &text) {
    if (is_utf8(text)) return text;
    json bytes = json::array();
    // The cast keeps bytes in 0 to 255: where char is signed, 0xE9 would otherwise come out as -23
    // instead of 233.
    for (char c : text) bytes.push_back(static_cast<unsigned char>(c));
    return bytes;
}

void add_value(json &j, const std::string &text, uint8_t type) {
    if (type != TOKA_TYPE_INTEGER) {
        j["value"] = text_or_bytes(text);
        return;
    }
    // An integer property whose text does not read as a number gets a null value, with the text
    // beside it.
    const std::optional<int64_t> number = integer_reading(text);
    j["value"] = number ? json(*number) : json(nullptr);
    // The text is added when the number alone would lose something: if "007" reads as 7, value is
    // 7 and text is "007", while a plain "7" gets no text.
    if (!number || std::to_string(*number) != text) j["text"] = text_or_bytes(text);
}

}  // namespace

Json to_json(const GroupView &g, const JsonFields &fields) {
    json j = {{"name", g.name}, {"path", g.path}, {"kind", "group"}, {"link", g.link}};
    if (fields.descriptions) j["description"] = g.description;
    return j;
}

Json to_json(const PropertyView &p, const JsonFields &fields) {
    json j = {{"name", p.name},
              {"path", p.path},
              {"kind", "property"},
              {"link", p.link},
              {"access", p.read_only ? "RO" : "RW"}};
    if (fields.values) {
        if (p.value) {
            add_value(j, *p.value, p.rule.type);
        } else {
            // A failed read also gives null, but with "error"; an unreadable integer has "text"
            // instead, which tells the two apart.
            j["value"] = nullptr;
            j["error"] = {{"status", p.read_failure.code}, {"message", p.read_failure.text}};
        }
    }
    add_rule(j, p.rule);
    if (fields.descriptions) j["description"] = p.description;
    return j;
}

Json to_json(const ActionView &a, const JsonFields &fields) {
    json j = {{"name", a.name}, {"path", a.path}, {"kind", "action"}, {"link", a.link}};
    if (fields.descriptions) j["description"] = a.description;
    // Created as an array up front, so an action without parameters shows [] and not null.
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

// Builds the document of a node and, by recursion, of the groups walked below it.
Json to_json(const TreeNode &t, const JsonFields &fields) {
    json j = to_json(t.group, fields);
    if (t.group.link) {
        j["target"] = t.link_target;
        j["followed"] = t.followed;
        // A link not followed, or a group not opened, ends without the three arrays. Missing
        // arrays thus mean "not looked into", empty ones "nothing there".
        if (!t.followed) return j;
    }
    if (!t.opened) return j;
    json properties = json::array();
    for (const PropertyView &p : t.properties) properties.push_back(to_json(p, fields));
    json actions = json::array();
    for (const ActionView &a : t.actions) actions.push_back(to_json(a, fields));
    json groups = json::array();
    for (const TreeNode &g : t.groups) groups.push_back(to_json(g, fields));
    j["properties"] = std::move(properties);
    j["actions"] = std::move(actions);
    j["groups"] = std::move(groups);
    return j;
}

Json to_json(const ValueRule &rule) {
    json j = json::object();
    add_rule(j, rule);
    return j;
}

// Indent -1 puts the document on a single line, 2 spreads it out. Names, paths and descriptions
// have not gone through text_or_bytes, so with the replace handler bad UTF-8 in them becomes a
// replacement character instead of an exception.
void emit(std::ostream &out, const Json &document, bool pretty) {
    out << document.dump(pretty ? 2 : -1, ' ', false, json::error_handler_t::replace) << "\n";
}

}  // namespace tokactl

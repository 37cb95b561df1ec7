/*
 * Reads nodes through the tag API into plain structs, and works out from a refusal which parameter
 * or rule it concerns. The view functions fill in what each call yields and keep the defaults
 * where a description call fails, so a view is returned either way. A path passed in spares the
 * walk up to ROOT. rule_as_refused and parameter_named_by call nothing in the library: they parse
 * message texts, and so depend on their exact wording.
 */
#include "node_view.h"

#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "valid_values.h"

namespace tokactl {

namespace {

// Bounded by the field's size, so a field filled to its last byte without a NUL is not read past
// its end.
std::string text_of(const char *field, size_t size) {
    return std::string(field, strnlen(field, size));
}

}  // namespace

// Filter 5 picks the read-only properties. An empty list can also mean that the listing failed, as
// children() returns no tags then.
std::vector<uint32_t> read_only_properties(int32_t group) {
    return children(group, 5);
}

// Lists the group's read-only properties anew on each call; for a whole group it is cheaper to
// fetch the list once and search it, as the tree walk does.
bool is_read_only(int32_t group, int32_t property) {
    for (uint32_t t : read_only_properties(group)) {
        if (static_cast<int32_t>(t) == property) return true;
    }
    return false;
}

std::vector<std::string> ValueRule::valid_list() const {
    std::vector<std::string> items;
    // Without this the loop would return one empty item. Empty items inside a text are kept:
    // "A,,B" gives "A", "" and "B".
    if (valid_values.empty()) return items;
    size_t start = 0;
    for (;;) {
        const size_t comma = valid_values.find(',', start);
        items.push_back(valid_values.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

std::string ValueRule::summary() const {
    std::string text = type_and_bounds(type, min, max);
    if (!valid_values.empty()) text += " {" + valid_values + "}";
    return text;
}

std::string ValueRule::requirement() const {
    switch (type) {
        case TOKA_TYPE_STRING:
            return "a string of " + std::to_string(min) + " to " + std::to_string(max) + " characters";
        case TOKA_TYPE_INTEGER:
            return "an integer from " + std::to_string(min) + " to " + std::to_string(max);
        case TOKA_TYPE_IPV4:
            return "an IPv4 address (or an IPv6 address)";
        case TOKA_TYPE_MASK:
            return "a subnet mask";
        case TOKA_TYPE_LIST:
            return valid_values.empty() ? "the empty value" : "one of {" + valid_values + "}";
        default:
            return "any text";
    }
}

PropertyView view_property(int32_t group, int32_t property, bool read_only, bool with_value,
                           std::optional<std::string> path) {
    PropertyView v;
    v.tag = property;
    v.name = name_of(property);
    v.path = path ? std::move(*path) : path_of(property);
    v.link = is_link(property);
    v.read_only = read_only;
    node_desc_info info;  // what is read, a successful call writes
    if (TOKA_get_node_description(property, &info) == 0) {
        v.description = text_of(info.description, sizeof info.description);
        v.rule = {info.value_type, info.min, info.max, property_valid_values(property)};
    }
    if (with_value) {
        char value[TOKA_VALUE_LEN] = {};
        const uint32_t result =
            TOKA_get_property_val(static_cast<uint32_t>(group), property, value, sizeof value);
        if (result == 0) {
            v.value = text_of(value, sizeof value);
        } else {
            // Fetched straight after the failed read, before another library call can replace the
            // last status.
            v.read_failure = last_status();
            // When the failure left no status, the call's own nonzero result stands in, so a
            // failed read never shows code 0.
            if (v.read_failure.code == 0) v.read_failure.code = result;
        }
    }
    return v;
}

ActionView view_action(int32_t action, std::optional<std::string> path) {
    ActionView v;
    v.tag = action;
    v.name = name_of(action);
    v.path = path ? std::move(*path) : path_of(action);
    v.link = is_link(action);
    node_desc_info info;  // what is read, a successful call writes
    if (TOKA_get_node_description(action, &info) == 0) {
        v.description = text_of(info.description, sizeof info.description);
    }
    param_info params;  // what is read, a successful call writes
    if (TOKA_get_param_info(action, &params) == 0) {
        // The second condition keeps the index below TOKA_PARAM_COUNT even if the reported count
        // is larger.
        for (int32_t i = 0; i < params.count && i < TOKA_PARAM_COUNT; ++i) {
            const action_param &p = params.params[i];
            v.parameters.push_back(
                {text_of(p.name, sizeof p.name),
                 p.mandatory != 0,
                 text_of(p.description, sizeof p.description),
                 {p.value_type, p.min, p.max, text_of(p.valid_values, sizeof p.valid_values)}});
        }
    }
    return v;
}

GroupView view_group(int32_t group, std::optional<std::string> path) {
    GroupView v;
    v.tag = group;
    v.name = group == 0 ? "ROOT" : name_of(group);
    v.path = path ? std::move(*path) : path_of(group);
    v.link = is_link(group);
    node_desc_info info;  // what is read, a successful call writes
    if (TOKA_get_node_description(group, &info) == 0) {
        v.description = text_of(info.description, sizeof info.description);
    }
    return v;
}

// What stands before the first ": " is compared with the parameter names, ignoring case:
// "targetsecret: Parameter missing." finds TargetSecret. A message without that separator, or with
// another word before it, gives nullopt.
std::optional<ParameterView> parameter_named_by(const ActionView &action, const std::string &message) {
    const size_t colon = message.find(": ");
    if (colon == std::string::npos) return std::nullopt;
    const std::string name = message.substr(0, colon);
    for (const ParameterView &p : action.parameters) {
        if (strcasecmp(p.name.c_str(), name.c_str()) == 0) return p;
    }
    return std::nullopt;
}

// For prefix "Port: " and an out-of-range message ending in "from 1 to 42.", the result is the
// declared rule with min 1 and max 42; its type and valid values stay as declared.
std::optional<ValueRule> rule_as_refused(const ValueRule &declared, const LastStatus &status,
                                         const std::string &prefix) {
    if (status.text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string said = status.text.substr(prefix.size());
    if (status.code == TOKA_ERR_INVALID_VALUE) {
        // Only this exact text means the declared rule was broken; other words under the same code
        // may come from a check the declaration does not describe.
        if (said != "Invalid value.") return std::nullopt;
        return declared;
    }
    if (status.code != TOKA_ERR_OUT_OF_RANGE && status.code != TOKA_ERR_WRONG_LENGTH) return std::nullopt;
    // "... from MIN to MAX."
    const size_t from = said.rfind(" from ");
    // The last " from " is used, since the words before the bounds may hold one too. The 6 added
    // below is its length, which puts text at the first number.
    if (from == std::string::npos) return std::nullopt;
    const char *text = said.c_str() + from + 6;
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so it is cleared once here and tested
    // once after both conversions.
    errno = 0;
    const long min = std::strtol(text, &end, 10);
    if (end == text || std::strncmp(end, " to ", 4) != 0) return std::nullopt;
    text = end + 4;
    const long max = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || min < INT32_MIN || max > INT32_MAX) return std::nullopt;
    ValueRule stated = declared;
    stated.min = static_cast<int32_t>(min);
    stated.max = static_cast<int32_t>(max);
    return stated;
}

std::optional<int32_t> link_target_group(int32_t link) {
    // Every child of the group a link leads to names that group as its parent. ROOT's global actions,
    // which filter 3 adds to any group's actions, are left out by asking for groups and properties.
    for (int32_t filter : {1, 2}) {
        const std::vector<uint32_t> found = children(link, filter);
        // One child is enough, since all of them name the same parent. A group without subgroups
        // is tried again by its properties.
        if (found.empty()) continue;
        uint32_t parent = 0;
        if (TOKA_get_parent_tag(static_cast<int32_t>(found.front()), &parent) == 0) {
            return static_cast<int32_t>(parent);
        }
    }
    return std::nullopt;
}

}  // namespace tokactl

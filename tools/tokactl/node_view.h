// What tokactl shows of a node, read once through the tag API, so the text and the JSON output say the
// same things.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tag_tree.h"

namespace tokactl {

// The check a value or parameter must pass: its type with the bounds or valid values it declares.
struct ValueRule {
    uint8_t type = 0;
    int32_t min = 0;
    int32_t max = 0;
    std::string valid_values;  // comma-separated, as declared

    // Whether min and max bound the value (a string's length, an integer's range).
    bool has_bounds() const { return type == TOKA_TYPE_STRING || type == TOKA_TYPE_INTEGER; }
    std::vector<std::string> valid_list() const;
    // "string 1..16 characters", "integer 0..255", "list {Auto,Manual}", "IPv4 address".
    std::string summary() const;
    // What a value must be, for a message: "an integer from 1 to 42", "one of {Auto,Manual}".
    std::string requirement() const;
};

struct PropertyView {
    int32_t tag = 0;
    std::string name;
    std::string path;
    bool link = false;
    bool read_only = false;
    std::string description;
    ValueRule rule;
    std::optional<std::string> value;  // absent when the read failed
    LastStatus read_failure;           // why it failed
};

struct ParameterView {
    std::string name;
    bool mandatory = false;
    std::string description;
    ValueRule rule;
};

struct ActionView {
    int32_t tag = 0;
    std::string name;
    std::string path;
    bool link = false;
    std::string description;
    std::vector<ParameterView> parameters;
};

struct GroupView {
    int32_t tag = 0;
    std::string name;  // "ROOT" for ROOT
    std::string path;
    bool link = false;
    std::string description;
};

// The property `property` of `group`; `with_value` reads it through its handler. Its access is the
// caller's to tell (read_only_properties lists them for a whole group at once). Each view takes the
// node's path when the caller already knows it, and looks it up otherwise.
PropertyView view_property(int32_t group, int32_t property, bool read_only, bool with_value,
                           std::optional<std::string> path = std::nullopt);
std::vector<uint32_t> read_only_properties(int32_t group);
bool is_read_only(int32_t group, int32_t property);
ActionView view_action(int32_t action, std::optional<std::string> path = std::nullopt);
GroupView view_group(int32_t group, std::optional<std::string> path = std::nullopt);

// The parameter of an action a validation message names ("Label: Parameter missing." names Label).
std::optional<ParameterView> parameter_named_by(const ActionView &action, const std::string &message);

// What a value must be, as the refusal the library left says it: the declared rule for the engine's
// "Invalid value.", and for a wrong length or an integer out of range the rule with the bounds the
// message names, which a handler's own check may draw tighter than the declaration. nullopt for any
// other refusal. `prefix` is what the message begins with ("TargetSecret: " for a parameter).
std::optional<ValueRule> rule_as_refused(const ValueRule &declared, const LastStatus &status,
                                         const std::string &prefix);

// The group a link to a group leads to, found through the link's children; nullopt when the group has
// none (there is then nothing below it to walk).
std::optional<int32_t> link_target_group(int32_t link);

}  // namespace tokactl

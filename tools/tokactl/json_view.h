// tokactl's JSON documents: one per command, on one line (as `ip -j` and `devlink -j` print them) or
// indented. A value carries its type: an integer property's value is a number, and the text it was
// read from stands beside it as "text" when it is no plain decimal (or no number at all, the value then
// null). A text that is not UTF-8 is given as the array of its bytes, so the document holds exactly
// what the library does.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <vector>

#include "node_view.h"

namespace tokactl {

// What a document holds beyond names, kinds, values, access and rules.
struct JsonFields {
    bool values = true;
    bool descriptions = false;
};

// A group as tree prints it: its properties, actions and subgroups, each subgroup a document of the
// same shape. Links to groups carry their target's path and, unless the walk was already inside it,
// the target's contents.
struct TreeNode {
    GroupView group;
    std::string link_target;  // a link: the path of the group it leads to
    bool followed = true;     // false for a link into a group the walk is inside
    bool opened = true;       // false for a group at the depth the walk stopped at: contents not read
    std::vector<PropertyView> properties;
    std::vector<ActionView> actions;
    std::vector<TreeNode> groups;
};

// Keys in the order a reader looks for them: name and path first.
using Json = nlohmann::ordered_json;

Json to_json(const TreeNode &tree, const JsonFields &fields);
Json to_json(const GroupView &group, const JsonFields &fields);
Json to_json(const PropertyView &property, const JsonFields &fields);
Json to_json(const ActionView &action, const JsonFields &fields);
// What a value must be: its type key, the bounds when they bound it, the valid values of a list.
Json to_json(const ValueRule &rule);

// Writes the document, on one line or indented. Values were made UTF-8 or arrays of bytes; in any other
// text (a message, a description) a byte that is not UTF-8 is replaced, never a reason to fail.
void emit(std::ostream &out, const Json &document, bool pretty);

}  // namespace tokactl

// tokactl's JSON documents: one per command, on one line, as `ip -j` and `devlink -j` print them.
#pragma once

#include <iosfwd>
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
    std::vector<PropertyView> properties;
    std::vector<ActionView> actions;
    std::vector<TreeNode> groups;
};

void print_json(std::ostream &out, const TreeNode &tree, const JsonFields &fields);
void print_json(std::ostream &out, const GroupView &group, const JsonFields &fields);
void print_json(std::ostream &out, const PropertyView &property, const JsonFields &fields);
void print_json(std::ostream &out, const ActionView &action, const JsonFields &fields);

}  // namespace tokactl

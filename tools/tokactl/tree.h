// The walk behind `tree`: a group with everything below it, following links to groups except into a
// group the walk is already inside, so a link back up the tree ends the walk instead of repeating it.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "json_view.h"

namespace tokactl {

// The subtree of a group, or of a link to one, as one model that both printers read. `depth` levels
// below the group are shown (1: its own properties, actions and subgroups, those not opened); 0 shows
// them all.
TreeNode walk_tree(int32_t group, size_t depth);

// The text form: one line per node, indented two blanks a level; `details` adds types and rules.
void print_tree_text(std::ostream &out, const TreeNode &tree, bool details);
// One property or action line as tree prints it.
void print_property_line(std::ostream &out, const PropertyView &p, bool details, int depth);
void print_action_line(std::ostream &out, const ActionView &a, bool details, int depth);

}  // namespace tokactl

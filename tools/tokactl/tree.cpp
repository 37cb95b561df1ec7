/*
 * Reads a group and what lies below it into TreeNodes, and prints such a tree as indented text.
 * walk_tree seeds `inside` with the groups above the start, and walk recurses from there; printing
 * needs only the finished nodes. The `inside` list is shared by the whole recursion and stops
 * links that lead back up from being followed forever, so each push must be matched by a pop.
 */
#include "tree.h"

#include <algorithm>
#include <cstdint>
#include <ostream>

namespace tokactl {

namespace {

std::string indent(int depth) {
    return std::string(static_cast<size_t>(depth) * 2, ' ');
}

uint32_t parent_of(int32_t tag) {
    uint32_t parent = 0;
    TOKA_get_parent_tag(tag, &parent);
    return parent;
}

bool contains(const std::vector<int32_t> &tags, int32_t tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// A global action stands under ROOT and is listed with every group's actions; it is shown at ROOT.
bool shown_elsewhere(int32_t group, int32_t action) {
    return group != 0 && parent_of(action) == 0;
}

// Brackets mark an optional parameter: with details, an integer Port from 1 to 42 reads "Port:
// integer 1..42" when mandatory and "[Port: integer 1..42]" when not.
std::string parameter_signature(const ParameterView &p, bool details) {
    std::string text = p.name;
    if (details) text += ": " + p.rule.summary();
    return p.mandatory ? text : "[" + text + "]";
}

// `inside` holds the groups from the top of the walk down to this one; `path` is the group's path;
// `levels` how many levels below it are shown (0: the group is listed, not opened).
TreeNode walk(int32_t tag, std::vector<int32_t> &inside, std::string path, size_t levels) {
    TreeNode node;
    node.group = view_group(tag, path);
    int32_t real = tag;
    if (node.group.link) {
        const std::optional<int32_t> target = link_target_group(tag);
        // A link whose target cannot be found keeps its own tag and path and an empty link_target,
        // which link_note prints as a plain "(link)".
        if (target) {
            path = path_of(*target);
            node.link_target = path.empty() ? "ROOT" : path;
            // Tested before the depth, so a link back into the walk is marked as not followed even
            // at the last level.
            if (contains(inside, *target)) {
                node.followed = false;
                return node;
            }
            real = *target;
        }
    }
    if (levels == 0) {
        node.opened = false;
        return node;
    }
    // The target is recorded, not the link, so that any other link to the same group is recognised
    // while the walk is inside it.
    inside.push_back(real);
    // Listings go through `tag`, which may be the link, while `real` serves for paths and
    // ownership: a child names the real group as its parent, and path_in compares against that.
    const std::vector<uint32_t> read_only = read_only_properties(tag);
    for (uint32_t p : children(tag, 2)) {
        const auto property = static_cast<int32_t>(p);
        const bool ro = std::find(read_only.begin(), read_only.end(), p) != read_only.end();
        node.properties.push_back(view_property(tag, property, ro, true, path_in(real, path, property)));
    }
    for (uint32_t a : children(tag, 3)) {
        const auto action = static_cast<int32_t>(a);
        if (!shown_elsewhere(real, action))
            node.actions.push_back(view_action(action, path_in(real, path, action)));
    }
    for (uint32_t g : children(tag, 1)) {
        const auto group = static_cast<int32_t>(g);
        // levels is at least 1 here, so the subtraction cannot wrap. Starting with 2, the first
        // subgroups are opened with 1 and their own subgroups are only listed with 0.
        node.groups.push_back(walk(group, inside, path_in(real, path, group), levels - 1));
    }
    // Only the groups on the current branch count as inside; without the pop, a later sibling's
    // link to this group would not be followed.
    inside.pop_back();
    return node;
}

std::string link_note(const TreeNode &t) {
    if (!t.group.link) return "";
    if (t.link_target.empty()) return "  (link)";
    if (!t.followed) return "  (link to " + t.link_target + ", not followed: the tree is inside it)";
    return "  (link to " + t.link_target + ")";
}

void print_contents(std::ostream &out, const TreeNode &t, bool details, int depth) {
    for (const PropertyView &p : t.properties) print_property_line(out, p, details, depth);
    for (const ActionView &a : t.actions) print_action_line(out, a, details, depth);
    for (const TreeNode &g : t.groups) {
        out << indent(depth) << g.group.name << "/" << link_note(g) << "\n";
        if (g.followed && g.opened) print_contents(out, g, details, depth + 1);
    }
}

}  // namespace

TreeNode walk_tree(int32_t group, size_t depth) {
    // The walk starts inside every group above the one it shows.
    std::vector<int32_t> inside;
    if (!is_link(group)) {
        // Adds the parents from the nearest up to ROOT, whose tag 0 is pushed last and ends the
        // loop. The cap of 64 stops a parent chain that never reaches ROOT.
        for (int32_t t = group; t != 0 && inside.size() < 64;) {
            t = static_cast<int32_t>(parent_of(t));
            inside.push_back(t);
        }
    }
    // Depth 0 asks for no limit, but 0 levels would leave the group unopened in walk, so it is
    // turned into the largest count.
    return walk(group, inside, path_of(group), depth == 0 ? SIZE_MAX : depth);
}

void print_tree_text(std::ostream &out, const TreeNode &tree, bool details) {
    out << (tree.group.tag == 0 ? "ROOT" : tree.group.path) << "/" << link_note(tree) << "\n";
    // `opened` needs no test at the top, because walk_tree never starts with 0 levels.
    if (tree.followed) print_contents(out, tree, details, 1);
}

void print_property_line(std::ostream &out, const PropertyView &p, bool details, int depth) {
    out << indent(depth) << p.name << " = ";
    // An empty text is still a value and prints as nothing after the equals sign; only a failed
    // read gives the unreadable form.
    if (p.value) {
        out << *p.value;
    } else {
        out << "<unreadable: status " << p.read_failure.code << (p.read_failure.text.empty() ? "" : ": ")
            << p.read_failure.text << ">";
    }
    out << "  [" << (p.read_only ? "RO" : "RW");
    if (details) out << ", " << p.rule.summary();
    out << "]" << (p.link ? "  (link)" : "") << "\n";
}

void print_action_line(std::ostream &out, const ActionView &a, bool details, int depth) {
    out << indent(depth) << a.name << "(";
    for (size_t i = 0; i < a.parameters.size(); ++i) {
        out << (i > 0 ? ", " : "") << parameter_signature(a.parameters[i], details);
    }
    out << ")" << (a.link ? "  (link)" : "") << "\n";
}

}  // namespace tokactl

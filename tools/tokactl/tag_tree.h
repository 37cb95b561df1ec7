// The tree as tokactl sees it: paths, names, kinds and children, through the public tag API only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toka/toka.h"

namespace tokactl {

struct LastStatus {
    uint32_t code = 0;
    std::string text;
};
LastStatus last_status();

// The kind a node counts as (a link counts as its final target's kind); 0 when the tag names no node.
uint8_t kind_of(int32_t tag);
bool is_link(int32_t tag);
std::string name_of(int32_t tag);
// ROOT-relative path of display names ("Quilmar0/iSCSIPhysicalHBA0"; "" for ROOT).
std::string path_of(int32_t tag);
// The same for a node listed under `group` whose path the caller has: without the walk up to ROOT when
// the node is the group's own child.
std::string path_in(int32_t group, const std::string &group_path, int32_t tag);

// The node a path names, or nullopt with the reason in *error.
std::optional<int32_t> resolve(const std::string &path, std::string *error);

// Children of a group (or a link to one) that the filter selects, in child order.
std::vector<uint32_t> children(int32_t group, int32_t filter);

// Text of a value type for people ("integer", "IPv4 address", ...).
std::string type_name(uint8_t type);
// Type and bounds as one text: "string 1..16 characters", "integer 0..255", "list".
std::string type_and_bounds(uint8_t type, int32_t min, int32_t max);

}  // namespace tokactl

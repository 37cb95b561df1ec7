// A property's valid-value list. No client call returns it, so this is the one place where tokactl,
// which links the library statically, reads the tree past the public header.
#pragma once

#include <cstdint>
#include <string>

namespace tokactl {
// The comma-separated list of the property the tag names (links followed); empty when it has none.
std::string property_valid_values(int32_t tag);
}  // namespace tokactl

// A property's valid-value list. No client call returns it, so tokactl, which links the library
// statically, asks the one internal call that does (toka/internal.h).
#pragma once

#include <cstdint>
#include <string>

namespace tokactl {
// The comma-separated list of the property the tag names (links followed); empty when it has none.
std::string property_valid_values(int32_t tag);
}  // namespace tokactl

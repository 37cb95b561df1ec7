// The table of IPL file-name prefixes: rows 1 to 113 for QM3 IPL file numbers 1 to 113, rows 114 to
// 151 for Ferrox numbers 256 to 293.
#pragma once

#include <cstddef>

namespace toka::adapter {

constexpr size_t kIplPrefixRows = 152;
extern const char kIplPrefixes[kIplPrefixRows][35];

}  // namespace toka::adapter

// coredump_props: the 20-byte core-dump properties reply (ioctl_get_coredump_props), which the core dump,
// the controller status and the virtual-function probe read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::coredump_props {

constexpr size_t kLowVersion = 0;      // u8
constexpr size_t kHighVersion = 1;     // u8
constexpr size_t kChipState = 2;       // u8: 0 alive, 1 dead
constexpr size_t kZhiIntf = 4;         // u32
constexpr size_t kAsicId = 8;          // u32
constexpr size_t kMaxComponents = 16;  // u32

}  // namespace toka::coredump_props

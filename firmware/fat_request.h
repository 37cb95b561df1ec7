// fat_request: the FAT command's request (ioctl_retrieve_fat, ioctl_clear_fat), 20 bytes and, for a
// retrieve, the data asked for behind them; answered in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::fat_request {

constexpr size_t kOperation = 0;     // u32
constexpr size_t kOffset = 4;        // u32: into the FAT data
constexpr size_t kLength = 8;        // u32: the data asked for
constexpr size_t kLengthAgain = 12;  // u32
// A retrieve's reply: the data; the size query's: the total size in its first u32.
constexpr size_t kData = 16;
constexpr size_t kTotalSize = 0;

constexpr uint32_t kRetrieve = 0, kSizeQuery = 1, kClear = 2;

}  // namespace toka::fat_request

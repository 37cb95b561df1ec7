// baseT_stats: the 10GBASE-T statistics record of a port in version 0 (84 bytes) and version 1 (112
// bytes), which the counter properties read, the clear-counters action sends with its clear flag and the
// adapter's start-up sends to learn whether the counters can be cleared.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::baseT_stats {

// Request.
constexpr size_t kPort = 0;   // u32: the physical port
constexpr size_t kFlags = 4;  // u32, version 1 only
constexpr uint32_t kClearCounters = 1;
// Reply: u32 words, the counters and the frame count.
constexpr size_t kWordSize = 4;
constexpr size_t kFrameLow = 19;   // the frame count's word; in version 1 its low half
constexpr size_t kFrameHigh = 21;  // version 1: the frame count's high half

}  // namespace toka::baseT_stats

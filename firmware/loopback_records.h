// getloopbackmodeparams: the 4-byte loop-back mode exchange (read ioctl_get_loopbackmode, write
// ioctl_set_loopbackmode), which the loop-back actions and the adapter's diagnostics properties send.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::getloopbackmodeparams {

// Read: the source port in the request; the mode in the reply.
constexpr size_t kPortNum = 0;
constexpr size_t kLoopbackMode = 0;
// Write.
constexpr size_t kSrcPort = 0;
constexpr size_t kDestPort = 1;
constexpr size_t kSetMode = 2;
constexpr size_t kSetState = 3;  // 1 enter, 0 exit

// Modes beside the loop-back types 0 to 3.
constexpr uint8_t kNotSupported = 254;
constexpr uint8_t kNoMode = 255;

}  // namespace toka::getloopbackmodeparams

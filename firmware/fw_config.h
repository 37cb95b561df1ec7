// fw_config: the 156-byte firmware configuration reply of ioctl_get_fw_config, which the iSCSI, adapter,
// port and flash handlers read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::fw_config {

constexpr size_t kAsicRevision = 4;     // u8
constexpr size_t kFunctionMode = 12;    // u32
constexpr size_t kMaxTargets = 32;      // u32: the most targets the adapter keeps are this word and the next
constexpr size_t kMaxTargetsMore = 84;  // u32
constexpr size_t kFunctionCaps = 120;   // u32

// kFunctionMode: the adapter wants its switch type set.
constexpr uint32_t kModeNeedsSwitchType = 0x20000;
// kFunctionCaps: the adapter shows the function's SR-IOV, DCBX and multi-channel state as not applicable.
constexpr uint32_t kCapsStateNotApplicable = 1u << 6;

}  // namespace toka::fw_config

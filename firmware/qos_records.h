// qos_query and qos_settings: a function's QoS limits (ioctl_qos_get, ioctl_qos_set), which the iSCSI
// QoS properties and the NIC functions' bandwidth read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::qos {

// qos_query: u32 words. Throughput travels in 1/1024 of the property's unit.
constexpr size_t kMaxRate = 0;
constexpr size_t kIos = 8;
constexpr size_t kThroughput = 12;
constexpr int kThroughputShift = 10;

// qos_settings: the mask of the limits it sets, then the limits.
constexpr size_t kSetMask = 0;
constexpr size_t kSetIos = 12;
constexpr size_t kSetThroughput = 16;
constexpr uint32_t kMaskIos = 0x04, kMaskThroughput = 0x40;

}  // namespace toka::qos

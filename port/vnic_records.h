// vnic_name and vnic_stats: the vNIC replies of a physical function (ioctl_get_vnic_function_name,
// ioctl_get_vnic_function_stats), which the vNIC groups and the channels read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::port::vnic {

// vnic_name: u32 1 when the function is an enabled vNIC, then its name, which may fill its field.
constexpr size_t kEnabled = 0;
constexpr size_t kName = 4, kNameWidth = 88;
// vnic_stats: u32 words.
constexpr size_t kOuterVlan = 4, kMinBandwidth = 12, kMaxBandwidth = 16;

}  // namespace toka::port::vnic

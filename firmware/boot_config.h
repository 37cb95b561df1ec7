// get_boot_config and set_boot_config: the 8-byte boot configuration record of a PCI function, which the
// iSCSI BIOS, network boot and advanced-mode handlers read and write.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::boot_config {

constexpr size_t kBootEnabled = 0;  // u8: 1 enabled
constexpr size_t kNativeMode = 2;   // u8: nonzero while the adapter's advanced mode is on
constexpr size_t kBootMethod = 3;   // u8: a method below, 0 while boot is off

constexpr uint8_t kMethodPxe = 1;
constexpr uint8_t kMethodIbft = 2;

}  // namespace toka::boot_config

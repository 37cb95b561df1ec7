// erase_request: the 20-byte request of the flash erase (ioctl_erase_ROM), which erases one area of
// adapter flash: the iSCSI configuration, a NIC function's or a port's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::erase_request {

constexpr size_t kOperation = 0;  // u32, always kErase
constexpr size_t kArea = 4;       // u32: the area erased

constexpr uint32_t kErase = 3;
constexpr uint32_t kAreaIscsi = 6;
constexpr uint32_t kAreaNic = 14;
constexpr uint32_t kAreaPort = 15;

}  // namespace toka::erase_request

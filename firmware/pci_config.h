// pci_config: the 264-byte request and reply of the PCI configuration read (ioctl_read_pci_conf), which
// the PCI dumps, the PCI Express link properties and the virtual-function probe send.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::pci_config {

constexpr size_t kOffset = 0;  // u32: the first byte of configuration space to read
constexpr size_t kCount = 4;   // u32: how many bytes
constexpr size_t kData = 8;    // the configuration space from byte 0, as far as it was read
constexpr size_t kDataSize = 256;

}  // namespace toka::pci_config

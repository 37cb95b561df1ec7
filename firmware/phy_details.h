// phy_details: the 24-byte reply of the PHY-details command (ioctl_get_phy_details), which the port
// handlers and the flash planning read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::phy_details {

constexpr size_t kPhyType = 0;         // u16
constexpr size_t kInterfaceType = 2;   // u16
constexpr size_t kSpeedSignature = 8;  // u16
constexpr size_t kAutoSpeeds = 12;     // u16: bit 0 10Mb ... bit 5 40Gb
constexpr size_t kFixedSpeeds = 14;    // u16: the same bits

// The two speed masks are valid only under this signature.
constexpr uint16_t kSpeedSignatureValid = 0xFEEC;

}  // namespace toka::phy_details

// The PHY details and link-status replies, which the identity, speed and channel handlers all read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/toolkit.h"

namespace toka::port {

constexpr size_t kPhyDetailsSize = 24;
// The speed masks are valid only under this signature.
constexpr uint16_t kSpeedSignature = 0xFEEC;

struct PhyDetails {
    uint16_t phy_type = 0;
    uint16_t interface_type = 0;
    uint16_t speed_signature = 0;
    uint16_t auto_speeds = 0;   // bit 0 10Mb ... bit 5 40Gb
    uint16_t fixed_speeds = 0;  // same bits
};

// Sends the PHY-details command for the address; 0 with the reply decoded, else the command's status.
uint32_t read_phy_details(const backend::Address &a, PhyDetails *out);

// link_status (12 bytes): byte 2 is the physical port's speed code, 0 while the link is down.
constexpr size_t kLinkStatusSize = 12;
constexpr size_t kLinkSpeedCode = 2;

}  // namespace toka::port

// The PHY details (firmware/phy_details.h) as the identity and speed handlers use them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/toolkit.h"

namespace toka::port {

struct PhyDetails {
    uint16_t phy_type = 0;
    uint16_t interface_type = 0;
    uint16_t speed_signature = 0;
    uint16_t auto_speeds = 0;   // bit 0 10Mb ... bit 5 40Gb
    uint16_t fixed_speeds = 0;  // same bits
};

// Sends the PHY-details command for the address; 0 with the reply decoded, else the command's status.
uint32_t read_phy_details(const backend::Address &a, PhyDetails *out);

}  // namespace toka::port

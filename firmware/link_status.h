// link_status: the 12-byte reply of the link-status command (version 1 through ioctl_get_link_status_v1,
// version 0 through ioctl_get_NIC_link_params, one layout), which the link, speed, bandwidth and port
// handlers all read, and the speed codes of its physical port speed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::link_status {

constexpr size_t kActivePort = 0;         // u8: the physical port carrying the link
constexpr size_t kLink = 1;               // u8: nonzero while the link is up
constexpr size_t kPhysicalPortSpeed = 2;  // u8: a speed code, 0 while the link is down
constexpr size_t kQosLinkSpeed = 6;       // u16: the speed QoS grants
constexpr size_t kLogicalLinkStatus = 8;  // u8: 1 while the logical link is up

// The speed codes of kPhysicalPortSpeed: 0 the link is down, 1 to 8 the speeds of kSpeeds.
constexpr uint8_t kLinkDown = 0;
struct Speed {
    const char *text;
    uint32_t megabits;
};
inline constexpr Speed kSpeeds[] = {{"10Mb", 10},    {"100Mb", 100},  {"1Gb", 1000},   {"10Gb", 10000},
                                    {"20Gb", 20000}, {"25Gb", 25000}, {"40Gb", 40000}, {"100Gb", 100000}};
constexpr uint8_t kTopSpeedCode = sizeof kSpeeds / sizeof kSpeeds[0];

// The speed of a code; NULL for the link down and for a code beyond the table.
constexpr const Speed *speed_of(uint8_t code) {
    return code >= 1 && code <= kTopSpeedCode ? &kSpeeds[code - 1] : nullptr;
}
// The speed of a code in Mbit/s; 0 for the link down and for a code beyond the table.
constexpr uint32_t megabits_of(uint8_t code) {
    return speed_of(code) ? speed_of(code)->megabits : 0;
}

}  // namespace toka::link_status

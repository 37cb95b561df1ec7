// port_speed_code: each code names one (mode, speed) pair, in both directions.
#pragma once

#include <strings.h>

#include <cstdint>

namespace toka::port {

struct SpeedRow {
    char mode[16];
    char speed[16];
    uint16_t code;
};

inline constexpr SpeedRow kPortSpeedTable[] = {
    {"Default", "0", 0},
    {"Force", "10Gb", 1},
    {"Force", "1Gb", 2},
    {"Auto-Negotiate", "10Gb", 3},
    {"Auto-Negotiate", "1Gb", 4},
    {"Auto-Negotiate", "100Mb", 5},
    {"Auto-Negotiate", "10Gb/1Gb", 6},
    {"Auto-Negotiate", "10Gb/1Gb/100Mb", 7},
    {"Auto-Negotiate", "1Gb/100Mb", 8},
    {"Auto-Negotiate", "10Mb", 9},
    {"Auto-Negotiate", "1Gb/100Mb/10Mb", 10},
    {"Auto-Negotiate", "100Mb/10Mb", 11},
    {"Force", "100Mb", 12},
    {"Force", "10Mb", 13},
    {"Force", "40Gb", 14},
    {"Auto-Negotiate", "40Gb", 15},
    {"Auto-Negotiate", "40Gb/10Gb", 16},
    {"Auto-Negotiate", "40Gb/1Gb", 17},
    {"Auto-Negotiate", "40Gb/10Gb/1Gb", 18},
    {"Force", "20Gb", 19},
    {"Auto-Negotiate", "20Gb", 20},
    {"Auto-Negotiate", "20Gb/10Gb", 21},
    {"Auto-Negotiate", "20Gb/1Gb", 22},
    {"Auto-Negotiate", "20Gb/10Gb/1Gb", 23},
};
static_assert(sizeof kPortSpeedTable / sizeof kPortSpeedTable[0] == 24);

constexpr bool codes_in_order() {
    for (uint16_t i = 0; i < 24; ++i)
        if (kPortSpeedTable[i].code != i) return false;
    return true;
}
static_assert(codes_in_order());

// The row of a code, NULL for a code outside the table (or 0, which has its own read texts).
inline const SpeedRow *speed_row_of_code(uint16_t code) {
    return code >= 1 && code < 24 ? &kPortSpeedTable[code] : nullptr;
}

// The row whose mode and speed equal the texts without regard to case; NULL when none does.
inline const SpeedRow *speed_row_of(const char *mode, const char *speed) {
    for (const SpeedRow &row : kPortSpeedTable)
        if (strcasecmp(row.mode, mode) == 0 && strcasecmp(row.speed, speed) == 0) return &row;
    return nullptr;
}

}  // namespace toka::port

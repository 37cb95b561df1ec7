// The command table as data: one descriptor per wrapper, looked up by the wrapper's id.
#pragma once

#include <cstddef>
#include <cstdint>

#include "firmware/ioctl_table.h"

namespace toka::ioctl {

enum class Shape : uint8_t { FIXED, SIZED, SIZEQ, SPECIAL, DIRECT };
enum class Route : uint8_t { CALLER, ADAPTER, ISCSI, NIC };

enum class Id : uint16_t {
#define TOKA_IOCTL_ID(name, opcode, subsystem, shape, length, record, copy_back, route, version) name,
    TOKA_IOCTL_COMMANDS(TOKA_IOCTL_ID)
#undef TOKA_IOCTL_ID
        count
};

struct Descriptor {
    const char *name;
    uint8_t opcode;
    uint8_t subsystem;
    Shape shape;
    uint32_t length;  // the payload length, or the probe length of a size query; 0 for caller-sized
    uint8_t copy_back;
    Route route;
    uint8_t version;
};

inline constexpr Descriptor kDescriptors[] = {
#define TOKA_IOCTL_ROW(name, opcode, subsystem, shape, length, record, copy_back, route, version) \
    {#name, opcode, subsystem, Shape::shape, length, copy_back, Route::route, version},
    TOKA_IOCTL_COMMANDS(TOKA_IOCTL_ROW)
#undef TOKA_IOCTL_ROW
};

static_assert(sizeof(kDescriptors) / sizeof(kDescriptors[0]) == static_cast<size_t>(Id::count));

constexpr const Descriptor &descriptor(Id id) {
    return kDescriptors[static_cast<size_t>(id)];
}

}  // namespace toka::ioctl

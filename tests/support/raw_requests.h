// Requests built byte by byte, as the library builds them, for tests that talk to the simulated
// drivers without the command channel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace toka::test {

// A command buffer: the 16-byte header and a zeroed payload of `length` bytes.
inline std::vector<uint8_t> command(uint8_t opcode, uint8_t subsystem, uint32_t length, uint8_t version = 0) {
    std::vector<uint8_t> b(16 + length, 0);
    b[0] = opcode;
    b[1] = subsystem;
    b[4] = 120;
    std::memcpy(&b[8], &length, 4);
    b[12] = version;
    return b;
}

// The NIC device's wrapper around a command for the function at bus:device.function.
inline std::vector<uint8_t> wrapped(const std::vector<uint8_t> &cmd, uint8_t bus, uint8_t device,
                                    uint8_t function) {
    std::vector<uint8_t> w(21 + cmd.size());
    std::memcpy(w.data(), "PELLINGWORTHS CO", 16);
    w[16] = 0x52;
    w[17] = 0x50;
    w[18] = bus;
    w[19] = device;
    w[20] = function;
    std::copy(cmd.begin(), cmd.end(), w.begin() + 21);
    return w;
}

}  // namespace toka::test

// The reply of the network loopback test: the test-status map and the arithmetic of its results.
#pragma once

#include <cstdint>

// The test-status map of the loopback test's reply: 0 for status 0, else 1 with the status's code and
// text as the last status.
extern "C" uint32_t TOKA_check_loop_back_status(uint32_t status);

namespace toka::port {
// The seven results of a loopback test from the loop count, the packets sent and received and the test
// time (0 taken as 1), in 32-bit arithmetic that wraps, with signed division.
struct LoopbackResults {
    int32_t total_test_cycles, send_errors, receive_errors, miscompares, complete_count, complete_cycles,
        error_cycles;
};
LoopbackResults loopback_results(uint32_t loops, uint32_t sent, uint32_t received, uint32_t time);
}  // namespace toka::port

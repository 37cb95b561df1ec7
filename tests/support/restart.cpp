/*
 * Runs an endless rewrite in a child, learns over a channel how long the first pass took, and
 * kills the child after a random wait scaled to that time.
 */
#include "support/restart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/processes.h"

namespace toka::test {

bool KillLoop::run_and_kill(const std::function<bool()> &prepare, const std::function<bool()> &rewrite) {
    Channel timing;
    const pid_t writer = spawn([&] {
        if (prepare && !prepare()) return 2;
        for (bool first = true;; first = false) {
            const auto start = std::chrono::steady_clock::now();
            if (!rewrite()) return 3;
            if (first)
                timing.send_count(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
        }
    });
    timing.close_write();
    const int64_t cycle = timing.receive_count();
    if (cycle < 0) {
        ADD_FAILURE() << "the writer failed: exit " << exit_code(writer);
        return false;
    }
    // The range follows the measured time: a first rewrite of 400 microseconds gives a wait of 0
    // to 900. The added 100 leaves a range to draw from when the time is 0.
    std::uniform_int_distribution<int64_t> delay(0, 2 * cycle + 100);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random_)));
    kill_now(writer);
    return true;
}

}  // namespace toka::test

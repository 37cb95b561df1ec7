// The allocation-failure sweep: a step of the library run once for each of its allocations with that
// allocation failing, to prove that no failure point crashes, leaks or passes a partial result off as
// success.
//
// sweep_allocations is the general form, for any step (a start-up step, a refresh, an action):
//
//   toka::test::Sweep sweep;
//   sweep.setup = [&] { ... a fresh start ... };
//   sweep.step = [&] { return do_the_thing() == 0; };          // true: the step reports success
//   sweep.check = [&](int32_t n, bool succeeded) { ... };      // after each run, before teardown
//   sweep.teardown = [&] { ... };
//   SweepReport report = toka::test::sweep_allocations(sweep);
//
// It runs the step once without a failure to count its allocations, then fails them one at a time
// (every one, or a sample: SweepOptions). After every teardown toka_counter must be back at its value
// from before the setup.
//
// sweep_startup is the form for TOKA_init on a simulated host: every run gets a fresh host root and a
// fresh simulator with the scenario, and each run must either fail with status 16 and leave no tree,
// no client and no open device, or succeed with the tree of an unfailed start-up, node for node.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace toka::sim {
class Simulator;
}

namespace toka::test {

struct SweepOptions {
    // Fail every `stride`-th allocation, starting with allocation `first` (1 is the first one); the
    // first `head` and last `tail` allocations are always failed, so a sample keeps both ends.
    int32_t first = 1;
    int32_t stride = 1;
    int32_t head = 0;
    int32_t tail = 0;
    // More than 0: about this many points spread evenly over the allocations (the stride follows from
    // their count, so the sample keeps its size as the step grows), plus head and tail.
    int32_t samples = 0;
};

struct SweepReport {
    int32_t allocations = 0;  // toka_dmalloc calls of the unfailed step
    int32_t points = 0;       // runs with a failing allocation
    int32_t failures = 0;     // of those, runs the step reported as failed
};

struct Sweep {
    std::function<void()> setup;
    std::function<bool()> step;
    // n: the failing allocation (0 for the unfailed run); succeeded: what the step reported.
    std::function<void(int32_t n, bool succeeded)> check;
    std::function<void()> teardown;
};

SweepReport sweep_allocations(const Sweep &sweep, const SweepOptions &options = {});

// The tree as a list of "<kind> <path>" lines in child order, paths of display names from ROOT.
std::vector<std::string> tree_outline();

// TOKA_init and TOKA_exit on the scenario, swept as described above; `prepare`, when given, changes each
// run's simulated host after the scenario is loaded.
SweepReport sweep_startup(const std::string &scenario, const SweepOptions &options = {},
                          const std::function<void(sim::Simulator &)> &prepare = {});

}  // namespace toka::test

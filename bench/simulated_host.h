// What the benchmark programs share: a fresh host root with the simulated adapters of a scenario, and
// the count of the flushes to disk the process made.
#pragma once

#include <linux/magic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/host.h"
#include "sim/sim.h"

namespace toka::bench {

// Where the host roots go: the directory TOKA_BENCH_DIR names, else a memory file system where the
// machine has a writable one, as for the tests, so that what is measured is the library's work with its
// files and not a disk's flushing them; else the temporary directory.
inline std::filesystem::path roots_directory() {
    if (const char *chosen = std::getenv("TOKA_BENCH_DIR"); chosen != nullptr && chosen[0] != '\0')
        return chosen;
    struct statfs fs;
    if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// A fresh host root with the simulated adapters of a scenario, for the length of one benchmark. The
// simulated firmware keeps its state from one start-up of the library to the next, as an adapter does.
class SimulatedHost {
  public:
    explicit SimulatedHost(const char *scenario) {
        std::string pattern = (roots_directory() / "toka-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
        for (const char *dir : {"/tmp", "/scratch"}) ::mkdir((root_ + dir).c_str(), 0755);
        toka::host::set_root(root_);
        sim_.load(scenario);
        sim_.set_journaling(false);
        // The simulated firmware keeps its flash in its state file, as a host started for a client does,
        // so what is measured includes the simulator's keeping of it.
        sim_.persist();
        sim_.install();
    }
    ~SimulatedHost() {
        sim_.uninstall();
        toka::host::set_root("/");
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    SimulatedHost(const SimulatedHost &) = delete;
    SimulatedHost &operator=(const SimulatedHost &) = delete;

    double adapters() { return static_cast<double>(sim_.host().adapters.size()); }
    uint64_t commands() const { return sim_.command_count(); }
    uint64_t requests() const { return sim_.request_count(); }
    int state_writes() const { return sim_.state_writes(); }
    toka::sim::Simulator &sim() { return sim_; }

  private:
    std::string root_;
    toka::sim::Simulator sim_;
};

}  // namespace toka::bench

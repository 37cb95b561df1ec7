// The simulated host's keeping of its flash: a firmware command that reads and one that changes, beside
// 25 and 250 persistent login entries, and the restart of the 16-adapter host on a kept root.
//
// - BM_ReadBesideEntries/N: a read of the first logical HBA's MaxIosPerSecond (one firmware command);
//   `state_writes` counts the state file's writes of one read (none).
// - BM_ChangeBesideEntries/N: a set of it; `state_bytes` are the bytes one set wrote to the state file.
// - BM_RestartKeptRoot/16: a new simulator on the root the last one kept, then TOKA_init: the power cycle
//   of the host and a client's start-up; `per_command` is its CPU time by firmware command, and
//   `state_writes` the writes of an unchanged restart (none).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "host/host.h"
#include "sim/sim.h"
#include "simulated_host.h"
#include "support/fixture.h"
#include "toka/toka.h"

namespace {

using benchmark::Counter;

uint32_t tag_at(const std::string &path) {
    return static_cast<uint32_t>(toka::test::find_tag(path));
}

const std::string kQos = "Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/iSCSIQoS";

// The host's first iSCSI function with `entries` persistent login entries, as adds leave them.
void furnish(toka::sim::Simulator &sim, int64_t entries) {
    for (toka::sim::Adapter &a : sim.host().adapters) {
        for (toka::sim::Function &f : a.functions) {
            if (f.kind != toka::sim::Kind::Iscsi) continue;
            for (int64_t n = 0; n < entries; ++n) {
                toka::sim::PersistentEntry e{
                    "iqn.2001-05.com.example:bench-" + std::to_string(n),
                    1,
                    toka::sim::ipv4(10, 1, static_cast<uint8_t>(n / 250), static_cast<uint8_t>(n % 250)),
                    3260,
                    static_cast<uint16_t>(n),
                    f.initiator.name,
                    0x40,
                    {}};
                e.login_options.fill(0x11);
                f.initiator.persistent.push_back(e);
                sim.entry_changed(a, f, f.initiator.persistent.back());
            }
            return;
        }
    }
}

__attribute__((noinline)) uint32_t timed_read(uint32_t group, uint32_t property, char *value) {
    return TOKA_get_property_val(group, static_cast<int32_t>(property), value, TOKA_VALUE_LEN);
}

__attribute__((noinline)) uint32_t timed_set(uint32_t group, uint32_t property, char *value) {
    return TOKA_set_property_val(group, static_cast<int32_t>(property), value, TOKA_VALUE_LEN);
}

class Beside {
  public:
    explicit Beside(int64_t entries) : host_("ferrox") {
        furnish(host_.sim(), entries);
        ok_ = TOKA_init() == 0;
        group_ = tag_at(kQos);
        property_ = tag_at(kQos + "/MaxIosPerSecond");
    }
    ~Beside() { TOKA_exit(); }
    bool ok() const { return ok_; }
    uint32_t group() const { return group_; }
    uint32_t property() const { return property_; }
    toka::bench::SimulatedHost &host() { return host_; }

  private:
    toka::bench::SimulatedHost host_;
    bool ok_ = false;
    uint32_t group_ = 0, property_ = 0;
};

void BM_ReadBesideEntries(benchmark::State &state) {
    Beside beside(state.range(0));
    if (!beside.ok()) state.SkipWithError("TOKA_init failed");
    const int writes = beside.host().state_writes();
    for (auto _ : state) {
        char value[TOKA_VALUE_LEN] = {};
        if (timed_read(beside.group(), beside.property(), value) != 0) state.SkipWithError("the read failed");
    }
    state.counters["state_writes"] =
        static_cast<double>(beside.host().state_writes() - writes) / static_cast<double>(state.iterations());
}

void BM_ChangeBesideEntries(benchmark::State &state) {
    Beside beside(state.range(0));
    if (!beside.ok()) state.SkipWithError("TOKA_init failed");
    const uint64_t bytes = beside.host().sim().state_bytes();
    int64_t n = 0;
    for (auto _ : state) {
        char value[TOKA_VALUE_LEN] = {};
        std::snprintf(value, sizeof value, "%lld", static_cast<long long>(1 + n++ % 200));
        if (timed_set(beside.group(), beside.property(), value) != 0) state.SkipWithError("the set failed");
    }
    state.counters["state_bytes"] = static_cast<double>(beside.host().sim().state_bytes() - bytes) /
                                    static_cast<double>(state.iterations());
}

__attribute__((noinline)) uint32_t restart(std::unique_ptr<toka::sim::Simulator> &sim) {
    sim = std::make_unique<toka::sim::Simulator>();
    sim->load("max");
    sim->set_journaling(false);
    sim->persist();
    sim->install();
    return TOKA_init();
}

// The restarts measured, apart from those before them, so that callgrind can count them alone.
__attribute__((noinline)) uint32_t timed_restart(std::unique_ptr<toka::sim::Simulator> &sim) {
    return restart(sim);
}

void BM_RestartKeptRoot(benchmark::State &state) {
    std::string pattern = (toka::bench::roots_directory() / "toka-bench-XXXXXX").string();
    const std::string root = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    toka::host::set_root(root);
    std::unique_ptr<toka::sim::Simulator> sim;
    // Two runs first: a new host, and the one that writes what the first found missing.
    for (int i = 0; i < 2; ++i) {
        if (restart(sim) != 0) state.SkipWithError("TOKA_init failed");
        TOKA_exit();
        sim->uninstall();
        sim.reset();
    }
    uint64_t commands = 0;
    int writes = 0;
    for (auto _ : state) {
        if (timed_restart(sim) != 0) state.SkipWithError("TOKA_init failed");
        state.PauseTiming();
        commands += sim->command_count();
        writes += sim->state_writes();
        TOKA_exit();
        // The run before ends here, as its process would: the next restart starts a host anew.
        sim->uninstall();
        sim.reset();
        state.ResumeTiming();
    }
    sim.reset();
    toka::host::set_root("/");
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
    const double runs = static_cast<double>(state.iterations());
    state.counters["commands"] = static_cast<double>(commands) / runs;
    state.counters["state_writes"] = static_cast<double>(writes) / runs;
    state.counters["per_command"] =
        Counter(static_cast<double>(commands), Counter::kIsRate | Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ReadBesideEntries)->Arg(25)->Arg(250)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangeBesideEntries)->Arg(25)->Arg(250)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RestartKeptRoot)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(5);

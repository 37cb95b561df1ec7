// Start-up and teardown of the library on a simulated host of 1 and of 16 adapters, with the firmware
// commands start-up sends per adapter.
//
//   toka_bench --benchmark_filter=Startup
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "host/host.h"
#include "sim/sim.h"
#include "toka/toka.h"

namespace {

// A fresh host root with the simulated adapters of a scenario, for the length of one benchmark.
class SimulatedHost {
  public:
    explicit SimulatedHost(const char *scenario) {
        std::string pattern = (std::filesystem::temp_directory_path() / "toka-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
        for (const char *dir : {"/tmp", "/scratch"}) ::mkdir((root_ + dir).c_str(), 0755);
        toka::host::set_root(root_);
        sim_.load(scenario);
        sim_.set_journaling(false);
        sim_.install();
    }
    ~SimulatedHost() {
        sim_.uninstall();
        toka::host::set_root("/");
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    size_t adapters() { return sim_.host().adapters.size(); }
    uint64_t commands() const { return sim_.command_count(); }

  private:
    std::string root_;
    toka::sim::Simulator sim_;
};

const char *scenario_for(int64_t adapters) {
    return adapters == 16 ? "max" : "qm3";
}

void report(benchmark::State &state, SimulatedHost &host, uint64_t commands) {
    const double builds = static_cast<double>(state.iterations());
    state.counters["adapters"] = static_cast<double>(host.adapters());
    state.counters["commands_per_adapter"] =
        static_cast<double>(commands) / builds / static_cast<double>(host.adapters());
}

// TOKA_init on the first client builds the whole tree; TOKA_exit on the last tears it down.
void BM_StartupAndTeardown(benchmark::State &state) {
    SimulatedHost host(scenario_for(state.range(0)));
    const uint64_t before = host.commands();
    for (auto _ : state) {
        if (TOKA_init() != 0) state.SkipWithError("TOKA_init failed");
        TOKA_exit();
    }
    report(state, host, host.commands() - before);
}

void BM_Startup(benchmark::State &state) {
    SimulatedHost host(scenario_for(state.range(0)));
    const uint64_t before = host.commands();
    for (auto _ : state) {
        if (TOKA_init() != 0) state.SkipWithError("TOKA_init failed");
        state.PauseTiming();
        TOKA_exit();
        state.ResumeTiming();
    }
    report(state, host, host.commands() - before);
}

void BM_Teardown(benchmark::State &state) {
    SimulatedHost host(scenario_for(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        if (TOKA_init() != 0) state.SkipWithError("TOKA_init failed");
        state.ResumeTiming();
        TOKA_exit();
    }
    state.counters["adapters"] = static_cast<double>(host.adapters());
}

BENCHMARK(BM_StartupAndTeardown)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Teardown)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

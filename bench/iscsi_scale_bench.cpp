// The saved iSCSI configuration at scale: adding targets one by one, start-up with many saved targets,
// and what a start-up of an unchanged configuration writes.
//
//   toka_bench --benchmark_filter='AddTarget|SavedTargets|Unchanged'
//
// How to read it: `BM_AddTarget/N` is the N-th AddTarget on one logical HBA (the N-1 before it are made
// untimed, and after each timed add the new target is logged out and deleted untimed again); compare /250
// with /25: an add should cost about the same whatever the logical HBA holds. `BM_AddTargetsMax/N` makes
// N targets spread over the 32 logical HBAs of the 16-adapter host, from an empty one.
// `BM_StartupSavedTargets/N` is a start-up with N saved targets on one logical HBA, each with its persistent
// session: `commands` are the firmware commands of one start-up (compare /250 with /25: about ten times, as
// the work). The start-ups measured follow one that already found the configuration as it stands, so they
// change nothing: `fsyncs` counts the flushes to disk of each, and should be 0. `BM_RestartUnchanged/16` does
// the same for the 16-adapter host without targets, with `first_fsyncs` the flushes of its very first
// start-up on a fresh root.
//
// Instruction counts, which other work on the machine does not move: the timed calls are the functions
// timed_add_target and timed_startup, so callgrind can count them alone, for example
//
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*timed_add_target*' \
//       build/default/toka_bench --benchmark_filter='BM_AddTarget/250'
//
// and the total it reports, divided by the iterations the run printed, is the cost of one add.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "simulated_host.h"
#include "support/fixture.h"
#include "support/flush_count.h"
#include "toka/toka.h"

namespace {

using benchmark::Counter;
using toka::bench::SimulatedHost;

std::string lhba_path(int64_t adapter = 0, int64_t function = 0) {
    return "Quilmar" + std::to_string(adapter) + "/iSCSIPhysicalHBA" + std::to_string(function) +
           "/LogicalHBA0";
}

uint32_t tag_at(const std::string &path) {
    return static_cast<uint32_t>(toka::test::find_tag(path));
}

std::string target_name(int64_t n) {
    char name[64];
    std::snprintf(name, sizeof name, "iqn.2001-05.com.example:bench-%05lld", static_cast<long long>(n));
    return name;
}

std::string target_address(int64_t n) {
    char address[32];
    std::snprintf(address, sizeof address, "10.%lld.%lld.9", static_cast<long long>(1 + n / 250),
                  static_cast<long long>(1 + n % 250));
    return address;
}

// Runs the action with the given parameters, the others not given: 0, or the status that refused it.
uint32_t act(uint32_t group, uint32_t action, const std::vector<std::string> &params) {
    char block[TOKA_PARAM_COUNT][TOKA_VALUE_LEN] = {};
    for (size_t i = 0; i < TOKA_PARAM_COUNT; ++i) {
        if (i < params.size())
            std::snprintf(block[i], TOKA_VALUE_LEN, "%s", params[i].c_str());
        else
            block[i][0] = static_cast<char>(0xFF);
    }
    if (TOKA_do_action(group, static_cast<int32_t>(action), block, nullptr) == 0) return 0;
    uint32_t code = 0;
    char text[600] = {};
    TOKA_get_last_status(&code, text);
    return code != 0 ? code : 1;
}

// The n-th target of the whole run (0 the first) on the logical HBA.
__attribute__((noinline)) uint32_t timed_add_target(uint32_t lhba, uint32_t add, int64_t n) {
    return act(lhba, add, {target_name(n), target_address(n), "3260"});
}

__attribute__((noinline)) uint32_t timed_startup() {
    return TOKA_init();
}

// Adds targets 0 to count - 1 to the first logical HBA: empty, or what refused one.
std::string add_targets(int64_t count) {
    const uint32_t lhba = tag_at(lhba_path()), add = tag_at(lhba_path() + "/AddTarget");
    for (int64_t n = 0; n < count; ++n) {
        const uint32_t refused = act(lhba, add, {target_name(n), target_address(n), "3260"});
        if (refused != 0) return "AddTarget " + std::to_string(n) + ": status " + std::to_string(refused);
    }
    return {};
}

// A Ferrox adapter: the QM generations keep at most 128 targets a logical HBA.
void BM_AddTarget(benchmark::State &state) {
    SimulatedHost host("ferrox");
    const int64_t n = state.range(0);
    const std::string refused = TOKA_init() == 0 ? add_targets(n - 1) : "TOKA_init failed";
    if (!refused.empty()) state.SkipWithError(refused.c_str());
    const std::string lhba = lhba_path();
    const uint32_t lhba_tag = tag_at(lhba), add = tag_at(lhba + "/AddTarget");
    const uint32_t remove = tag_at(lhba + "/DeleteTarget");
    const std::string added = lhba + "/Target" + std::to_string(n - 1);
    uint64_t commands = 0;
    for (auto _ : state) {
        const uint64_t before = host.commands();
        if (timed_add_target(lhba_tag, add, n - 1) != 0) {
            state.SkipWithError("AddTarget failed");
            break;
        }
        commands += host.commands() - before;
        state.PauseTiming();
        const bool undone = act(tag_at(added), tag_at(added + "/Logout"), {}) == 0 &&
                            act(lhba_tag, remove, {std::to_string(n - 1)}) == 0;
        state.ResumeTiming();
        if (!undone) {
            state.SkipWithError("the added target could not be taken away again");
            break;
        }
    }
    TOKA_exit();
    state.counters["commands"] = static_cast<double>(commands) / static_cast<double>(state.iterations());
}

// 1,000 targets over the 16 adapters' 32 logical HBAs, one logical HBA after the other, from a fresh host.
void BM_AddTargetsMax(benchmark::State &state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        {
            SimulatedHost host("max");
            if (TOKA_init() != 0) state.SkipWithError("TOKA_init failed");
            std::vector<std::pair<uint32_t, uint32_t>> lhbas;
            for (int64_t a = 0; a < 16; ++a) {
                for (int64_t f = 0; f < 2; ++f) {
                    const std::string path = lhba_path(a, f);
                    lhbas.emplace_back(tag_at(path), tag_at(path + "/AddTarget"));
                }
            }
            state.ResumeTiming();
            for (int64_t i = 0; i < n; ++i) {
                const auto &[lhba, add] = lhbas[static_cast<size_t>(i) % lhbas.size()];
                if (timed_add_target(lhba, add, i) != 0) {
                    state.SkipWithError("AddTarget failed");
                    break;
                }
            }
            state.PauseTiming();
            TOKA_exit();
        }
        state.ResumeTiming();
    }
    state.counters["per_add"] =
        Counter(static_cast<double>(n), Counter::kIsIterationInvariantRate | Counter::kInvert);
}

// Start-ups that follow one that has seen the configuration: the flushes and commands of each.
void measure_startups(benchmark::State &state, SimulatedHost &host) {
    const uint64_t commands = host.commands(), flushes = toka::test::flushes();
    for (auto _ : state) {
        if (timed_startup() != 0) state.SkipWithError("TOKA_init failed");
        state.PauseTiming();
        TOKA_exit();
        state.ResumeTiming();
    }
    const double startups = static_cast<double>(state.iterations());
    state.counters["commands"] = static_cast<double>(host.commands() - commands) / startups;
    state.counters["fsyncs"] = static_cast<double>(toka::test::flushes() - flushes) / startups;
}

void BM_StartupSavedTargets(benchmark::State &state) {
    SimulatedHost host("ferrox");
    const int64_t n = state.range(0);
    const std::string refused = TOKA_init() == 0 ? add_targets(n) : "TOKA_init failed";
    TOKA_exit();
    // The first start-up after the adds; the measured ones find everything as it left it.
    const bool restored = TOKA_init() == 0 && toka::test::find_tag(lhba_path() + "/Target" +
                                                                   std::to_string(n - 1) + "/Session0") >= 0;
    TOKA_exit();
    if (!refused.empty())
        state.SkipWithError(refused.c_str());
    else if (!restored)
        state.SkipWithError("the saved targets did not come back with their sessions");
    measure_startups(state, host);
    state.counters["targets"] = static_cast<double>(n);
}

void BM_RestartUnchanged(benchmark::State &state) {
    SimulatedHost host("max");
    const uint64_t flushes = toka::test::flushes();
    if (TOKA_init() != 0) state.SkipWithError("TOKA_init failed");
    TOKA_exit();
    state.counters["first_fsyncs"] = static_cast<double>(toka::test::flushes() - flushes);
    // The next client also writes the log-level file, which the first found no directory for.
    TOKA_init();
    TOKA_exit();
    measure_startups(state, host);
}

BENCHMARK(BM_AddTarget)->Arg(25)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AddTargetsMax)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StartupSavedTargets)->Arg(25)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RestartUnchanged)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The engine's costs on a simulated host: start-up and teardown for 1 and 16 adapters (per node and per
// firmware command, with the commands and driver requests per adapter), creating instance groups,
// looking a child up by name, and reading a stored value.
//
//   toka_bench                                  everything
//   toka_bench --benchmark_filter=Startup       one family
//
// How to read it: `per_node` and `per_command` are CPU time divided by the nodes of the tree and by the
// firmware commands start-up sent; `commands_per_adapter` and `requests_per_adapter` count what one
// start-up asked of the simulated firmware and of the drivers (information requests included).
// `per_entry` is the time of one instance group when n are made in a row; compare /64 with /1024.
// The lookups compare the first and the last of a group's children.
#include <benchmark/benchmark.h>

#include <string>

#include "backend/tree_helpers.h"
#include "bench/tree_nodes.h"
#include "engine/node.h"
#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "simulated_host.h"
#include "toka/toka.h"

namespace {

using benchmark::Counter;
using toka::bench::SimulatedHost;
using toka::bench::tree_nodes;

const char *scenario_for(int64_t adapters) {
    return adapters == 16 ? "max" : "qm3";
}

// Time per node and per firmware command of one build, with what a build asks of firmware and drivers.
void report_build(benchmark::State &state, SimulatedHost &host, double nodes, uint64_t commands,
                  uint64_t requests) {
    const double builds = static_cast<double>(state.iterations());
    const double per_build_commands = static_cast<double>(commands) / builds;
    state.counters["adapters"] = host.adapters();
    state.counters["nodes"] = nodes;
    state.counters["per_node"] = Counter(nodes, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["per_command"] =
        Counter(per_build_commands, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["commands_per_adapter"] = per_build_commands / host.adapters();
    state.counters["requests_per_adapter"] = static_cast<double>(requests) / builds / host.adapters();
}

// TOKA_init on the first client builds the whole tree.
void BM_Startup(benchmark::State &state) {
    SimulatedHost host(scenario_for(state.range(0)));
    const uint64_t commands = host.commands(), requests = host.requests();
    double nodes = 0;
    for (auto _ : state) {
        if (TOKA_init() != 0) state.SkipWithError("TOKA_init failed");
        state.PauseTiming();
        nodes = tree_nodes();
        TOKA_exit();
        state.ResumeTiming();
    }
    report_build(state, host, nodes, host.commands() - commands, host.requests() - requests);
}

// TOKA_exit on the last client tears it down.
void BM_Teardown(benchmark::State &state) {
    SimulatedHost host(scenario_for(state.range(0)));
    double nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (TOKA_init() != 0) state.SkipWithError("TOKA_init failed");
        nodes = tree_nodes();
        state.ResumeTiming();
        TOKA_exit();
    }
    state.counters["adapters"] = host.adapters();
    state.counters["nodes"] = nodes;
    state.counters["per_node"] = Counter(nodes, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

// n instance groups made in a row below one parent, then taken away again (not timed).
void BM_CreateInstances(benchmark::State &state) {
    SimulatedHost host("qm3");
    if (TOKA_init() != 0) state.SkipWithError("TOKA_init failed");
    toka_node *adapter = final_target(internal_get_node(get_node(0), "Quilmar0", NODE_GROUP));
    toka_node *log = adapter != nullptr ? toka::backend::child_group(adapter, "EventLog") : nullptr;
    if (log == nullptr) state.SkipWithError("no EventLog group");
    const int64_t n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        purge_nodes_within(log, "EventLogEntry");
        state.ResumeTiming();
        for (int64_t i = 0; i < n; ++i) {
            if (initialize_EventLogEntry(log, nullptr, nullptr, nullptr) == nullptr) {
                state.SkipWithError("an instance was refused");
                break;
            }
        }
    }
    purge_nodes_within(log, "EventLogEntry");
    TOKA_exit();
    state.counters["per_entry"] =
        Counter(static_cast<double>(n), Counter::kIsIterationInvariantRate | Counter::kInvert);
}

// A group with at least 30 children, and the display names of its first and its 30th child.
struct Lookup {
    uint32_t group = 0;
    std::string first, last;
};

Lookup lookup_case() {
    Lookup l;
    toka_node *g = final_target(internal_get_node(get_node(0), "Quilmar0", NODE_GROUP));
    if (g == nullptr || g->kind != NODE_GROUP) return l;
    int index = 0;
    for (toka_node *c = group_of(g)->first_child; c != g && index < 30; c = c->next, ++index) {
        char name[TOKA_NAME_LEN];
        display_name(c, name);
        if (index == 0) l.first = name;
        l.last = name;
    }
    l.group = static_cast<uint32_t>(g->tag);
    return l;
}

void BM_LookupChild(benchmark::State &state) {
    SimulatedHost host("qm3");
    if (TOKA_init() != 0) state.SkipWithError("TOKA_init failed");
    const Lookup l = lookup_case();
    const std::string &name = state.range(0) == 0 ? l.first : l.last;
    state.SetLabel(name);
    for (auto _ : state) {
        uint32_t tag = 0;
        benchmark::DoNotOptimize(TOKA_get_node_tag(static_cast<int32_t>(l.group), name.c_str(), &tag, 0));
        benchmark::DoNotOptimize(tag);
    }
    TOKA_exit();
}

// A property that holds its value in the tree: the hierarchy version under ROOT.
void BM_GetStoredValue(benchmark::State &state) {
    SimulatedHost host("qm3");
    if (TOKA_init() != 0) state.SkipWithError("TOKA_init failed");
    uint32_t property = 0;
    TOKA_get_node_tag(0, "TOKAHierarchyVersion", &property, 2);
    for (auto _ : state) {
        char value[256];
        benchmark::DoNotOptimize(
            TOKA_get_property_val(0, static_cast<int32_t>(property), value, sizeof value));
        benchmark::DoNotOptimize(value);
    }
    TOKA_exit();
}

BENCHMARK(BM_Startup)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
// Each timed teardown needs an untimed start-up first, which costs far more: a short minimum time
// keeps the run short.
BENCHMARK(BM_Teardown)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->MinTime(0.05);
BENCHMARK(BM_CreateInstances)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupChild)->ArgName("last")->Arg(0)->Arg(1);
BENCHMARK(BM_GetStoredValue);

}  // namespace

BENCHMARK_MAIN();

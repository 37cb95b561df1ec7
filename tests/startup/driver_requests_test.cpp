// What one start-up asks of the drivers: every information request goes out once per function or
// adapter that needs it, not once per firmware command, however many adapters the host has.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sim/sim.h"
#include "support/scenario_suite.h"
#include "support/startup_support.h"

namespace toka::test {
namespace {

// The drivers' information requests of the journal, by device kind and request number.
std::map<std::string, size_t> information_requests(const sim::Simulator &s) {
    std::map<std::string, size_t> counts;
    for (const sim::JournalEntry &e : s.journal()) {
        if (e.firmware) continue;
        const char *kind = e.device == sim::DeviceKind::Nic ? "nic " : "iscsi ";
        ++counts[kind + std::to_string(e.request)];
    }
    return counts;
}

using DriverRequests = OnScenario<StartupTest>;

TEST_P(DriverRequests, EachInformationRequestGoesOutOncePerFunctionOrListing) {
    size_t nic_functions = 0, iscsi_functions = 0;
    for (const sim::Adapter &a : sim.host().adapters) {
        for (const sim::Function &f : a.functions) {
            nic_functions += f.kind == sim::Kind::Nic;
            iscsi_functions += f.kind == sim::Kind::Iscsi;
        }
    }
    auto counts = information_requests(sim);
    // The NIC functions are listed twice, whatever the number of adapters: to build the tree, and once
    // more at its end, so that a change during the build makes it build again; never before every NIC
    // request.
    EXPECT_EQ(counts["nic 6"], nic_functions != 0 ? 2u : 0u);
    // The virtual functions of each NIC function are asked for once.
    EXPECT_EQ(counts["nic 7"], nic_functions);
    // Each iSCSI function's host-bus-adapter name, the interface name of its logical HBA, once.
    EXPECT_EQ(counts["iscsi 1"], iscsi_functions);
    counts.erase("nic 6");
    counts.erase("nic 7");
    counts.erase("iscsi 1");
    for (const auto &[request, count] : counts) ADD_FAILURE() << "unexpected " << request << " x" << count;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DriverRequests, ::testing::Values("qm3", "max", "mixed"),
                         scenario_test_name);

}  // namespace
}  // namespace toka::test

// Start-up under memory pressure: every allocation of a one-adapter start-up, and a sample across the
// sixteen-adapter one, fails in turn. Each run either fails TOKA_init with status 16 and leaves nothing,
// or builds the whole tree; the counter always comes back.
#include <gtest/gtest.h>

#include <cstdio>

#include "sim/sim.h"
#include "support/alloc_sweep.h"
#include "support/fixture.h"

namespace toka::test {
namespace {

class StartupSweep : public LibraryTest {
  protected:
    StartupSweep() { defer_init(); }

    static void report(const char *what, const SweepReport &r) {
        std::printf("%s: %d allocations, %d failure points, %d failed start-ups\n", what, r.allocations,
                    r.points, r.failures);
        ::testing::Test::RecordProperty("allocations", r.allocations);
        ::testing::Test::RecordProperty("failure_points", r.points);
    }
};

TEST_F(StartupSweep, EveryAllocationOfAOneAdapterStartUp) {
    const SweepReport r = sweep_startup("qm3");
    report("qm3", r);
    EXPECT_GT(r.allocations, 100);
    EXPECT_EQ(r.points, r.allocations);
    EXPECT_EQ(r.failures, r.points) << "a start-up whose allocation failed must not succeed";
}

TEST_F(StartupSweep, SampleAcrossTheSixteenAdapterStartUp) {
    SweepOptions options;
    options.samples = 400;
    options.head = 20;
    options.tail = 20;
    const SweepReport r = sweep_startup("max", options);
    report("max", r);
    EXPECT_GT(r.points, 400);
    EXPECT_EQ(r.failures, r.points);
}

// Ferrox start-up reads the profiles, builds both profile trees and writes the profile file.
TEST_F(StartupSweep, EveryAllocationOfAFerroxStartUp) {
    const SweepReport r = sweep_startup("ferrox");
    report("ferrox", r);
    EXPECT_EQ(r.points, r.allocations);
    EXPECT_EQ(r.failures, r.points);
}

// A host whose adapters mix generations and drivers runs the enumeration's other paths.
TEST_F(StartupSweep, SampleAcrossAMixedHost) {
    SweepOptions options;
    options.samples = 100;
    const SweepReport r = sweep_startup("mixed", options);
    report("mixed", r);
    EXPECT_EQ(r.failures, r.points);
}

// An adapter that holds a session with LUNs at start-up runs the session and LUN steps too.
TEST_F(StartupSweep, SampleAcrossAStartUpWithSessionsAndLuns) {
    SweepOptions options;
    options.samples = 150;
    options.tail = 40;
    const SweepReport r = sweep_startup("ferrox", options, [](sim::Simulator &s) {
        for (sim::Function &f : s.host().adapters.at(0).functions) {
            if (f.kind != sim::Kind::Iscsi) continue;
            sim::KnownTarget t;
            t.id = 0x100;
            t.name = "iqn.2001-05.com.example:disk";
            t.portals.emplace_back().address = sim::ipv4(10, 4, 4, 4);
            f.initiator.targets.push_back(t);
            sim::Session &session = f.initiator.sessions.emplace_back();
            session.handle = 0x3001;
            session.target = t.name;
            session.initiator = f.initiator.name;
            session.destination = t.portals[0].address;
            f.scsi.by_name[t.name].units.resize(2);
            f.scsi.by_name[t.name].units[1].entry = sim::lun_entry(1);
            return;
        }
    });
    report("ferrox with LUNs", r);
    EXPECT_EQ(r.failures, r.points);
}

}  // namespace
}  // namespace toka::test

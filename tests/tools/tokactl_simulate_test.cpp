// tokactl --simulate: the library opened against a scenario of the simulated adapter, in the host root
// given or in a temporary one of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "support/fixture.h"
#include "toka/sim.h"
#include "tokactl_runner.h"

namespace {

class TokactlSimulate : public toka::test::LibraryTest {
  protected:
    TokactlSimulate() { defer_init(); }

    using Result = toka::test::TokactlResult;
    static Result tokactl(const std::vector<std::string> &args) { return toka::test::run_tokactl(args); }
};

TEST_F(TokactlSimulate, TreeShowsTheScenariosAdaptersAndClosesEverything) {
    const Result r = tokactl({"--root", host_root(), "--simulate", "two-qm3", "tree"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char *line :
         {"  TOKAServiceVersion = 1.0.99.0  [RO]\n", "  Quilmar0/\n", "  Quilmar1/\n",
          "    iSCSIPhysicalHBA1/\n", "    NICPhysicalHBA1/\n", "    PortDiscoveryAndConfiguration1/\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    EXPECT_EQ(toka_sim_open_descriptors(), 0);
    EXPECT_TRUE(std::filesystem::exists(host_path("/etc/vmware/esx.conf")))
        << "the driver environment's file";
}

TEST_F(TokactlSimulate, WithoutRootItRunsInATemporaryRootAndRemovesIt) {
    const std::string before = toka::host::root();
    const Result r = tokactl({"--simulate=qm3", "get", "Quilmar0/NICPhysicalHBA1/IfName"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("vmnic1"), std::string::npos) << r.out;
    EXPECT_EQ(toka::host::root(), before);
    EXPECT_FALSE(std::filesystem::exists(host_path("/etc/vmware/esx.conf")));
}

TEST_F(TokactlSimulate, UnknownScenarioIsAUsageErrorThatListsTheScenarios) {
    const Result r = tokactl({"--simulate", "qm9", "tree"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("unknown scenario 'qm9'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  max  "), std::string::npos) << r.err;
    EXPECT_EQ(tokactl({"--simulate"}).code, 2);
}

}  // namespace

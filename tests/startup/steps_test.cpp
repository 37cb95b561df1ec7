// What start-up does around the per-adapter steps: the profile configuration file it deletes before
// they regenerate it, and the event-log step's gates.
#include <filesystem>
#include <fstream>

#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "startup/enumeration.h"
#include "support/scenario_suite.h"
#include "support/startup_support.h"

namespace toka::test {
namespace {

class ProfileFile : public OnScenario<StartupTest> {
  public:
    void prepare() override {
        std::filesystem::create_directories(host_path("/scratch/Tarvek"));
        std::ofstream(host_path("/scratch/Tarvek/config_prof.txt")) << "stale line\n";
    }
};

TEST_P(ProfileFile, IsDeletedByAStartUpThatFoundADevice) {
    const bool found = std::string(GetParam()) != "none";
    EXPECT_EQ(std::filesystem::exists(host_path("/scratch/Tarvek/config_prof.txt")), !found);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ProfileFile, ::testing::Values("qm3", "none"), scenario_test_name);

using EventLogStep = OnScenario<StartupTest>;
INSTANTIATE_TEST_SUITE_P(Mixed, EventLogStep, ::testing::Values("mixed"), scenario_test_name);

TEST_P(EventLogStep, RunsOnAdaptersWhoseGenerationIsKnownAndHaveAFunction) {
    EXPECT_EQ(TOKA_get_all_eventlog(nullptr), 1u);
    EXPECT_EQ(TOKA_get_all_eventlog(find_node("Quilmar0")), 0u);
    sim.clear_journal();
    EXPECT_EQ(TOKA_get_all_eventlog(find_node("Quilmar3")), 0u) << "Vondrel keeps no event log to load";
    EXPECT_TRUE(sim.commands().empty());
    set_prop_val(find_node("Quilmar1/iSCSIPhysicalHBA0/PCI"), "DeviceID", "none");
    toka_reset_last_status();
    EXPECT_EQ(TOKA_get_all_eventlog(find_node("Quilmar1")), 1u);
    EXPECT_EQ(last_status().code, 163u);
}

}  // namespace
}  // namespace toka::test

// Adding and deleting SendTargets portals: the portal and its savestp.txt record go together.
#include <gtest/gtest.h>

#include <string>

#include "net_fixture.h"
#include "support/files.h"

namespace toka::test {
namespace {

// Drives the AddSendTargetPortal and DeleteSendTargetPortal actions on a Discovery node and
// compares the tree with the saved file after the steps. The first test takes one portal through
// add, duplicate, second port and delete, so each step builds on the state the one before it left.
// The parameterized suite expects an IPv6 address to be refused without leaving a portal behind.
constexpr char kPortals[] = "/scratch/Tarvek/savestp.txt";

class Portals : public IscsiNetTest {
  protected:
    explicit Portals(std::string scenario = "ferrox") : IscsiNetTest(std::move(scenario)) {}
    std::string discovery() const { return phba() + "/LogicalHBA0/Discovery"; }
    std::string file() const { return file_text(host_path(kPortals)); }
};

TEST_F(Portals, APortalIsSavedWithTheInitiatorsLoginTexts) {
    ASSERT_NE(find_node(discovery()), nullptr);
    // Must come before the add: the new portal takes its login options from the initiator, so this
    // No is what its own ImmediateData shows.
    ASSERT_EQ(write(phba() + "/LogicalHBA0/InitiatorLoginOptions/ImmediateData", "No"), 0u);
    const ActionRun r = act(discovery(), "AddSendTargetPortal", {"10.9.9.9", "3260"});
    ASSERT_EQ(r.result, 0u) << r.status.text;
    const std::string portal = discovery() + "/SendTargetPortal0";
    EXPECT_EQ(stored_value(portal + "/IPAddress"), "10.9.9.9");
    EXPECT_EQ(stored_value(portal + "/PortNumber"), "3260");
    EXPECT_EQ(stored_value(portal + "/SendTargetPortalLoginOptions/ImmediateData"), "No");
    EXPECT_NE(group_of(find_node(portal))->creator, nullptr);
    // Taken from the tree so that the expected record holds whatever MAC address the scenario
    // gives.
    const std::string mac = stored_value(nic_config() + "/MACAddress").value_or("");
    EXPECT_NE(
        file().find("Quilmar0,iSCSIPhysicalHBA0,LogicalHBA0,10.9.9.9,3260," + mac + ",Yes,No,None,None,None"),
        std::string::npos)
        << file();

    const ActionRun dup = act(discovery(), "AddSendTargetPortal", {"10.9.9.9", "3260"});
    EXPECT_EQ(dup.result, 1u);
    EXPECT_EQ(dup.status.code, 22u);
    EXPECT_EQ(act(discovery(), "AddSendTargetPortal", {"10.9.9.9", "3261"}).result, 0u);

    EXPECT_EQ(act(discovery(), "DeleteSendTargetPortal", {"0"}).result, 0u);
    EXPECT_EQ(find_node(portal), nullptr);
    // The commas on both sides pin whole fields, so the surviving 3261 record cannot satisfy this
    // search.
    EXPECT_EQ(file().find(",10.9.9.9,3260,"), std::string::npos);
    EXPECT_NE(file().find(",10.9.9.9,3261,"), std::string::npos);
    // The remaining portal does not move up into number 0, so a second delete finds nothing there
    // and gives 20.
    EXPECT_EQ(act(discovery(), "DeleteSendTargetPortal", {"0"}).status.code, 20u);
}

// The generations without IPv6.
using NoIpv6Portals = OnScenario<Portals>;

TEST_P(NoIpv6Portals, RefuseIpv6) {
    const ActionRun r = act(discovery(), "AddSendTargetPortal", {"fe80::5", "3260"});
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.status.code, 330u);
    EXPECT_TRUE(instances(tag_at(discovery()), "SendTargetPortal").empty());
}

INSTANTIATE_TEST_SUITE_P(Generations, NoIpv6Portals, ::testing::Values("qm2", "qm3"), scenario_test_name);

}  // namespace
}  // namespace toka::test

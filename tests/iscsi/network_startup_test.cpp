// Start-up of a logical HBA whose network cannot be read: its targets still show, while the sessions
// and LUNs, which are read only from a function whose routes were, stay away.
#include <gtest/gtest.h>

#include <string>

#include "initiator_fixture.h"

namespace {

using namespace toka::test;
namespace sim = toka::sim;

constexpr char kName[] = "iqn.2001-05.com.example:disk";
constexpr uint8_t kNet = 2, kFetchRoutes = 0x0A;

class NetworkStartupTest : public InitiatorTest, public ::testing::WithParamInterface<bool> {
  protected:
    NetworkStartupTest() : InitiatorTest("ferrox") {}
    void prepare() override {
        held_session(kName, 0x2000);
        // The first function starts first: its route table is the first one fetched.
        if (GetParam()) sim.fail_commands(kNet, kFetchRoutes, 1, 2);
    }
    static std::string target() { return lhba() + "/Target0"; }
};

TEST_P(NetworkStartupTest, AnUnreadableRouteTableKeepsSessionsAndLunsAway) {
    const bool routes_fail = GetParam();
    ASSERT_EQ(instances_of(lhba(), "Target"), (Numbers{0}));
    EXPECT_EQ(read(target() + "/TargetISCSIName").value, kName);
    EXPECT_EQ(read(target() + "/TargetPortal0/TargetIPAddress").value, "10.4.4.4");
    EXPECT_EQ(instances_of(target(), "Session").empty(), routes_fail);
    if (routes_fail) {
        EXPECT_TRUE(instances_of(target(), "LUN").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(RouteTable, NetworkStartupTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Unreadable" : "Readable"; });

}  // namespace

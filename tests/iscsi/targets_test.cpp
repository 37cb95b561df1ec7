// The adapter's target list comes into the tree and the saved-target file at start-up; what does not
// fit its reply or names no portal stays out.
#include "iscsi/targets.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/addressing.h"
#include "initiator_fixture.h"

namespace {

using namespace toka::test;

// The firmware is given four targets before start-up, two that belong in the tree and two that
// must stay out. Start-up does the first read of the list, and read_list() repeats it on the
// running tree, so the tests can look both at what was taken in and at how a bad reply ends a
// read.
class TargetListTest : public InitiatorTest {
  protected:
    void prepare() override {
        auto &i = initiator();
        firmware_target(i, "iqn.2001-05.com.example:a", {"10.1.1.1:3260", "10.1.1.2:3261"});
        firmware_target(i, "iqn.2001-05.com.example:nowhere", {"10.1.1.4:3260"});
        i.targets.back().portals[0].type = 0x10;  // an IPv6 portal without an address
        i.targets.back().portals[0].address = {};
        // The comma is in the name itself; the portal is an ordinary one, so only the name can
        // keep this target out.
        firmware_target(i, "iqn.2001-05.com.example:x,y", {"10.1.1.5:3260"});
        firmware_target(i, "iqn.2001-05.com.example:b", {"10.1.1.3:3260"});
    }
    // Calls the reader directly so that its return value can be checked beside the last status.
    uint32_t read_list() {
        toka_node *l = find_node(lhba());
        const uint32_t port = static_cast<uint32_t>(get_port_number(l));
        action_param_block params = {};
        return get_all_targets(l, port, 0, 0, 0, nullptr, nullptr, &params);
    }
};

TEST_F(TargetListTest, TreeAndSavedFileAgreeAfterStartUp) {
    // Target numbers have no gaps: b is fourth in the firmware's list but becomes Target1, because
    // the two before it take no number.
    ASSERT_EQ(instances_of(lhba(), "Target"), (Numbers{0, 1}));
    EXPECT_EQ(read(lhba() + "/Target0/TargetISCSIName").value, "iqn.2001-05.com.example:a");
    EXPECT_EQ(read(lhba() + "/Target1/TargetISCSIName").value, "iqn.2001-05.com.example:b");
    EXPECT_EQ(read(lhba() + "/Target0/TargetType").value, "Static");
    ASSERT_EQ(instances_of(lhba() + "/Target0", "TargetPortal"), (Numbers{0, 1}));
    EXPECT_EQ(read(lhba() + "/Target0/TargetPortal1/TargetIPAddress").value, "10.1.1.2");
    EXPECT_EQ(read(lhba() + "/Target0/TargetPortal1/TargetPortNumber").value, "3261");
    EXPECT_EQ(read(lhba() + "/Target0/TargetPortal1/PortalGroupTag").value, "2");
    const auto saved = records(kTargets);
    // The file holds one record a portal, so a gives two and b gives one. Fields 3, 4 and 5 are
    // name, address and port.
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0][3], "iqn.2001-05.com.example:a");
    EXPECT_EQ(saved[1][4], "10.1.1.2");
    EXPECT_EQ(saved[1][5], "3261");
    EXPECT_EQ(saved[2][3], "iqn.2001-05.com.example:b");
    EXPECT_EQ(read_file(kTargets).find("x,y"), std::string::npos);
    // Recorded as made by the logical HBA's AddTarget with name, address and port, so a save restores it.
    toka_node *target = find_node(lhba() + "/Target0");
    ASSERT_NE(group_of(target)->action, nullptr);
    EXPECT_STREQ(group_of(target)->params[1], "10.1.1.1");
    // Read again: nothing new.
    sim.clear_journal();
    EXPECT_EQ(read_list(), 0u);
    EXPECT_EQ(records(kTargets).size(), 3u);
    EXPECT_EQ(instances_of(lhba(), "Target"), (Numbers{0, 1}));
}

TEST_F(TargetListTest, CountsThatDoNotFitTheirReplyEndTheRead) {
    // Each fault is lifted before the next is set, so that the read gets as far as the step under
    // test.
    initiator().claimed_target_count = 8000;
    EXPECT_EQ(read_list(), 1u);
    EXPECT_EQ(last_status().code, 82u);
    initiator().claimed_target_count.reset();
    initiator().claimed_group_count = 2;
    EXPECT_EQ(read_list(), 1u);
    EXPECT_EQ(last_status().code, 83u);
    initiator().claimed_group_count.reset();
    sim.fail_commands(2, 0x1C, 1, 2, 0);
    EXPECT_NE(read_list(), 0u);
    EXPECT_EQ(last_status().code, 80u);
    // A failed 0x1E command ends with the same status, 82, as the target count that was too large,
    // while a failed 0x1C has 80 to itself.
    sim.fail_commands(6, 0x1E, 1, 2, 0);
    EXPECT_EQ(read_list(), 1u);
    EXPECT_EQ(last_status().code, 82u);
}

}  // namespace

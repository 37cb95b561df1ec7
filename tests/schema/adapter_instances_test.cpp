// The adapter's instance groups: how many each parent takes, how they are numbered, where they may be
// made, and that a construction that fails part-way leaves nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/node.h"
#include "schema/constructors_adapter.h"
#include "support/fixture.h"
#include "support/tree_helpers.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;

// The tests build groups with the constructors under root_, then compare instance numbers, child
// tags and toka_counter, so a refused construction is checked for what it leaves as well as for
// its null result.
class AdapterInstancesTest : public toka::test::LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        root_ = get_node(0);
        ASSERT_NE(root_, nullptr);
    }

    void TearDown() override {
        // A test that stops at an ASSERT can leave an injected allocation failure armed; clearing
        // it first keeps the base tear-down and the next test from running into it.
        toka_fail_allocation(0);
        LibraryTest::TearDown();
    }

    // Borrowed from the tree, not freed here. The pointer is good only until TOKA_exit, so a test
    // that starts the library again must look it up again.
    toka_node *root_ = nullptr;
};

TEST_F(AdapterInstancesTest, SixteenAdaptersAndNoMore) {
    for (int i = 0; i < 16; ++i) {
        toka_node *q = make(initialize_Quilmar, root_);
        ASSERT_NE(q, nullptr) << i;
        EXPECT_EQ(node_at("Quilmar" + std::to_string(i)), q);
    }
    // Taken after the sixteenth adapter and before the seventeenth attempt, so that a difference
    // can come only from the refused construction.
    const int32_t counter = toka_counter;
    const auto before = child_tags(root_->tag, 1);
    EXPECT_EQ(make(initialize_Quilmar, root_), nullptr);
    EXPECT_EQ(toka_counter, counter);
    EXPECT_EQ(child_tags(root_->tag, 1), before);
    EXPECT_EQ(instances(root_->tag, "Quilmar"), upto(16));
}

TEST_F(AdapterInstancesTest, EveryInstanceGroupStopsAtItsMaximum) {
    // These first instances give the later rows their parents, such as Profile0 and Port0. They
    // also count towards the maximum: with Profile0 in place, 99 more profiles fit under the limit
    // of 100.
    ASSERT_NE(make(initialize_Quilmar, root_), nullptr);
    ASSERT_NE(make(initialize_Profile, node_at("Quilmar0/ProfileManagement")), nullptr);
    ASSERT_NE(make(initialize_ActiveProfile_Port, node_at("Quilmar0/ProfileManagement/ActiveProfile")),
              nullptr);
    ASSERT_NE(
        make(initialize_ConfiguredProfile_Port, node_at("Quilmar0/ProfileManagement/ConfiguredProfile")),
        nullptr);
    ASSERT_NE(make(initialize_ExtFATModule, node_at("Quilmar0/ExtFATData")), nullptr);
    struct Case {
        Constructor constructor;
        const char *parent;
        const char *group;
        uint32_t max;
    } cases[] = {
        {initialize_LinkConfig, "Quilmar0/LinkReconfiguration", "LinkConfig", 32},
        {initialize_Profile, "Quilmar0/ProfileManagement", "Profile", 100},
        {initialize_Profile_Protocol, "Quilmar0/ProfileManagement/Profile0", "Protocol", 8},
        {initialize_ActiveProfile_Port, "Quilmar0/ProfileManagement/ActiveProfile", "Port", 4},
        {initialize_ActiveProfile_Port_Function, "Quilmar0/ProfileManagement/ActiveProfile/Port0", "Function",
         64},
        {initialize_ConfiguredProfile_Port, "Quilmar0/ProfileManagement/ConfiguredProfile", "Port", 4},
        {initialize_ConfiguredProfile_Port_Function, "Quilmar0/ProfileManagement/ConfiguredProfile/Port0",
         "Function", 64},
        {initialize_NCSIStaticConfiguration, "Quilmar0/NCSI", "NCSIStaticConfiguration", 1},
        {initialize_NCSIDynamicConfiguration, "Quilmar0/NCSI", "NCSIDynamicConfiguration", 1},
        {initialize_ExtFATModule, "Quilmar0/ExtFATData", "ExtFATModule", 64},
        {initialize_ExtFATMode, "Quilmar0/ExtFATData/ExtFATModule0", "ExtFATMode", 2},
        {initialize_EventLogEntry, "Quilmar0/EventLog", "EventLogEntry", 1024},
    };
    for (const Case &c : cases) {
        toka_node *parent = node_at(c.parent);
        ASSERT_NE(parent, nullptr) << c.parent;
        // The bound ends the loop even if a constructor does not refuse. LinkConfig starts empty,
        // so 32 calls succeed and the 33rd returns null with made at 32; without a limit made
        // would reach 33 and the comparison with upto(32) would fail.
        uint32_t made = 0;
        while (made <= c.max && make(c.constructor, parent) != nullptr) ++made;
        EXPECT_EQ(instances(parent->tag, c.group), upto(c.max)) << c.group;
        const int32_t counter = toka_counter;
        EXPECT_EQ(make(c.constructor, parent), nullptr) << c.group;
        EXPECT_EQ(toka_counter, counter) << c.group;
    }
}

TEST_F(AdapterInstancesTest, SingleInstanceGroupsExistOncePerAdapter) {
    ASSERT_NE(make(initialize_Quilmar, root_), nullptr);
    ASSERT_NE(make(initialize_Quilmar, root_), nullptr);
    toka_node *ncsi0 = node_at("Quilmar0/NCSI");
    toka_node *ncsi1 = node_at("Quilmar1/NCSI");
    // The limit of one is per NCSI group: filling it under adapter 0 must not block adapter 1,
    // whose first instance is again number 0.
    ASSERT_NE(make(initialize_NCSIStaticConfiguration, ncsi0), nullptr);
    EXPECT_EQ(make(initialize_NCSIStaticConfiguration, ncsi0), nullptr);
    ASSERT_NE(make(initialize_NCSIStaticConfiguration, ncsi1), nullptr);
    EXPECT_NE(node_at("Quilmar1/NCSI/NCSIStaticConfiguration0"), nullptr);
    ASSERT_NE(make(initialize_NCSIDynamicConfiguration, ncsi1), nullptr);
    EXPECT_EQ(make(initialize_NCSIDynamicConfiguration, ncsi1), nullptr);
}

TEST_F(AdapterInstancesTest, NumberingIsIndependentPerParentCombination) {
    for (int i = 0; i < 4; ++i) ASSERT_NE(make(initialize_Quilmar, root_), nullptr);
    for (const char *adapter : {"Quilmar0", "Quilmar3"}) {
        toka_node *active = node_at(std::string(adapter) + "/ProfileManagement/ActiveProfile");
        for (int p = 0; p < 3; ++p) ASSERT_NE(make(initialize_ActiveProfile_Port, active), nullptr);
    }
    // Port 2 of adapter 3 fills up; its neighbours in either direction keep their own numbering.
    toka_node *p32 = node_at("Quilmar3/ProfileManagement/ActiveProfile/Port2");
    ASSERT_NE(p32, nullptr);
    for (int f = 0; f < 64; ++f) ASSERT_NE(make(initialize_ActiveProfile_Port_Function, p32), nullptr);
    EXPECT_EQ(make(initialize_ActiveProfile_Port_Function, p32), nullptr);
    for (const char *port :
         {"Quilmar3/ProfileManagement/ActiveProfile/Port1", "Quilmar0/ProfileManagement/ActiveProfile/Port2",
          "Quilmar0/ProfileManagement/ActiveProfile/Port0"}) {
        // The three ports differ from the full one in port, in adapter, and in both. Numbers kept
        // per port alone would refuse Port2 of adapter 0, and numbers kept per adapter alone would
        // refuse Port1 of adapter 3, as 64 are taken.
        toka_node *f = make(initialize_ActiveProfile_Port_Function, node_at(port));
        ASSERT_NE(f, nullptr) << port;
        EXPECT_EQ(group_of(f)->instance->number, 0) << port;
    }
    // The configured view is a separate group of the same name with rows of its own.
    toka_node *configured =
        make(initialize_ConfiguredProfile_Port, node_at("Quilmar3/ProfileManagement/ConfiguredProfile"));
    ASSERT_NE(configured, nullptr);
    EXPECT_EQ(group_of(configured)->instance->number, 0);
}

TEST_F(AdapterInstancesTest, DeletedNumbersAreReusedLowestFirst) {
    ASSERT_NE(make(initialize_Quilmar, root_), nullptr);
    toka_node *links = node_at("Quilmar0/LinkReconfiguration");
    for (int i = 0; i < 3; ++i) ASSERT_NE(make(initialize_LinkConfig, links), nullptr);
    // Leaves a gap: of 0, 1 and 2 only 0 and 2 remain. The next two instances must take 1 and 3.
    // Numbering by the count of survivors would give 2 a second time, and numbering past the
    // highest would leave 1 unused.
    ASSERT_EQ(delete_node(node_at("Quilmar0/LinkReconfiguration/LinkConfig1")), 0u);
    EXPECT_EQ(instances(links->tag, "LinkConfig"), (std::vector<uint32_t>{0, 2}));
    ASSERT_NE(make(initialize_LinkConfig, links), nullptr);
    ASSERT_NE(make(initialize_LinkConfig, links), nullptr);
    EXPECT_EQ(instances(links->tag, "LinkConfig"), upto(4));

    // Rebuilding the configured view drops every port; the new ports and functions count from 0 again.
    toka_node *configured = node_at("Quilmar0/ProfileManagement/ConfiguredProfile");
    for (int p = 0; p < 2; ++p) {
        toka_node *port = make(initialize_ConfiguredProfile_Port, configured);
        ASSERT_NE(port, nullptr);
        for (int f = 0; f < 3; ++f)
            ASSERT_NE(make(initialize_ConfiguredProfile_Port_Function, port), nullptr);
    }
    // Both ports still hold three functions when they are deleted. Those numbers must be released
    // too, or the first function of the new Port0 would get 3 and not 0.
    ASSERT_EQ(delete_node(node_at("Quilmar0/ProfileManagement/ConfiguredProfile/Port0")), 0u);
    ASSERT_EQ(delete_node(node_at("Quilmar0/ProfileManagement/ConfiguredProfile/Port1")), 0u);
    EXPECT_TRUE(instances(configured->tag, "Port").empty());
    toka_node *port = make(initialize_ConfiguredProfile_Port, configured);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(group_of(port)->instance->number, 0);
    toka_node *function = make(initialize_ConfiguredProfile_Port_Function, port);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(group_of(function)->instance->number, 0);
}

TEST_F(AdapterInstancesTest, GroupsAreMadeOnlyWhereTheyBelong) {
    // The parents named below have to exist, so that a null result means the place was refused and
    // not that the parent was absent.
    ASSERT_NE(make(initialize_Quilmar, root_), nullptr);
    ASSERT_NE(make(initialize_ExtFATModule, node_at("Quilmar0/ExtFATData")), nullptr);
    ASSERT_NE(make(initialize_ActiveProfile_Port, node_at("Quilmar0/ProfileManagement/ActiveProfile")),
              nullptr);
    struct Case {
        Constructor constructor;
        const char *parent;
    } cases[] = {
        {initialize_Quilmar, "Quilmar0"},
        {initialize_LinkConfig, ""},
        {initialize_LinkConfig, "Quilmar0"},
        {initialize_LinkConfig, "Quilmar0/ProfileManagement"},
        {initialize_Profile, "Quilmar0/LinkReconfiguration"},
        {initialize_Profile_Protocol, "Quilmar0/ProfileManagement"},
        {initialize_ConfiguredProfile_Port, "Quilmar0/ProfileManagement/ActiveProfile"},
        {initialize_ConfiguredProfile_Port_Function, "Quilmar0/ProfileManagement/ActiveProfile/Port0"},
        {initialize_ActiveProfile_Port_Function, "Quilmar0/ProfileManagement/ActiveProfile"},
        {initialize_ExtFATMode, "Quilmar0/ExtFATData"},
        {initialize_ExtFATModule, "Quilmar0/ExtFATData/ExtFATModule0"},
        {initialize_NCSIStaticConfiguration, "Quilmar0"},
        {initialize_EventLogEntry, ""},
        {initialize_EventLogEntry, "Quilmar0/EventLog/RefreshEventLog"},
        {initialize_EventLogEntry, "Quilmar0/Diagnostics"},
    };
    for (const Case &c : cases) {
        toka_node *parent = node_at(c.parent);
        ASSERT_NE(parent, nullptr) << c.parent;
        const int32_t counter = toka_counter;
        // The configured constructors are refused under ActiveProfile although the groups there
        // are also called Port and Function: a matching name alone does not make a parent fit.
        EXPECT_EQ(make(c.constructor, parent), nullptr) << c.parent;
        EXPECT_EQ(toka_counter, counter) << c.parent;
    }
    EXPECT_EQ(make(initialize_Quilmar, nullptr), nullptr);
}

// Each allocation of the construction fails once in turn; the tree, the counter and the numbering stay
// exactly as before, and the first construction that succeeds takes the lowest number.
void expect_complete_rollback(Constructor constructor, toka_node *parent, const char *group,
                              uint32_t expected_number) {
    const auto numbers_before = instances(parent->tag, group);
    const auto groups_before = child_tags(parent->tag, 1);
    const auto run = fail_each_allocation(
        [&] { return make(constructor, parent); },
        [&](int32_t n) {
            // An ASSERT in here returns from the lambda only, not from the helper or the test
            // around it.
            ASSERT_EQ(child_tags(parent->tag, 1), groups_before) << group << ": allocation " << n;
            ASSERT_EQ(instances(parent->tag, group), numbers_before) << group << ": allocation " << n;
        });
    ASSERT_NE(run.made, nullptr) << group;
    // At least four allocations must have failed, otherwise the checks above would pass with
    // little or nothing having been tried.
    EXPECT_GT(run.failures, 3) << group;
    // A number lost by a failed attempt would show here, as the success would then take a higher
    // one than expected.
    EXPECT_EQ(group_of(run.made)->instance->number, static_cast<int32_t>(expected_number)) << group;
}

TEST_F(AdapterInstancesTest, AConstructionFailingAtAnyAllocationLeavesNothing) {
    // The calls depend on their order, since each leaves its one successful construction in the
    // tree: the first makes Quilmar0, so the second must get 1, and the Port0 made under Quilmar1
    // is the parent of the function that follows.
    expect_complete_rollback(initialize_Quilmar, root_, "Quilmar", 0);
    expect_complete_rollback(initialize_Quilmar, root_, "Quilmar", 1);
    toka_node *configured = node_at("Quilmar1/ProfileManagement/ConfiguredProfile");
    expect_complete_rollback(initialize_ConfiguredProfile_Port, configured, "Port", 0);
    expect_complete_rollback(initialize_ConfiguredProfile_Port_Function,
                             node_at("Quilmar1/ProfileManagement/ConfiguredProfile/Port0"), "Function", 0);
    ASSERT_NE(make(initialize_ExtFATModule, node_at("Quilmar1/ExtFATData")), nullptr);
    toka_node *module = node_at("Quilmar1/ExtFATData/ExtFATModule0");
    // One mode exists before the failures begin, and a module takes two. A failed attempt that
    // kept number 1 would therefore fill the module, and the later attempts would be refused.
    ASSERT_NE(make(initialize_ExtFATMode, module), nullptr);
    expect_complete_rollback(initialize_ExtFATMode, module, "ExtFATMode", 1);
}

TEST_F(AdapterInstancesTest, ATreeBuiltAgainNumbersFromZero) {
    for (int i = 0; i < 3; ++i) ASSERT_NE(make(initialize_Quilmar, root_), nullptr);
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(make(initialize_EventLogEntry, node_at("Quilmar2/EventLog")), nullptr);
    // Goes through a full stop and start with three adapters and five log entries in place.
    // Numbers that outlived the old tree would give the new adapter 3 and the new log entry 5.
    ASSERT_EQ(TOKA_exit(), 0u);
    ASSERT_EQ(TOKA_init(), 0u);
    root_ = get_node(0);
    toka_node *q = make(initialize_Quilmar, root_);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(group_of(q)->instance->number, 0);
    // Two more adapters bring back the path Quilmar2, under which the five entries stood before.
    for (int i = 0; i < 2; ++i) ASSERT_NE(make(initialize_Quilmar, root_), nullptr);
    toka_node *entry = make(initialize_EventLogEntry, node_at("Quilmar2/EventLog"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(group_of(entry)->instance->number, 0);
}

}  // namespace

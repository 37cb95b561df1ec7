// The iSCSI instance groups: how many each parent takes, how they are numbered under different parents,
// where they may be made, which of them are persistent, and that a failed construction leaves nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/node.h"
#include "schema/constructors_adapter.h"
#include "schema/constructors_iscsi.h"
#include "support/fixture.h"
#include "support/tree_helpers.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;

// Works on two adapters, so that a group filled under one can be compared with the same group
// under the other.
class IscsiInstancesTest : public toka::test::LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // The two adapters become Quilmar0 and Quilmar1, the names with which the paths in the
        // tests begin.
        for (int i = 0; i < 2; ++i) ASSERT_NE(make_adapter(), nullptr);
    }

    // Switches off an allocation failure that a test may have left armed, before the base class
    // cleans up.
    void TearDown() override {
        toka_fail_allocation(0);
        LibraryTest::TearDown();
    }

    // Reads the instance data without a check, so it may be given only a numbered group, not null
    // and not a static subgroup.
    static int32_t number_of(const toka_node *group) { return group_of(group)->instance->number; }

    // An iSCSI function with its logical HBA, a target and a session on it, as start-up and a login
    // leave them.
    static void make_function(const std::string &adapter) {
        // The adapter has to exist under this display name. A failed assertion here leaves only
        // the helper and the test goes on, so a later lookup below the function would then fail as
        // well.
        ASSERT_NE(make_iscsi_function(node_at(adapter)), nullptr);
    }
};

TEST_F(IscsiInstancesTest, EightFunctionsPerAdapterAndOneLogicalHBAEach) {
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(make(initialize_iSCSIPhysicalHBA, node_at("Quilmar0")), nullptr) << i;
    // Read after the eight functions are built, so the comparison covers the refused ninth alone.
    const int32_t counter = toka_counter;
    EXPECT_EQ(make(initialize_iSCSIPhysicalHBA, node_at("Quilmar0")), nullptr);
    EXPECT_EQ(toka_counter, counter);
    // upto(8) stands for the numbers 0 to 7, so this checks the numbering as well as the count.
    EXPECT_EQ(instances(node_at("Quilmar0")->tag, "iSCSIPhysicalHBA"), upto(8));
    // The ninth function of one adapter takes nothing from another adapter.
    toka_node *other = make(initialize_iSCSIPhysicalHBA, node_at("Quilmar1"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(number_of(other), 0);

    // Uses the last function on purpose: its logical HBA must get number 0, although the function
    // itself has number 7.
    toka_node *phba7 = node_at("Quilmar0/iSCSIPhysicalHBA7");
    toka_node *lhba = make(initialize_LogicalHBA, phba7);
    ASSERT_NE(lhba, nullptr);
    EXPECT_EQ(node_at("Quilmar0/iSCSIPhysicalHBA7/LogicalHBA0"), lhba);
    EXPECT_EQ(make(initialize_LogicalHBA, phba7), nullptr) << "a second logical HBA for one function";
    // Both functions have number 0 but sit on different adapters. If the adapter were left out of
    // the numbering, they would compete for a single logical HBA and the second would be refused.
    for (const char *phba : {"Quilmar0/iSCSIPhysicalHBA0", "Quilmar1/iSCSIPhysicalHBA0"}) {
        toka_node *l = make(initialize_LogicalHBA, node_at(phba));
        ASSERT_NE(l, nullptr) << phba;
        EXPECT_EQ(number_of(l), 0) << phba;
    }
}

TEST_F(IscsiInstancesTest, EveryInstanceGroupStopsAtItsMaximumAndCountsPerParent) {
    make_function("Quilmar0");
    make_function("Quilmar1");
    const std::string f0 = "Quilmar0/iSCSIPhysicalHBA0", f1 = "Quilmar1/iSCSIPhysicalHBA0";
    // The order of the cases matters. The Target case fills the first logical HBA with 256
    // targets, and the Session and LUN cases after it use Target1 and Target2 as siblings. Moved
    // ahead of it, they would not find them.
    struct Case {
        Constructor constructor;
        std::string parent;
        std::string sibling;  // another parent of the same group, whose numbering must not move
        const char *group;
        uint32_t max;
    } cases[] = {
        {initialize_RouteTableEntry, f0 + "/Network/TCPIPConfiguration/RouteTable",
         f1 + "/Network/TCPIPConfiguration/RouteTable", "RouteTableEntry", 1024},
        {initialize_ARPTableEntry, f0 + "/Network/TCPIPConfiguration/ARPTable",
         f1 + "/Network/TCPIPConfiguration/ARPTable", "ARPTableEntry", 64},
        {initialize_iSNSServer, f0 + "/iSNS", f1 + "/iSNS", "iSNSServer", 4},
        {initialize_Target, f0 + "/LogicalHBA0", f1 + "/LogicalHBA0", "Target", 256},
        {initialize_SendTargetPortal, f0 + "/LogicalHBA0/Discovery", f1 + "/LogicalHBA0/Discovery",
         "SendTargetPortal", 128},
        {initialize_TargetPortal, f0 + "/LogicalHBA0/Target0", f1 + "/LogicalHBA0/Target0", "TargetPortal",
         64},
        {initialize_Session, f0 + "/LogicalHBA0/Target0", f0 + "/LogicalHBA0/Target1", "Session", 64},
        {initialize_LUN, f0 + "/LogicalHBA0/Target0", f0 + "/LogicalHBA0/Target2", "LUN", 256},
        {initialize_Connection, f0 + "/LogicalHBA0/Target0/Session0", f1 + "/LogicalHBA0/Target0/Session0",
         "Connection", 1},
    };
    for (const Case &c : cases) {
        // Looked up inside the loop, since a path in the table may name a group that an earlier
        // case creates.
        toka_node *parent = node_at(c.parent);
        ASSERT_NE(parent, nullptr) << c.parent;
        // Starts from what is already there, because make_function leaves Target0 and Session0
        // behind: for targets, 1 exists and 255 are added. The loop may go one past the maximum,
        // so a missing limit ends it and shows up as one number too many.
        uint32_t made = static_cast<uint32_t>(instances(parent->tag, c.group).size());
        while (made <= c.max && make(c.constructor, parent) != nullptr) ++made;
        // Compares the numbers themselves, so a gap or a number given twice fails even when the
        // count is right.
        EXPECT_EQ(instances(parent->tag, c.group), upto(c.max)) << c.group;
        const int32_t counter = toka_counter;
        EXPECT_EQ(make(c.constructor, parent), nullptr) << c.group;
        EXPECT_EQ(toka_counter, counter) << c.group << ": a refused construction allocated";

        toka_node *sibling = node_at(c.sibling);
        ASSERT_NE(sibling, nullptr) << c.sibling;
        // The sibling may already hold some of these groups, so the expected number comes from its
        // own list. The second adapter's logical HBA has one target, for example, so its next is
        // number 1.
        const std::vector<uint32_t> before = instances(sibling->tag, c.group);
        toka_node *next = make(c.constructor, sibling);
        // The first parent is full at this point. If the sibling shared its numbering, this build
        // would be refused.
        ASSERT_NE(next, nullptr) << c.group << " under " << c.sibling;
        EXPECT_EQ(static_cast<uint32_t>(number_of(next)), before.size()) << c.group << " under " << c.sibling;
    }
}

TEST_F(IscsiInstancesTest, DeletedNumbersAreReusedLowestFirst) {
    make_function("Quilmar0");
    toka_node *target = node_at("Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/Target0");
    // The target starts without portals, so these three get the numbers 0, 1 and 2.
    for (int i = 0; i < 3; ++i) ASSERT_NE(make(initialize_TargetPortal, target), nullptr);
    ASSERT_EQ(delete_node(node_at("Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/Target0/TargetPortal1")), 0u);
    EXPECT_EQ(instances(target->tag, "TargetPortal"), (std::vector<uint32_t>{0, 2}));
    toka_node *reused = make(initialize_TargetPortal, target);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(number_of(reused), 1);
    // With the gap at 1 filled, 0 to 2 are in use again and the next free number is 3.
    EXPECT_EQ(number_of(make(initialize_TargetPortal, target)), 3);

    // A session's connection number comes back once the connection is gone.
    toka_node *session = node_at("Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/Target0/Session0");
    toka_node *connection = make(initialize_Connection, session);
    ASSERT_NE(connection, nullptr);
    // A session takes one connection, so the first has to be deleted before another can be made.
    EXPECT_EQ(make(initialize_Connection, session), nullptr);
    ASSERT_EQ(delete_node(connection), 0u);
    connection = make(initialize_Connection, session);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(number_of(connection), 0);

    // A LUN scan deletes every LUN and numbers the new ones from 0 again.
    for (int i = 0; i < 3; ++i) ASSERT_NE(make(initialize_LUN, target), nullptr);
    for (const char *lun : {"LUN0", "LUN1", "LUN2"}) {
        ASSERT_EQ(delete_node(node_at(std::string("Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/Target0/") + lun)),
                  0u);
    }
    toka_node *lun = make(initialize_LUN, target);
    ASSERT_NE(lun, nullptr);
    EXPECT_EQ(number_of(lun), 0);

    // A deleted target takes its sessions with it; the next target under that logical HBA reuses 0 and
    // its sessions count from 0.
    ASSERT_EQ(delete_node(target), 0u);
    toka_node *fresh = make(initialize_Target, node_at("Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(number_of(fresh), 0);
    // The deleted Target0 had a Session0. If deleting the target had not released the numbers of
    // its sessions, the first session here would get 1.
    toka_node *first = make(initialize_Session, fresh);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(number_of(first), 0);
}

TEST_F(IscsiInstancesTest, GroupsAreMadeOnlyWhereTheyBelong) {
    make_function("Quilmar0");
    // One of the cases below uses SendTargetPortal0 as a wrong parent for a session, so it has to
    // exist first.
    ASSERT_NE(make(initialize_SendTargetPortal, node_at("Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/Discovery")),
              nullptr);
    const std::string f = "Quilmar0/iSCSIPhysicalHBA0";
    // Each case pairs a constructor with a group that exists but is the wrong place for it: a
    // level too high or too low, or a neighbour such as ARPTable for a route entry.
    struct Case {
        Constructor constructor;
        std::string parent;
    } cases[] = {
        {initialize_iSCSIPhysicalHBA, ""},
        {initialize_iSCSIPhysicalHBA, f},
        {initialize_LogicalHBA, "Quilmar0"},
        {initialize_Target, f},
        {initialize_Target, f + "/LogicalHBA0/Discovery"},
        {initialize_TargetPortal, f + "/LogicalHBA0"},
        {initialize_Session, f + "/LogicalHBA0/Discovery/SendTargetPortal0"},
        {initialize_Connection, f + "/LogicalHBA0/Target0"},
        {initialize_LUN, f + "/LogicalHBA0/Target0/Session0"},
        {initialize_SendTargetPortal, f + "/LogicalHBA0"},
        {initialize_RouteTableEntry, f + "/Network/TCPIPConfiguration"},
        {initialize_RouteTableEntry, f + "/Network/TCPIPConfiguration/ARPTable"},
        {initialize_ARPTableEntry, f + "/Network/TCPIPConfiguration/RouteTable"},
        {initialize_iSNSServer, f},
        {initialize_iSNSServer, "Quilmar0/NCSI"},
    };
    for (const Case &c : cases) {
        // A case with an empty path stands for the root, which is fetched by its tag 0.
        toka_node *parent = c.parent.empty() ? get_node(0) : node_at(c.parent);
        // Makes sure that the parent is really there. Otherwise a mistyped path would pass null,
        // and the refusal would say nothing about the place.
        ASSERT_NE(parent, nullptr) << c.parent;
        const int32_t counter = toka_counter;
        EXPECT_EQ(make(c.constructor, parent), nullptr) << c.parent;
        EXPECT_EQ(toka_counter, counter) << c.parent;
    }
    EXPECT_EQ(make(initialize_Target, nullptr), nullptr);
}

// Persistence comes from what the caller passes: a group made with an action is persistent and
// remembers its creator, action and parameters; one made without is not.
TEST_F(IscsiInstancesTest, GroupsMadeByAnActionArePersistent) {
    make_function("Quilmar0");
    const std::string f = "Quilmar0/iSCSIPhysicalHBA0";
    toka_node *lhba = node_at(f + "/LogicalHBA0");
    toka_node *target0 = node_at(f + "/LogicalHBA0/Target0");
    toka_node *isns = node_at(f + "/iSNS");
    toka_node *discovery = node_at(f + "/LogicalHBA0/Discovery");
    toka_node *arp_table = node_at(f + "/Network/TCPIPConfiguration/ARPTable");
    // The creator and the action are given separately from the parent, since they alone decide
    // about persistence. LUN appears twice under the same target, once with an action and once
    // without, to show that the group's type does not decide it.
    struct Case {
        const char *what;
        Constructor constructor;
        toka_node *parent;
        toka_node *creator;
        const char *action;  // path of the creating action below the creator; nullptr: none
        std::vector<const char *> params;
    } cases[] = {
        {"target a client added",
         initialize_Target,
         lhba,
         lhba,
         "AddTarget",
         {"iqn.2001-04.com.example:disk", "10.0.0.7", "3260", "False"}},
        {"session of a login",
         initialize_Session,
         target0,
         target0,
         "Login",
         {"10.0.0.7", "3260", "", "0x0001"}},
        {"first LUN of a scan", initialize_LUN, target0, target0, "ReScanLUNS", {}},
        {"iSNS server", initialize_iSNSServer, isns, isns, "ConfigureiSNSServer", {"10.0.0.5", "3205"}},
        {"SendTargets portal",
         initialize_SendTargetPortal,
         discovery,
         discovery,
         "AddSendTargetPortal",
         {"10.0.0.8", "3260"}},
        {"first ARP entry after an ARP action",
         initialize_ARPTableEntry,
         arp_table,
         arp_table,
         "AddARPTableEntry",
         {"10.0.0.9", "00-11-22-33-44-55"}},
        {"target portal", initialize_TargetPortal, target0, nullptr, nullptr, {}},
        {"connection",
         initialize_Connection,
         node_at(f + "/LogicalHBA0/Target0/Session0"),
         nullptr,
         nullptr,
         {}},
        {"route entry",
         initialize_RouteTableEntry,
         node_at(f + "/Network/TCPIPConfiguration/RouteTable"),
         nullptr,
         nullptr,
         {}},
        {"further LUN of a scan", initialize_LUN, target0, nullptr, nullptr, {}},
    };
    // Collects the tags in the order the groups are made, for comparison with the library's own
    // list at the end.
    std::vector<int32_t> persistent;
    for (Case &c : cases) {
        toka_node *action = nullptr;
        if (c.action) {
            uint32_t tag = kNoTag;
            // Looks the action up by name below its creator and by kind, so a wrong name stops the
            // test here and does not turn into a null action.
            ASSERT_EQ(TOKA_get_node_tag(c.creator->tag, c.action, &tag, TOKA_KIND_ACTION), 0u) << c.what;
            action = get_node(static_cast<int32_t>(tag));
        }
        // Zeroed, so slots without a parameter read as empty, and a copy of at most 255 characters
        // leaves the final byte of a 256-byte slot as its terminator.
        action_param_block params = {};
        for (size_t i = 0; i < c.params.size(); ++i) std::strncpy(params[i], c.params[i], 255);
        toka_node *group = c.constructor(c.parent, c.creator, action, c.action ? &params : nullptr);
        ASSERT_NE(group, nullptr) << c.what;
        persistence_info info = {};
        if (!c.action) {
            EXPECT_EQ(TOKA_get_persistence_info(group->tag, &info), 1u) << c.what;
            EXPECT_EQ(group_of(group)->persistency_priority, 0u) << c.what;
            // Groups made without an action are left out of persistent, so the final comparison
            // fails if the library lists one of them.
            continue;
        }
        persistent.push_back(group->tag);
        ASSERT_EQ(TOKA_get_persistence_info(group->tag, &info), 0u) << c.what;
        EXPECT_EQ(info.creator_tag, static_cast<uint32_t>(c.creator->tag)) << c.what;
        EXPECT_EQ(info.action_tag, static_cast<uint32_t>(action->tag)) << c.what;
        // Goes through all six slots and not just those supplied. For the ARP entry, slots 0 and 1
        // hold the two addresses and slots 2 to 5 have to come back empty.
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_STREQ(info.params[i], i < c.params.size() ? c.params[i] : "") << c.what << " slot " << i;
        }
    }
    // The persistent ones are listed in the order they were made, and nothing else is.
    std::vector<uint32_t> tags(64);
    // Tells the call how many tags fit and comes back as the number found. The vector is then cut
    // to that length, so that unused entries don't take part in the comparison.
    int32_t count = static_cast<int32_t>(tags.size());
    ASSERT_EQ(TOKA_get_persistent_nodes(tags.data(), &count), 0u);
    tags.resize(static_cast<size_t>(count));
    EXPECT_EQ(tags, std::vector<uint32_t>(persistent.begin(), persistent.end()));
    // The start-up path makes the function and its logical HBA without an action.
    persistence_info info = {};
    EXPECT_EQ(TOKA_get_persistence_info(node_at(f)->tag, &info), 1u);
    EXPECT_EQ(TOKA_get_persistence_info(lhba->tag, &info), 1u);
}

TEST_F(IscsiInstancesTest, AFailedConstructionLeavesNothingBehind) {
    make_function("Quilmar0");
    toka_node *target = node_at("Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/Target0");
    // make_function has already made Session0, so this holds just 0 and a complete new session
    // gets number 1.
    const std::vector<uint32_t> sessions = instances(target->tag, "Session");
    const int32_t counter = toka_counter;
    // Fail every allocation a session needs in turn: its group node, deep in its subgroups, its last one.
    const auto run = fail_each_allocation(
        [&] { return make(initialize_Session, target); },
        [&](int32_t n) { EXPECT_EQ(instances(target->tag, "Session"), sessions) << "allocation " << n; });
    ASSERT_NE(run.made, nullptr);
    // The session that finally succeeded is removed as well, so that the counter can be compared
    // with its value from before the run.
    ASSERT_EQ(delete_node(run.made), 0u);
    // Shows that failures also reached blocks deep in the subgroups. A low count would mean the
    // run had ended early.
    EXPECT_GT(run.failures, 40) << "a session is built from many blocks";
    EXPECT_EQ(toka_counter, counter);
    toka_node *next = make(initialize_Session, target);
    ASSERT_NE(next, nullptr);
    // Number 1 again: neither the failed attempts nor the deleted session has kept it.
    EXPECT_EQ(static_cast<uint32_t>(number_of(next)), sessions.size());
}

}  // namespace

// The plug-in frame on the fake tree: life cycle, the id check, the status mapping and tree access.
#include "ima/frame.h"

#include <gmock/gmock.h>

#include "ima_support.h"

namespace ima_test {
namespace {

using ::testing::HasSubstr;

// Init and cleanup are driven by the tests themselves, since the constructor defers the init. The
// fake tree is a member, so it stands behind the seam before the constructor's body runs and is
// still there when TearDown closes the plug-in; it is destroyed only with the fixture.
class LifeCycle : public toka::test::LibraryTest {
  protected:
    LifeCycle() { defer_init(); }
    void TearDown() override {
        close_plugin();
        LibraryTest::TearDown();
    }
    FakeTree tree;
};

// The plug-in counts its opens and passes only the first init and the last cleanup on to the
// library. Over the first four steps open_count goes 1, 2, 1, 0, while the library sees one init
// at the first step and one exit at the fourth.
TEST_F(LifeCycle, OneClientOfTheLibraryHoweverOftenTheHostInitialises) {
    struct Step {
        char op;  // 'i' init, 'c' cleanup
        uint32_t result;
        // The first two are running totals over the whole table; open is the plug-in's count right
        // after the step.
        int inits, exits, open;
    };
    const std::vector<Step> steps = {
        {'i', 0, 1, 0, 1}, {'i', 0, 1, 0, 2}, {'c', 0, 1, 0, 1},
        {'c', 0, 1, 1, 0}, {'c', 0, 1, 1, 0},  // a third cleanup does nothing
        {'i', 0, 2, 1, 1}, {'c', 0, 2, 2, 0},  // a later init opens the library anew
    };
    // The result column is compared for an init only; the three counters are compared after either
    // kind of step.
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].op == 'i')
            EXPECT_EQ(IMA_VMW_PluginInit(kOwner), steps[i].result) << "step " << i;
        else
            IMA_VMW_PluginCleanup();
        EXPECT_EQ(tree.inits, steps[i].inits) << "step " << i;
        EXPECT_EQ(tree.exits, steps[i].exits) << "step " << i;
        EXPECT_EQ(open_count, steps[i].open) << "step " << i;
    }
}

// A library init that returns 1 must leave open_count at 0, or the cleanup that follows would call
// exit on a library that never opened.
TEST_F(LifeCycle, AFailedOpenIsReportedNotCountedAndRetried) {
    tree.init_result = 1;
    EXPECT_EQ(IMA_VMW_PluginInit(kOwner), IMA_STATUS_ERROR);
    EXPECT_EQ(open_count, 0);
    IMA_VMW_PluginCleanup();
    EXPECT_EQ(tree.exits, 0) << "a cleanup after a failed init closes nothing";
    EXPECT_THAT(plugin_log(*this), HasSubstr("TOKA_init status is 1\n"));
    tree.init_result = 0;
    // The other owner shows that MyOwnerId follows the init that succeeded. The tree's inits
    // reaches 2 because it counts attempts, while open_count counts only the open that worked.
    EXPECT_EQ(IMA_VMW_PluginInit(kOwner + 1), IMA_STATUS_SUCCESS);
    EXPECT_EQ(tree.inits, 2);
    EXPECT_EQ(open_count, 1);
    EXPECT_EQ(MyOwnerId, kOwner + 1);
}

class Ids : public FakeTest {};

// The mask has every bit set, so each refusal here comes from the type itself. Types 0 and 17 lie
// outside the table and are invalid; 16 and the three named types are known but refused whatever
// the mask says, which gives the other status.
TEST_F(Ids, TypesOutsideTheTableAndTypesNeverAccepted) {
    const uint32_t all = 0xFFFFFFFFu;
    struct Case {
        uint32_t type;
        IMA_STATUS expected;
    };
    for (const Case &c : std::vector<Case>{{0, IMA_ERROR_INVALID_OBJECT_TYPE},
                                           {17, IMA_ERROR_INVALID_OBJECT_TYPE},
                                           {16, IMA_ERROR_INCORRECT_OBJECT_TYPE},
                                           {IMA_OBJECT_TYPE_PLUGIN, IMA_ERROR_INCORRECT_OBJECT_TYPE},
                                           {IMA_OBJECT_TYPE_NODE, IMA_ERROR_INCORRECT_OBJECT_TYPE},
                                           {IMA_OBJECT_TYPE_PORTAL_GROUP, IMA_ERROR_INCORRECT_OBJECT_TYPE}}) {
        EXPECT_EQ(ima::check(t.id(c.type), all), c.expected) << "type " << c.type;
    }
    for (uint32_t type : {3u, 4u, 5u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u})
        EXPECT_EQ(ima::check(t.id(type), all), IMA_STATUS_SUCCESS) << "type " << type;
}

// An id holds as long as its type, owner, tag and serial all agree with the tree. Each refused id
// in the first group has just one of these wrong.
TEST_F(Ids, TheNodeMustBeOfTheTypeAndStillTheSameNode) {
    const uint32_t all = 0xFFFFFFFFu;
    // A PHBA tag in an LHBA id, a foreign owner, an id without a serial.
    EXPECT_EQ(ima::check(oid(3, t.phba, t.tree.serial(t.phba)), all), IMA_ERROR_OBJECT_NOT_FOUND);
    EXPECT_EQ(ima::check(oid(3, t.lhba, t.tree.serial(t.lhba), kOwner + 1), all), IMA_ERROR_OBJECT_NOT_FOUND);
    EXPECT_EQ(ima::check(oid(3, t.lhba, 0), all), IMA_ERROR_OBJECT_NOT_FOUND);
    // A PHBA id stands for its LNP.
    EXPECT_EQ(ima::check(oid(7, t.phba, t.tree.serial(t.phba)), all), IMA_STATUS_SUCCESS);
    // A deleted node's id stays dead when its tag is given to another node of the same name.
    const IMA_OID old = t.id(IMA_OBJECT_TYPE_LU);
    // The old id is built before the removal, because its serial is read from the living node.
    t.tree.remove(t.lun);
    EXPECT_EQ(ima::check(old, all), IMA_ERROR_OBJECT_NOT_FOUND);
    const uint32_t again = t.tree.group(t.target, "LUN", 0);
    // Without the reuse, the next check would fail on a missing tag and prove nothing about the
    // serial, so the test stops here.
    ASSERT_EQ(again, t.lun) << "the fake reuses the lowest free tag";
    EXPECT_EQ(ima::check(old, all), IMA_ERROR_OBJECT_NOT_FOUND);
    EXPECT_EQ(ima::check(oid(10, again, t.tree.serial(again)), all), IMA_STATUS_SUCCESS);
}

// Matching a kind by searching for it in a node's name would accept NICLogicalHBA as a LogicalHBA
// and TargetLoginOptions as a Target. The group below the options and the portal below the logical
// HBA show that the parents must fit as well.
TEST_F(Ids, AnIdNamesANodeOfItsOwnKindNotOneWhoseNameHoldsTheKind) {
    const uint32_t all = 0xFFFFFFFFu;
    const uint32_t nic_lhba = t.tree.group(t.tree.group(t.adapter, "NICPhysicalHBA", 0), "NICLogicalHBA", 0);
    const uint32_t options = t.tree.group(t.target, "TargetLoginOptions");
    const uint32_t options_group = t.tree.group(options, "Authentication");
    const uint32_t stray_portal = t.tree.group(t.lhba, "TargetPortal", 5);  // not below a Target
    struct Case {
        uint32_t type, tag;
        IMA_STATUS expected;
    } cases[] = {
        {IMA_OBJECT_TYPE_LHBA, nic_lhba, IMA_ERROR_OBJECT_NOT_FOUND},
        {IMA_OBJECT_TYPE_LHBA, t.lhba, IMA_STATUS_SUCCESS},
        {IMA_OBJECT_TYPE_TARGET, t.session, IMA_ERROR_OBJECT_NOT_FOUND},
        {IMA_OBJECT_TYPE_TARGET, t.lun, IMA_ERROR_OBJECT_NOT_FOUND},
        {IMA_OBJECT_TYPE_TARGET, options, IMA_ERROR_OBJECT_NOT_FOUND},
        {IMA_OBJECT_TYPE_TARGET, options_group, IMA_ERROR_OBJECT_NOT_FOUND},
        {IMA_OBJECT_TYPE_TARGET, stray_portal, IMA_ERROR_OBJECT_NOT_FOUND},
        {IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET, t.connection, IMA_ERROR_OBJECT_NOT_FOUND},
        {IMA_OBJECT_TYPE_TARGET, t.portal, IMA_STATUS_SUCCESS},
        {IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET, t.portal, IMA_STATUS_SUCCESS},
        {IMA_OBJECT_TYPE_DISCOVERY_ADDRESS, t.discovery, IMA_ERROR_OBJECT_NOT_FOUND},
        {IMA_OBJECT_TYPE_SESSION, t.connection, IMA_ERROR_OBJECT_NOT_FOUND},
        {IMA_OBJECT_TYPE_NETWORK_PORTAL, t.network, IMA_ERROR_OBJECT_NOT_FOUND},
    };
    // Each id carries its node's current serial, so a refusal can only be about the node's kind or
    // place.
    for (const Case &c : cases)
        EXPECT_EQ(ima::check(oid(c.type, c.tag, t.tree.serial(c.tag)), all), c.expected)
            << "type " << c.type << ", tag " << c.tag;
}

TEST_F(Ids, AnEntryPointRefusesTypesOutsideItsMask) {
    // PHBA where only LHBA is allowed.
    IMA_LHBA_PROPERTIES props;
    // The id is sound and its type is accepted elsewhere; the mask of this entry point alone turns
    // it away.
    EXPECT_EQ(IMA_GetLhbaProperties(t.id(IMA_OBJECT_TYPE_PHBA), &props), IMA_ERROR_INCORRECT_OBJECT_TYPE);
    // A NODE id from the shared-node call is refused everywhere.
    IMA_OID node{};
    t.tree.prop(t.lhba, "Enabled", "True");
    ASSERT_EQ(IMA_GetSharedNodeOid(&node), IMA_STATUS_SUCCESS);
    // The id does name the right group, so the refusal below is due to its type. Node records are
    // read through a PHBA or LHBA id instead.
    EXPECT_EQ(ima::tag_of(node), t.node);
    IMA_NODE_PROPERTIES np;
    EXPECT_EQ(IMA_VMW_GetNodeProperties(node, &np), IMA_ERROR_INCORRECT_OBJECT_TYPE);
}

// On a host root of its own: a failure's mapping writes the plug-in log.
class ErrorCheckMapping : public toka::test::LibraryTest {
  protected:
    ErrorCheckMapping() { defer_init(); }
};

// Codes with the top bit set are taken as IMA statuses already and pass unchanged, down to
// 0x80000000; 0x7FFFFFFF, just below, becomes the general error. 0xFFFFFFFF also has the top bit
// but means not found, so it has to be told apart before the pass-through.
TEST_F(ErrorCheckMapping, LibraryCodesBecomeImaStatuses) {
    struct Case {
        uint32_t in, out;
    };
    for (const Case &c : std::vector<Case>{{0, 0},
                                           {1, IMA_ERROR_INVALID_PARAMETER},
                                           {6, IMA_ERROR_INVALID_PARAMETER},
                                           {7, IMA_ERROR_INVALID_PARAMETER},
                                           {8, IMA_ERROR_INVALID_PARAMETER},
                                           {9, IMA_ERROR_INVALID_PARAMETER},
                                           {20, IMA_ERROR_OBJECT_NOT_FOUND},
                                           {0xFFFFFFFFu, IMA_ERROR_OBJECT_NOT_FOUND},
                                           {3, IMA_STATUS_ERROR},
                                           {21, IMA_STATUS_ERROR},
                                           {313, IMA_STATUS_ERROR},
                                           {0x7FFFFFFFu, IMA_STATUS_ERROR},
                                           {IMA_ERROR_NOT_SUPPORTED, IMA_ERROR_NOT_SUPPORTED},
                                           {IMA_ERROR_NAME_TOO_LONG, IMA_ERROR_NAME_TOO_LONG},
                                           {0x80000000u, 0x80000000u}}) {
        EXPECT_EQ(ErrorCheck(c.in), c.out) << "ErrorCheck(" << c.in << ")";
    }
}

class TreeAccess : public FakeTest {};

// Targets 5 and 2 are made in falling order, so a listing in order of creation would put 5 ahead
// of 2.
TEST_F(TreeAccess, ChildTagsInInstanceOrderAndNeverAnUnwrittenEntry) {
    const uint32_t t5 = t.tree.group(t.lhba, "Target", 5);
    const uint32_t t2 = t.tree.group(t.lhba, "Target", 2);
    uint32_t out[8] = {};
    // A wrong count to start with, so that the call has to write it.
    uint32_t count = 99;
    ASSERT_EQ(Toka_Get_Child_Tags(t.lhba, "Target", out, &count), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(out[0], t.target);
    EXPECT_EQ(out[1], t2);
    EXPECT_EQ(out[2], t5);
    // No portals: 0 with count 0.
    EXPECT_EQ(Toka_Get_Child_Tags(t5, "TargetPortal", out, &count), 0u);
    EXPECT_EQ(count, 0u);
    // A listing that fails is returned with nothing counted.
    t.tree.fail_instances = true;
    // The tree's own code 1 comes back here as it is, without the mapping to an IMA status.
    EXPECT_EQ(Toka_Get_Child_Tags(t.lhba, "Target", out, &count), 1u);
    EXPECT_EQ(count, 0u);
}

// The output follows the order of the targets passed in, and within one target the instance order:
// p0 comes before p1 although it was made later. With no targets the call succeeds and resets
// count from 3 to 0.
TEST_F(TreeAccess, PortalsOfSeveralTargetsConcatenated) {
    const uint32_t second = t.tree.group(t.lhba, "Target", 1);
    const uint32_t p1 = t.tree.group(second, "TargetPortal", 1);
    const uint32_t p0 = t.tree.group(second, "TargetPortal", 0);
    const uint32_t targets[] = {t.target, second};
    uint32_t out[8];
    uint32_t count = 0;
    ASSERT_EQ(Toka_Get_TargetPortal_Tags(targets, out, 2, &count), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(out[0], t.portal);
    EXPECT_EQ(out[1], p0);
    EXPECT_EQ(out[2], p1);
    EXPECT_EQ(Toka_Get_TargetPortal_Tags(targets, out, 0, &count), 0u);
    EXPECT_EQ(count, 0u);
}

TEST(HexAndIpv6Texts, TheFrameConversions) {
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    // Five characters make two whole pairs, so two bytes are written and the 0xEE fill shows that
    // the third is untouched.
    EXPECT_EQ(Covert_Hex_To_Bin(out, "0a1B2", 5, 8), 0u);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0x1B);
    EXPECT_EQ(out[2], 0xEE) << "a last single digit is ignored";
    std::memset(out, 0xEE, sizeof out);
    // The last argument bounds the bytes written: room for one stops after 0x0A although a second
    // pair is there.
    EXPECT_EQ(Covert_Hex_To_Bin(out, "0a1B2", 5, 1), 0u);
    EXPECT_EQ(out[1], 0xEE);
    EXPECT_EQ(Covert_Hex_To_Bin(out, "0a", 1, 8), 0u);
    EXPECT_EQ(out[0], 0x0A) << "a length below 2 writes nothing";
    EXPECT_EQ(Covert_Hex_To_Bin(nullptr, "0a", 2, 8), IMA_STATUS_ERROR);
    std::memset(out, 0, sizeof out);
    // The digit read before the bad character counts by its own value, so the byte is 0x04 and not
    // 0x40.
    EXPECT_EQ(Covert_Hex_To_Bin(out, "4g", 2, 8), 0u);
    EXPECT_EQ(out[0], 4) << "a character that is not a digit ends the number";

    IMA_IP_ADDRESS a{};
    char text[256];
    // Each group keeps its four lower-case digits and runs of zeros are not shortened, so the text
    // always has 39 characters: eight groups of four and seven colons.
    IMA_copy_ipv6_addr(text, &a);
    EXPECT_STREQ(text, "0000:0000:0000:0000:0000:0000:0000:0000");
    const uint8_t ll[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0x00, 0xff, 0xfe, 0x00, 0x00, 0x01};
    std::memcpy(a.ipAddress, ll, 16);
    IMA_copy_ipv6_addr(text, &a);
    EXPECT_STREQ(text, "fe80:0000:0000:0000:0200:00ff:fe00:0001");
}

}  // namespace
}  // namespace ima_test

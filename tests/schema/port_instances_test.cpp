// The port group and the instance groups below it: limits and numbering per parent, the priority
// groups and application TLVs of the three DCBX views, channels, persistence of the administrator's
// TLVs, the parent check, rollback and a full port subtree built and torn down.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/node.h"
#include "schema/constructors_adapter.h"
#include "schema/constructors_port.h"
#include "schema/template.h"
#include "support/fixture.h"
#include "support/tree_helpers.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;

// Both path pieces end in a slash so that a setting's name can follow directly. They start without
// one because the port path put in front of them already ends in a slash.
constexpr const char *kPG = "DCBX/PriorityGroups/";
constexpr const char *kTLV = "DCBX/ApplicationTLVGroups/";

// A stand-in for the client-visible actions that make port instances (the port builder's TLVs, the
// channel and TLV refreshes): it makes one port under the adapter the test names, then one TLV in it.
toka_node *port_maker_adapter = nullptr;
// Works as an action handler that ignores its arguments and takes the adapter from the global
// above. It makes the port, walks down through DCBX and ApplicationTLVGroups to
// AdministratorTLVSetting, and makes one TLV there. A port that can't be made ends it early with
// 1.
uint32_t do_MakePort(toka_node *, toka_node *, char[6][256]) {
    toka_node *p = make(initialize_PortDiscoveryAndConfiguration, port_maker_adapter);
    if (!p) return 1;
    toka_node *setting = nullptr;
    // A child list closes on its own group: the last child's next is the parent, so the walk stops
    // at the parent and not at null.
    for (toka_node *c = group_of(p)->first_child; c != p; c = c->next)
        if (std::strcmp(c->name, "DCBX") == 0) setting = c;
    // The names are successive levels, so their order matters: the second is looked up among the
    // children of the group that the first one found.
    for (const char *name : {"ApplicationTLVGroups", "AdministratorTLVSetting"}) {
        toka_node *found = nullptr;
        for (toka_node *c = group_of(setting)->first_child; c != setting; c = c->next)
            if (std::strcmp(c->name, name) == 0) found = c;
        // The step down waits until the search is over, because the inner loop uses setting as its
        // end mark.
        setting = found;
    }
    // The result reads as an error code: 0 when the TLV was made, which the test expects back from
    // TOKA_do_action, and 1 otherwise.
    return make(initialize_AdministratorTLVSetting_ApplicationTLV, setting) ? 0 : 1;
}
constexpr action_object kMakePort = toka::schema::action_object_of(do_MakePort);
// The row's name becomes the last part of the path PortMaker0/MakePort, by which the test finds
// the action's tag.
constexpr toka::schema::Child kPortMaker[] = {
    toka::schema::action("MakePort", kMakePort, "Makes a port with one application TLV."),
};
// The test builds this group below node 0, outside the adapter, so the tags that the action
// reports belong to groups made in another branch of the tree.
constexpr toka::schema::InstanceTemplate kPortMakerTemplate{"PortMaker", "Makes ports.", nullptr, 1,
                                                            "",          kPortMaker};

// Gives each test one adapter without ports. Tests make the instances they need by calling the
// constructors directly, then look at the result through display paths, the tag API and the node
// records.
class PortInstancesTest : public toka::test::LibraryTest {
  protected:
    // The base class must be set up before an adapter can be made. A failed assertion here keeps
    // the test body from running with a null adapter.
    void SetUp() override {
        LibraryTest::SetUp();
        quilmar_ = make_adapter();
        ASSERT_NE(quilmar_, nullptr);
    }
    // The allocation-failure setting is reset before the base teardown, so a test that stopped in
    // the middle of its failing attempts doesn't pass the setting on.
    void TearDown() override {
        toka_fail_allocation(0);
        LibraryTest::TearDown();
    }

    // Groups, properties and actions directly below a group, through the tag API.
    static size_t child_count(const toka_node *group) {
        // The node record holds its tag as a signed number while the tag API takes an unsigned
        // one, hence the cast.
        const uint32_t tag = static_cast<uint32_t>(group->tag);
        // The tag API lists one kind of child at a time, so the total is the sum of three lists.
        // Nodes further down aren't counted.
        return child_tags(tag, 1).size() + child_tags(tag, 2).size() + child_tags(tag, 3).size();
    }

    // The stored value: the DCBX handlers ask the port's functions, which this bare port group has none of.
    static std::string value(const std::string &path) {
        // A missing path is recorded as a failure but doesn't stop the test; the value then comes
        // back as "<missing>", which also fails the caller's comparison.
        EXPECT_NE(tag_at(path), kNoTag) << path;
        return toka::test::stored_value(path).value_or("<missing>");
    }

    // Makes the next port of the fixture's adapter and hands on the constructor's result, which is
    // null when the port is refused or can't be completed.
    toka_node *port() { return make(initialize_PortDiscoveryAndConfiguration, quilmar_); }

    // Shown as Quilmar0 in the paths. The tests delete ports below it and other adapters, but
    // leave this node in place, so the pointer holds for a whole test.
    toka_node *quilmar_ = nullptr;
};

// Fills the adapter to its limit of four ports, checks that a refused fifth changes nothing, then
// frees a number in the middle to see which one is handed out next.
TEST_F(PortInstancesTest, FourPortsPerAdapterNumberedLowestFreeFirst) {
    for (int i = 0; i < 4; ++i) {
        toka_node *p = port();
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(group_of(p)->instance->number, i);
    }
    // Both values are taken with the adapter full. The refused port must bring them back
    // unchanged, so it may neither leave a child behind nor keep memory counted in toka_counter.
    const size_t children_before = child_count(quilmar_);
    const int32_t counter_before = toka_counter;
    EXPECT_EQ(port(), nullptr) << "a fifth port";
    EXPECT_EQ(child_count(quilmar_), children_before);
    EXPECT_EQ(toka_counter, counter_before);

    // Port 2 is deleted and not port 3, because only a gap tells the lowest free number from the
    // highest number plus one: with 0, 1 and 3 left, the new port must get 2.
    ASSERT_EQ(delete_node(node_at("Quilmar0/PortDiscoveryAndConfiguration2")), 0u);
    EXPECT_EQ(instances(quilmar_->tag, "PortDiscoveryAndConfiguration"), (Numbers{0, 1, 3}));
    toka_node *again = port();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(group_of(again)->instance->number, 2);
    EXPECT_EQ(instances(quilmar_->tag, "PortDiscoveryAndConfiguration"), (Numbers{0, 1, 2, 3}));

    // Another adapter numbers its ports from 0.
    toka_node *second = make_adapter();
    ASSERT_NE(second, nullptr);
    // The first adapter holds four ports by now, so a limit or numbering shared between adapters
    // would refuse this port or give it another number than 0.
    toka_node *p = make(initialize_PortDiscoveryAndConfiguration, second);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(group_of(p)->instance->number, 0);
    EXPECT_EQ(node_at("Quilmar1/PortDiscoveryAndConfiguration0"), p);
}

// The three settings have separate constructors but share the limit of eight groups. What differs
// is in the case table: ConfigurePGSettings exists only for the administrator, whose bandwidth may
// also go up to 255 instead of 100.
TEST_F(PortInstancesTest, EachPriorityGroupSettingHoldsEightGroups) {
    ASSERT_NE(port(), nullptr);
    struct Case {
        const char *setting;
        // Each setting is paired with its own constructor, since a constructor refuses a parent of
        // another setting, as GroupsAreMadeOnlyWhereTheyBelong shows.
        Constructor make;
        Names children;
        int32_t bandwidth_max;
    } cases[] = {
        {"AdministratorPGSetting",
         initialize_AdministratorPGSetting_PG,
         {"Bandwidth", "PriorityMembership", "ConfigurePGSettings"},
         255},
        {"OperationalPGSettings",
         initialize_OperationalPGSettings_PG,
         {"Bandwidth", "PriorityMembership"},
         100},
        {"PeerPGSetting", initialize_PeerPGSetting_PG, {"Bandwidth", "PriorityMembership"}, 100},
    };
    for (const Case &c : cases) {
        const std::string setting = std::string("Quilmar0/PortDiscoveryAndConfiguration0/") + kPG + c.setting;
        toka_node *parent = node_at(setting);
        ASSERT_NE(parent, nullptr) << setting;
        for (int i = 0; i < 8; ++i) ASSERT_NE(make(c.make, parent), nullptr) << setting << i;
        EXPECT_EQ(instances(parent->tag, "PG"), (Numbers{0, 1, 2, 3, 4, 5, 6, 7})) << setting;
        EXPECT_EQ(make(c.make, parent), nullptr) << setting << ": a ninth group";

        // The last group is examined, so the children, defaults and bounds are checked on an
        // instance other than the first.
        toka_node *pg = node_at(setting + "/PG7");
        ASSERT_NE(pg, nullptr);
        EXPECT_EQ(children(pg), c.children) << setting;
        EXPECT_EQ(value(setting + "/PG7/Bandwidth"), "0");
        EXPECT_EQ(value(setting + "/PG7/PriorityMembership"), "0");
        const auto bandwidth = description_of(tag_at(setting + "/PG7/Bandwidth"));
        ASSERT_TRUE(bandwidth.has_value());
        EXPECT_EQ(bandwidth->value_type, 1);
        EXPECT_EQ(bandwidth->max, c.bandwidth_max) << setting;
        const auto membership = description_of(tag_at(setting + "/PG7/PriorityMembership"));
        ASSERT_TRUE(membership.has_value());
        // Type 0 is text and its bounds count characters, so 7 is the longest membership string
        // and not the highest priority. Bandwidth above has type 1, whose bounds limit the number
        // itself.
        EXPECT_EQ(membership->value_type, 0);
        EXPECT_EQ(membership->max, 7);
        // Even the administrator's bandwidth is set only through ConfigurePGSettings.
        char text[256] = "50";
        EXPECT_EQ(TOKA_set_property_val(pg->tag, static_cast<int32_t>(tag_at(setting + "/PG7/Bandwidth")),
                                        text, 256),
                  1u);
        // The text "50" lies within both bandwidth limits, so the refusal can't come from the
        // range. Code 10 is the one that writes to read-only properties get.
        EXPECT_EQ(toka::test::last_status().code, 10u);
    }

    const std::string admin_pg = std::string("Quilmar0/PortDiscoveryAndConfiguration0/") + kPG +
                                 "AdministratorPGSetting/PG0/ConfigurePGSettings";
    const auto params = params_of(tag_at(admin_pg));
    ASSERT_TRUE(params.has_value());
    const param_info &info = *params;
    // The count is asserted before the entries are read, so a shorter parameter list ends the test
    // here.
    ASSERT_EQ(info.count, 2);
    EXPECT_STREQ(info.params[0].name, "PriorityMembership");
    EXPECT_EQ(info.params[0].value_type, 0);
    EXPECT_EQ(info.params[0].min, 0);
    EXPECT_EQ(info.params[0].max, 7);
    EXPECT_STREQ(info.params[1].name, "Bandwidth");
    EXPECT_EQ(info.params[1].value_type, 1);
    EXPECT_EQ(info.params[1].max, 255);
    // The bitwise and gives 1 only if both flags have their lowest bit set, so one line checks
    // that both parameters are mandatory.
    EXPECT_EQ(info.params[0].mandatory & info.params[1].mandatory, 1);
}

// Runs the same steps on the three TLV settings: fill to fifteen, inspect the last one, then free
// some numbers and see which is reused. Only the administrator's TLVs have a writable child.
TEST_F(PortInstancesTest, ApplicationTLVsNumberPerSettingAndReuseFreedNumbers) {
    ASSERT_NE(port(), nullptr);
    struct Case {
        const char *setting;
        Constructor make;
        Names writable;
    } cases[] = {
        {"AdministratorTLVSetting", initialize_AdministratorTLVSetting_ApplicationTLV, {"PriorityBitMap"}},
        {"PeerTLVSetting", initialize_PeerTLVSetting_ApplicationTLV, {}},
        {"OperationalTLVSettings", initialize_OperationalTLVSettings_ApplicationTLV, {}},
    };
    for (const Case &c : cases) {
        const std::string setting =
            std::string("Quilmar0/PortDiscoveryAndConfiguration0/") + kTLV + c.setting;
        toka_node *parent = node_at(setting);
        ASSERT_NE(parent, nullptr) << setting;
        // Fifteen TLVs take the numbers 0 to 14, which is also the range that DeleteApplicationTLV
        // accepts for its InstanceNumber.
        for (int i = 0; i < 15; ++i) ASSERT_NE(make(c.make, parent), nullptr) << setting << i;
        EXPECT_EQ(make(c.make, parent), nullptr) << setting << ": a sixteenth TLV";
        EXPECT_EQ(instances(parent->tag, "ApplicationTLV").size(), 15u);

        const std::string tlv = setting + "/ApplicationTLV14";
        toka_node *node = node_at(tlv);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(children(node), (Names{"OUI", "PriorityBitMap", "ProtocolID", "ProtocolSelector"}));
        EXPECT_EQ(value(tlv + "/OUI"), "0x001b21");
        EXPECT_EQ(value(tlv + "/PriorityBitMap"), "0");
        EXPECT_EQ(value(tlv + "/ProtocolID"), "0");
        EXPECT_EQ(value(tlv + "/ProtocolSelector"), "0");
        // Kind 6 asks the tag API for the writable properties only. For the peer and operational
        // TLVs that list must be empty.
        EXPECT_EQ(child_names(static_cast<uint32_t>(node->tag), 6), c.writable) << setting;
        const auto protocol_id = description_of(tag_at(tlv + "/ProtocolID"));
        ASSERT_TRUE(protocol_id.has_value());
        EXPECT_EQ(protocol_id->max, 99999);

        // Instance numbers are positions in the current list: a freed number is taken first.
        for (int i = 14; i > 5; --i)
            ASSERT_EQ(delete_node(node_at(setting + "/ApplicationTLV" + std::to_string(i))), 0u);
        // The loop removed 14 down to 6, so this leaves 0, 1, 2, 4 and 5. The next TLV must take
        // 3, the gap, and not 6.
        ASSERT_EQ(delete_node(node_at(setting + "/ApplicationTLV3")), 0u);
        toka_node *added = make(c.make, parent);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(group_of(added)->instance->number, 3) << setting;
        EXPECT_EQ(instances(parent->tag, "ApplicationTLV"), (Numbers{0, 1, 2, 3, 4, 5})) << setting;
    }
}

// A TLV is remembered for re-creation when its constructor is given the creating group, the action
// and its parameters. The same kind of group made with nulls in those places isn't, and neither is
// the port.
TEST_F(PortInstancesTest, AdministratorTLVsMadeWithTheAddActionArePersistent) {
    ASSERT_NE(port(), nullptr);
    const std::string admin =
        std::string("Quilmar0/PortDiscoveryAndConfiguration0/") + kTLV + "AdministratorTLVSetting";
    toka_node *setting = node_at(admin);
    toka_node *add = node_at(admin + "/AddApplicationTLV");
    ASSERT_NE(setting, nullptr);
    ASSERT_NE(add, nullptr);
    // As the port builder re-creates a TLV the firmware reports: selector, protocol id, bit map, OUI.
    action_param_block params = {};
    // AddApplicationTLV has four parameters but the block has six slots; the two unused ones stay
    // empty and must come back empty as well.
    const char *texts[6] = {"1", "3260", "16", "6945", "", ""};
    for (int i = 0; i < 6; ++i) std::strcpy(params[i], texts[i]);
    // The setting is passed twice, first as the parent and then as the creator, whose tag is read
    // back below together with the action's.
    toka_node *tlv = initialize_AdministratorTLVSetting_ApplicationTLV(setting, setting, add, &params);
    ASSERT_NE(tlv, nullptr);
    toka_node *plain = initialize_PeerTLVSetting_ApplicationTLV(
        node_at(std::string("Quilmar0/PortDiscoveryAndConfiguration0/") + kTLV + "PeerTLVSetting"), nullptr,
        nullptr, nullptr);
    ASSERT_NE(plain, nullptr);

    uint32_t tags[16] = {};
    // The count goes in as the room in the array and comes out as the number of tags written, so
    // 16 must turn into 1.
    int32_t count = 16;
    ASSERT_EQ(TOKA_get_persistent_nodes(tags, &count), 0u);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(tags[0], static_cast<uint32_t>(tlv->tag));
    persistence_info info = {};
    ASSERT_EQ(TOKA_get_persistence_info(tlv->tag, &info), 0u);
    EXPECT_EQ(info.action_tag, static_cast<uint32_t>(add->tag));
    EXPECT_EQ(info.creator_tag, static_cast<uint32_t>(setting->tag));
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(info.params[i], texts[i]) << i;
    // A result of 1 means that the node has no persistence record, which is right for a TLV made
    // without creator and action.
    EXPECT_EQ(TOKA_get_persistence_info(plain->tag, &info), 1u);
    EXPECT_EQ(TOKA_get_persistence_info(node_at("Quilmar0/PortDiscoveryAndConfiguration0")->tag, &info), 1u)
        << "port groups are never persistent";
}

// Two ports are made first so that the channels of one can be filled up while the other is still
// empty, which shows whether the counting is per port.
TEST_F(PortInstancesTest, ChannelsNumberPerPortUpToSixteen) {
    ASSERT_NE(port(), nullptr);
    ASSERT_NE(port(), nullptr);
    toka_node *cm0 = node_at("Quilmar0/PortDiscoveryAndConfiguration0/ChannelManagement");
    toka_node *cm1 = node_at("Quilmar0/PortDiscoveryAndConfiguration1/ChannelManagement");
    ASSERT_NE(cm0, nullptr);
    ASSERT_NE(cm1, nullptr);
    for (int i = 0; i < 16; ++i) ASSERT_NE(make(initialize_Channel, cm0), nullptr) << i;
    EXPECT_EQ(make(initialize_Channel, cm0), nullptr) << "a seventeenth channel";
    // Made after the first port reached its sixteen channels, so a limit counted across the
    // adapter would refuse it.
    toka_node *first = make(initialize_Channel, cm1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(group_of(first)->instance->number, 0) << "channels are counted per port";
    EXPECT_EQ(instances(cm0->tag, "Channel").size(), 16u);

    const std::string ch = "Quilmar0/PortDiscoveryAndConfiguration0/ChannelManagement/Channel15";
    toka_node *channel = node_at(ch);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(children(channel),
              (Names{"FunctionNumber", "Type", "vNICName", "LogicalLinkState", "MACAddress", "LPVID",
                     "OuterVLANID", "MinBandWidth", "MaxBandWidth", "ConfigureQoS"}));
    struct Case {
        const char *name;
        const char *value;
        // For text and lists the bounds are lengths: a MAC address such as 00:00:00:00:00:00 has
        // exactly 17 characters, and Enabled and Disabled have 7 and 8. For numbers they limit the
        // value.
        int32_t min, max;
    } cases[] = {
        {"FunctionNumber", "0", 0, 8},
        {"Type", "NIC", 3, 5},
        {"vNICName", "1", 1, 32},
        {"LogicalLinkState", "Disabled", 7, 8},
        {"MACAddress", "00:00:00:00:00:00", 17, 17},
        {"LPVID", "2", 0, 4094},
        {"OuterVLANID", "0", 0, 4094},
        {"MinBandWidth", "0", 0, 100},
        {"MaxBandWidth", "0", 0, 100},
    };
    for (const Case &c : cases) {
        const std::string path = ch + "/" + c.name;
        EXPECT_EQ(value(path), c.value) << path;
        const auto info = description_of(tag_at(path));
        ASSERT_TRUE(info.has_value()) << path;
        EXPECT_EQ(info->min, c.min) << path;
        EXPECT_EQ(info->max, c.max) << path;
    }
    const auto params = params_of(tag_at(ch + "/ConfigureQoS"));
    ASSERT_TRUE(params.has_value());
    const param_info &info = *params;
    ASSERT_EQ(info.count, 2);
    // The action's parameters are spelt MinBandwidth and MaxBandwidth, while the properties are
    // MinBandWidth and MaxBandWidth. The comparison is exact, so the two spellings must be kept
    // apart.
    EXPECT_STREQ(info.params[0].name, "MinBandwidth");
    EXPECT_STREQ(info.params[1].name, "MaxBandwidth");
    EXPECT_EQ(info.params[1].max, 100);
}

// Runs one action that makes a port and a TLV deep inside it, and checks that the caller gets just
// these two tags, although the port brings 25 subgroups of its own.
TEST_F(PortInstancesTest, AnActionReportsTheInstanceGroupsItMadeAndNothingBelowThem) {
    toka_node *maker = build(kPortMakerTemplate, get_node(0));
    ASSERT_NE(maker, nullptr);
    // The handler has no parameter for the adapter, so the global must be set before the action
    // runs.
    port_maker_adapter = quilmar_;
    // The buffer starts as zeros and has the full capacity that the call may fill.
    std::vector<uint32_t> new_tags(TOKA_NEW_TAGS_CAPACITY, 0);
    char params[6][256] = {};
    ASSERT_EQ(TOKA_do_action(maker->tag, static_cast<int32_t>(tag_at("PortMaker0/MakePort")), params,
                             new_tags.data()),
              0u);
    const uint32_t port = tag_at("Quilmar0/PortDiscoveryAndConfiguration0");
    const uint32_t tlv = tag_at(std::string("Quilmar0/PortDiscoveryAndConfiguration0/") + kTLV +
                                "AdministratorTLVSetting/ApplicationTLV0");
    ASSERT_NE(port, kNoTag);
    ASSERT_NE(tlv, kNoTag);
    // The tags come in the order in which the groups were made, the port before the TLV inside it.
    EXPECT_EQ(new_tags[0], port);
    EXPECT_EQ(new_tags[1], tlv);
    EXPECT_EQ(new_tags[2], 0u) << "the port's static subgroups are not reported";
}

// Offers constructors a parent of the wrong kind and expects null with nothing left allocated.
// Only one port exists and no channel, PG or TLV has been made, so their instance limits can't be
// the reason for a refusal.
TEST_F(PortInstancesTest, GroupsAreMadeOnlyWhereTheyBelong) {
    ASSERT_NE(port(), nullptr);
    const std::string p = "Quilmar0/PortDiscoveryAndConfiguration0/";
    struct Case {
        const char *what;
        Constructor make;
        // A display path, where the empty string stands for the root node.
        std::string parent;
    } cases[] = {
        {"port under ROOT", initialize_PortDiscoveryAndConfiguration, ""},
        {"port under a port", initialize_PortDiscoveryAndConfiguration, p},
        {"channel under the port", initialize_Channel, p},
        {"channel under the adapter's ChannelManagement", initialize_Channel, "Quilmar0/ChannelManagement"},
        {"peer PG under the administrator's setting", initialize_PeerPGSetting_PG,
         p + kPG + "AdministratorPGSetting"},
        {"administrator PG under the operational setting", initialize_AdministratorPGSetting_PG,
         p + kPG + "OperationalPGSettings"},
        {"PG under a TLV setting", initialize_AdministratorPGSetting_PG,
         p + kTLV + "AdministratorTLVSetting"},
        {"administrator TLV under the peer setting", initialize_AdministratorTLVSetting_ApplicationTLV,
         p + kTLV + "PeerTLVSetting"},
        {"operational TLV under the PG setting", initialize_OperationalTLVSettings_ApplicationTLV,
         p + kPG + "OperationalPGSettings"},
        {"virtual function under the adapter", initialize_NICLogicalHBA, "Quilmar0"},
        {"NIC function under a port", initialize_NICPhysicalHBA, p},
    };
    for (const Case &c : cases) {
        toka_node *parent = node_at(c.parent);
        ASSERT_NE(parent, nullptr) << c.what;
        // Taken anew for each case, so that a difference is reported against the constructor that
        // caused it.
        const int32_t before = toka_counter;
        EXPECT_EQ(make(c.make, parent), nullptr) << c.what;
        EXPECT_EQ(toka_counter, before) << c.what;
    }
}

// Lets each allocation of a port's construction fail in turn and checks after each attempt that
// the adapter has no extra child. One port is made beforehand, so the one that finally succeeds
// must be number 1.
TEST_F(PortInstancesTest, APortFailingAtAnyAllocationLeavesNothing) {
    ASSERT_NE(port(), nullptr);
    const size_t children_before = child_count(quilmar_);
    // The first function is the attempt, repeated until it succeeds; the second runs after a
    // failed attempt and names the allocation at fault.
    const auto run = fail_each_allocation(
        [&] { return port(); },
        [&](int32_t n) { ASSERT_EQ(child_count(quilmar_), children_before) << "allocation " << n; });
    ASSERT_NE(run.made, nullptr);
    EXPECT_EQ(group_of(run.made)->instance->number, 1) << "the number taken by the failed attempts is free";
    // Every node of the port takes several blocks; each of them was made to fail once.
    EXPECT_GT(run.failures, 183);
}

// Fills two adapters with all the instances their ports can hold and removes them again, twice. A
// port gets 24 priority groups, 45 TLVs and 16 channels, so the eight ports of a round carry 85
// instance groups each, 680 in all.
TEST_F(PortInstancesTest, FullPortSubtreesAreBuiltAndTornDownWithoutLeaks) {
    // Taken with the fixture's adapter already made, because that adapter stays through both
    // rounds.
    const int32_t baseline = toka_counter;
    // The second round uses the same paths as the first, so it also fails if numbers of the first
    // round were still taken.
    for (int round = 0; round < 2; ++round) {
        toka_node *second = make_adapter();
        ASSERT_NE(second, nullptr);
        for (toka_node *adapter : {quilmar_, second}) {
            for (int j = 0; j < 4; ++j) {
                toka_node *p = make(initialize_PortDiscoveryAndConfiguration, adapter);
                ASSERT_NE(p, nullptr);
                char name[35] = {};
                // The display name is asked for and not assumed, because the loop runs over both
                // adapters and the paths need the right one.
                display_name(adapter, name);
                const std::string base =
                    std::string(name) + "/PortDiscoveryAndConfiguration" + std::to_string(j) + "/";
                for (int i = 0; i < 8; ++i) {
                    ASSERT_NE(make(initialize_AdministratorPGSetting_PG,
                                   node_at(base + kPG + "AdministratorPGSetting")),
                              nullptr);
                    ASSERT_NE(make(initialize_OperationalPGSettings_PG,
                                   node_at(base + kPG + "OperationalPGSettings")),
                              nullptr);
                    ASSERT_NE(make(initialize_PeerPGSetting_PG, node_at(base + kPG + "PeerPGSetting")),
                              nullptr);
                }
                toka_node *admin = node_at(base + kTLV + "AdministratorTLVSetting");
                toka_node *add = node_at(base + kTLV + "AdministratorTLVSetting/AddApplicationTLV");
                action_param_block params = {};
                for (int i = 0; i < 15; ++i) {
                    // The creator and the action make these TLVs persistent, so the teardown has
                    // to release their persistence records too. The parameters are all empty
                    // strings.
                    ASSERT_NE(initialize_AdministratorTLVSetting_ApplicationTLV(admin, admin, add, &params),
                              nullptr);
                    ASSERT_NE(make(initialize_PeerTLVSetting_ApplicationTLV,
                                   node_at(base + kTLV + "PeerTLVSetting")),
                              nullptr);
                    ASSERT_NE(make(initialize_OperationalTLVSettings_ApplicationTLV,
                                   node_at(base + kTLV + "OperationalTLVSettings")),
                              nullptr);
                }
                for (int i = 0; i < 16; ++i)
                    ASSERT_NE(make(initialize_Channel, node_at(base + "ChannelManagement")), nullptr);
            }
        }
        // Torn down the way a rebuild does it: the adapter groups go, everything below with them.
        ASSERT_EQ(delete_node(node_at("Quilmar1")), 0u);
        // The fixture's adapter must survive, so its ports are deleted one by one, while the
        // second adapter went as a whole.
        for (int j = 0; j < 4; ++j)
            ASSERT_EQ(delete_node(node_at("Quilmar0/PortDiscoveryAndConfiguration" + std::to_string(j))), 0u);
        EXPECT_EQ(toka_counter, baseline) << "round " << round;
        EXPECT_EQ(instances(quilmar_->tag, "PortDiscoveryAndConfiguration"), Numbers{});
    }
}

}  // namespace

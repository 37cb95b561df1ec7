// The port group as clients see it through the tag API: its children and those of every static subgroup
// in order, its defaults and bounds, which properties are writable, the validation that runs before any
// handler, and the action descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "adapter/handlers.h"
#include "engine/node.h"
#include "engine/tree.h"
#include "port/handlers.h"
#include "schema/constructors_adapter.h"
#include "schema/constructors_port.h"
#include "support/fixture.h"
#include "support/tree_helpers.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;
// The path of the one port the fixture makes, on the first adapter. The helpers of the fixture put
// it in front of the relative paths in the tables.
constexpr const char *kPort = "Quilmar0/PortDiscoveryAndConfiguration0";

// Works on a single port made by its constructor alone. The helpers take paths relative to that
// port, where the empty string means the port itself, so the tables below can stay short.
class PortTreeTest : public toka::test::SubtreeTest {
  protected:
    // The base class gets the constructor that makes the group under test and the path where it is
    // to be found; below() then builds full paths from the latter.
    PortTreeTest() : SubtreeTest(initialize_PortDiscoveryAndConfiguration, kPort) {}

    // Paths of display names below the port, resolved through the tag API.
    uint32_t tag_at(const std::string &path) const { return toka::test::tag_at(below(path)); }
    // This name hides the free function of the same name, as the other helpers here do. The
    // qualified call is needed, since a plain one would find this member and call it again.
    uint32_t holder_of(const std::string &path) const { return toka::test::holder_of(below(path)); }
    // Leads to the node record itself, for what the tag API doesn't return, such as handlers,
    // refresh callbacks and the mixed order of children.
    toka_node *at(const std::string &path) const { return toka::test::node_at(below(path)); }

    // Every child in order, from the record's own child list: the tag API lists one kind at a time.
    Names children(const std::string &path) const { return toka::test::children(at(path)); }

    // A reference to the base's pointer and not a copy. It is bound when the fixture is
    // constructed, before the group is made, and so still shows the pointer that the set-up stores
    // later.
    toka_node *&port_ = group_;
};

// Checks the order twice. The record's child list gives the full sequence, in which groups stand
// between properties and actions; the tag API gives groups and actions as separate lists, each in
// the same relative order.
TEST_F(PortTreeTest, PortGroupHoldsItsChildrenInOrder) {
    EXPECT_EQ(group_of(port_)->instance->number, 0);
    EXPECT_EQ(group_of(port_)->persistency_priority, 0u);
    EXPECT_EQ(group_of(port_)->refresh, nullptr);
    // The order is part of what is tested: ChannelManagement and BaseT10G come in the middle of
    // the properties, while LLDP and DCBX follow the actions. Moving a row in the port's table
    // breaks this even if nothing is lost.
    EXPECT_EQ(children(""), (Names{"PortNumber",
                                   "PortName",
                                   "PortState",
                                   "PhysicalLinkStatus",
                                   "PHYType",
                                   "InterfaceType",
                                   "BeaconState",
                                   "TXThrottle",
                                   "ChannelManagement",
                                   "BaseT10G",
                                   "FCoEWWPN",
                                   "Mode",
                                   "ConfiguredSpeed",
                                   "DACCableLength",
                                   "ANSpeedsSupported",
                                   "ForceSpeedsSupported",
                                   "TxFlowControl",
                                   "RxFlowControl",
                                   "FCoELinkSpeed",
                                   "Beacon",
                                   "SetPortSpeed",
                                   "DumpTransceiverData",
                                   "ErasePortandDiscoveryConfiguration",
                                   "LLDP",
                                   "DCBX"}));
    const uint32_t port = tag_at("");
    // Kind 1 selects groups and kind 3 actions. Only direct children are listed, so the groups
    // inside LLDP and DCBX don't appear.
    EXPECT_EQ(child_names(port, 1), (Names{"ChannelManagement", "BaseT10G", "LLDP", "DCBX"}));
    EXPECT_EQ(child_names(port, 3),
              (Names{"Beacon", "SetPortSpeed", "DumpTransceiverData", "ErasePortandDiscoveryConfiguration"}));
}

// Compares names and order for the static subgroups. ChannelManagement is expected to be empty
// here, because channels are instances and a port made by its constructor alone has none; the same
// holds for the PG and ApplicationTLV groups.
TEST_F(PortTreeTest, EveryStaticSubgroupHoldsItsChildrenInOrder) {
    const Names kPFCPeer = {"Advertise", "Enabled", "Error", "PriorityBitMap", "Willing"};
    struct Case {
        const char *path;
        Names children;
    } cases[] = {
        {"ChannelManagement", {}},
        {"BaseT10G",
         {"10GBaseTDiagStatus",
          "Temperature",
          "PHYLinkDownReason",
          "PairASNR",
          "PairBSNR",
          "PairCSNR",
          "PairDSNR",
          "TimeSinceLinkHigh",
          "TimeSinceLinkLow",
          "AverageMSEPairA",
          "AverageMSEPairB",
          "AverageMSEPairC",
          "AverageMSEPairD",
          "LDPCFrameHigh",
          "LDPCFrameLow",
          "PHYCRC8High",
          "PHYCRC8Low",
          "MDIPLLEventCounter",
          "10GEMIEventCounter",
          "PHYFrameCounter",
          "SelfTestResult",
          "PairAResult",
          "PairBResult",
          "PairCResult",
          "PairDResult",
          "PairALengthEstimation",
          "PairBLengthEstimation",
          "PairCLengthEstimation",
          "PairDLengthEstimation",
          "NVPValue",
          "NVPUsed",
          "IsClearCountersSupported",
          "SelfTest",
          "RunTDR",
          "ClearCounters"}},
        {"LLDP", {"LocalConfiguration", "PeerConfiguration", "LLDPStatistics"}},
        {"LLDP/LocalConfiguration",
         {"TxState", "RxState", "PortDescriptionTLV", "SystemDescriptionTLV", "SystemNameTLV",
          "SystemCapabilitiesTLV", "ChassisId", "ChassisType", "PortId", "PortType", "PortDescription",
          "SystemName", "SystemDescription", "SystemCapabilities", "TTL"}},
        {"LLDP/PeerConfiguration",
         {"ChassisId", "ChassisType", "PortId", "PortType", "PortDescription", "SystemName",
          "SystemDescription", "SystemCapabilities", "TTL"}},
        {"LLDP/LLDPStatistics",
         {"TxPacketCount", "RxPacketCount", "UnrecognizedTLVs", "NumPacketsDropped",
          "OrganizationalTLVCount"}},
        {"DCBX", {"DCBXPortVars", "DCBXStatistics", "PFC", "PriorityGroups", "ApplicationTLVGroups", "QCN"}},
        {"DCBX/DCBXPortVars",
         {"OperatingVersion", "MaxVersion", "DCBXState", "DCBXMode", "SequenceNumber", "AckNumber",
          "PeerSequenceNumber", "PeerAckNumber", "PFCFeatureSequenceNumber", "PGFeatureSequenceNumber",
          "AppFeatureSequenceNumber"}},
        {"DCBX/DCBXStatistics",
         {"TxPacketCount", "RxPacketCount", "UnrecognizedTLVs", "NumPacketsDropped",
          "OrganizationalTLVCount"}},
        {"DCBX/PFC", {"AdministratorPFCSetting", "PeerPFCSetting", "OperationalPFCSettings"}},
        {"DCBX/PFC/AdministratorPFCSetting", {"Advertise", "Enabled", "PriorityBitMap", "Willing"}},
        {"DCBX/PFC/PeerPFCSetting", kPFCPeer},
        {"DCBX/PFC/OperationalPFCSettings", {"Error", "OperationalMode", "PriorityBitMap", "Synced"}},
        {"DCBX/PriorityGroups", {"AdministratorPGSetting", "PeerPGSetting", "OperationalPGSettings"}},
        {"DCBX/PriorityGroups/AdministratorPGSetting",
         {"PG15PriorityMemberShip", "Advertise", "Enabled", "Willing", "NumPGSupported"}},
        {"DCBX/PriorityGroups/PeerPGSetting",
         {"PG15PriorityMemberShip", "Advertise", "Enabled", "Error", "Willing", "NumPGSupported"}},
        {"DCBX/PriorityGroups/OperationalPGSettings",
         {"PG15PriorityMemberShip", "Error", "OperationalMode", "Synced", "NumPGSupported"}},
        {"DCBX/ApplicationTLVGroups",
         {"AdministratorTLVSetting", "PeerTLVSetting", "OperationalTLVSettings"}},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting",
         {"Advertise", "Enabled", "Willing", "AddApplicationTLV", "DeleteApplicationTLV"}},
        {"DCBX/ApplicationTLVGroups/PeerTLVSetting", {"Advertise", "Enabled", "Error", "Willing"}},
        {"DCBX/ApplicationTLVGroups/OperationalTLVSettings", {"Error", "OperationalMode", "Synced"}},
        {"DCBX/QCN", {"AdministratorQCNSetting", "PeerQCNSetting", "OperationalQCNSettings"}},
        {"DCBX/QCN/AdministratorQCNSetting", {"Advertise", "Enabled", "CNPVBitMap", "Willing"}},
        {"DCBX/QCN/PeerQCNSetting",
         {"Advertise", "Enabled", "Error", "CNPVBitMap", "Willing", "ReadyBitMap"}},
        {"DCBX/QCN/OperationalQCNSettings",
         {"Error", "OperationalMode", "CNPVBitMap", "Synced", "ReadyBitMap"}},
    };
    for (const Case &c : cases) {
        // The tag is asserted first, so an unknown path ends the test with its name before the
        // children of a missing node are asked for.
        ASSERT_NE(tag_at(c.path), kNoTag) << c.path;
        EXPECT_EQ(children(c.path), c.children) << c.path;
    }
}

// Counted through the tag API, kind by kind: a row lost or doubled in any table shows here.
TEST_F(PortTreeTest, PortInstanceHasItsFullNodeCount) {
    const auto count = count_below(tag_at(""));
    // The total is made of 4 groups directly in the port, 3 in LLDP, 6 in DCBX and 3 in each of
    // the four feature groups PFC, PriorityGroups, ApplicationTLVGroups and QCN: 4 + 3 + 6 + 12 =
    // 25. The port itself isn't counted.
    EXPECT_EQ(count.groups, 25);
    // With the 25 groups, the 9 actions and the port itself this makes 183 nodes, the number that
    // the allocation-failure test of the port uses as its lower bound.
    EXPECT_EQ(count.properties, 148);
    // Four actions belong to the port, three to BaseT10G and two to AdministratorTLVSetting.
    EXPECT_EQ(count.actions, 9);
}

// Lists the writable properties of each tested group, with an empty list where there must be none.
// Mode, ConfiguredSpeed and DACCableLength are missing from the port's row: they are read-only,
// and the SetPortSpeed action has parameters for speed, mode and cable length.
TEST_F(PortTreeTest, OnlyTheAdministratorsValuesAreWritable) {
    struct Case {
        const char *path;
        Names writable;
    } cases[] = {
        {"", {"PortState", "TXThrottle", "TxFlowControl", "RxFlowControl"}},
        {"BaseT10G", {"NVPValue"}},
        {"LLDP/LocalConfiguration",
         {"TxState", "RxState", "PortDescriptionTLV", "SystemDescriptionTLV", "SystemNameTLV",
          "SystemCapabilitiesTLV"}},
        {"LLDP/PeerConfiguration", {}},
        {"LLDP/LLDPStatistics", {}},
        {"DCBX/DCBXPortVars", {"DCBXState", "DCBXMode"}},
        {"DCBX/DCBXStatistics", {}},
        {"DCBX/PFC/AdministratorPFCSetting", {"Advertise", "Enabled", "PriorityBitMap", "Willing"}},
        {"DCBX/PFC/PeerPFCSetting", {}},
        {"DCBX/PFC/OperationalPFCSettings", {}},
        {"DCBX/PriorityGroups/AdministratorPGSetting",
         {"PG15PriorityMemberShip", "Advertise", "Enabled", "Willing"}},
        {"DCBX/PriorityGroups/PeerPGSetting", {}},
        {"DCBX/PriorityGroups/OperationalPGSettings", {}},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting", {"Advertise", "Enabled", "Willing"}},
        {"DCBX/ApplicationTLVGroups/PeerTLVSetting", {}},
        {"DCBX/ApplicationTLVGroups/OperationalTLVSettings", {}},
        // The congestion-notification priorities follow the RoCE priority, so even the administrator's
        // CNPVBitMap is read-only.
        {"DCBX/QCN/AdministratorQCNSetting", {"Advertise", "Enabled", "Willing"}},
        {"DCBX/QCN/PeerQCNSetting", {}},
        {"DCBX/QCN/OperationalQCNSettings", {}},
    };
    for (const Case &c : cases) {
        const uint32_t group = tag_at(c.path);
        ASSERT_NE(group, kNoTag) << c.path;
        // Kinds 6 and 7 are two different queries that must give the same names here. A property
        // that turns up in only one of them fails one of these two lines.
        EXPECT_EQ(child_names(group, 6), c.writable) << c.path;
        EXPECT_EQ(child_names(group, 7), c.writable) << c.path;
    }
}

// Reads the defaults from the stored values and the bounds from the property's description. The
// table doesn't cover all 148 properties but takes samples from the groups, with attention to
// those whose default isn't 0.
TEST_F(PortTreeTest, PropertiesStartAtTheirDefaultsWithTheirBounds) {
    struct Case {
        const char *path;
        const char *value;
        // The type decides how the bounds are read: 0 is text, 1 a number and 4 one item of a list
        // of valid values.
        uint8_t type;
        // Numbers are limited by value, text by length. TXThrottle is text with 1 to 2 characters,
        // so its bounds don't say that 2 is the largest setting. For a list such as
        // Enabled,Disabled the bounds 7 and 8 are the lengths of the items.
        int32_t min, max;
    } cases[] = {
        {"PortNumber", "0", 1, 0, 3},
        {"PortName", "0", 0, 1, 1},
        {"PortState", "Enabled", 4, 7, 8},
        {"PhysicalLinkStatus", "Unknown", 4, 2, 7},
        {"PHYType", "0x0", 1, 0, 255},
        {"InterfaceType", "Unknown", 0, 2, 26},
        {"BeaconState", "Disabled", 4, 7, 13},
        {"TXThrottle", "2", 0, 1, 2},
        {"FCoEWWPN", "0", 0, 0, 16},
        {"Mode", "Default", 4, 5, 15},
        // "0" is not an item of its own list; nothing validates a template value.
        {"ConfiguredSpeed", "0", 4, 3, 20},
        {"DACCableLength", "0", 0, 0, 10},
        {"ANSpeedsSupported", "0", 4, 3, 10},
        {"ForceSpeedsSupported", "0", 4, 3, 10},
        {"TxFlowControl", "N/A", 4, 7, 8},
        {"RxFlowControl", "N/A", 4, 7, 8},
        {"FCoELinkSpeed", "0 (Link Down)", 4, 3, 13},
        {"BaseT10G/10GBaseTDiagStatus", "0", 0, 0, 32},
        {"BaseT10G/Temperature", "0", 0, 0, 120},
        {"BaseT10G/PHYLinkDownReason", "0", 1, 0, 5},
        {"BaseT10G/PairDSNR", "0", 0, 0, 32},
        {"BaseT10G/PHYCRC8Low", "0", 0, 0, 32},
        {"BaseT10G/PHYFrameCounter", "0", 0, 0, 64},
        {"BaseT10G/SelfTestResult", "", 1, 0, 4},
        {"BaseT10G/PairCResult", "0", 1, 0, 3},
        {"BaseT10G/PairBLengthEstimation", "0", 1, 0, 100},
        {"BaseT10G/NVPValue", "72", 0, 0, 100},
        {"BaseT10G/NVPUsed", "72", 1, 0, 100},
        {"BaseT10G/IsClearCountersSupported", "False", 4, 4, 5},
        {"LLDP/LocalConfiguration/TxState", "Enabled", 4, 7, 8},
        {"LLDP/LocalConfiguration/RxState", "Enabled", 4, 7, 8},
        {"LLDP/LocalConfiguration/SystemCapabilitiesTLV", "Enabled", 4, 7, 8},
        {"LLDP/LocalConfiguration/ChassisId", "Unknown", 0, 0, 255},
        {"LLDP/LocalConfiguration/ChassisType", "Unknown", 4, 7, 17},
        {"LLDP/LocalConfiguration/PortType", "Unknown", 4, 7, 16},
        {"LLDP/LocalConfiguration/SystemCapabilities", "Unknown", 4, 4, 9},
        {"LLDP/LocalConfiguration/TTL", "0", 1, 0, 255},
        {"LLDP/PeerConfiguration/SystemName", "Unknown", 0, 0, 255},
        {"LLDP/PeerConfiguration/TTL", "0", 1, 0, 255},
        {"LLDP/LLDPStatistics/OrganizationalTLVCount", "0", 1, 0, 2147483647},
        {"DCBX/DCBXPortVars/OperatingVersion", "0", 1, 0, 3},
        {"DCBX/DCBXPortVars/DCBXState", "Enabled", 4, 7, 8},
        {"DCBX/DCBXPortVars/DCBXMode", "Auto-IEEE", 4, 3, 9},
        {"DCBX/DCBXPortVars/AppFeatureSequenceNumber", "0", 1, 0, 2147483647},
        {"DCBX/DCBXStatistics/UnrecognizedTLVs", "0", 1, 0, 2147483647},
        {"DCBX/PFC/AdministratorPFCSetting/Advertise", "Yes", 4, 2, 3},
        {"DCBX/PFC/AdministratorPFCSetting/Enabled", "No", 4, 2, 3},
        {"DCBX/PFC/AdministratorPFCSetting/PriorityBitMap", "0", 0, 1, 4},
        {"DCBX/PFC/AdministratorPFCSetting/Willing", "Yes", 4, 2, 3},
        {"DCBX/PFC/PeerPFCSetting/Enabled", "Yes", 4, 2, 3},
        {"DCBX/PFC/PeerPFCSetting/Error", "Yes", 4, 2, 3},
        {"DCBX/PFC/OperationalPFCSettings/OperationalMode", "True", 4, 4, 5},
        {"DCBX/PFC/OperationalPFCSettings/Synced", "Yes", 4, 2, 3},
        {"DCBX/PriorityGroups/AdministratorPGSetting/PG15PriorityMemberShip", "0", 0, 0, 7},
        {"DCBX/PriorityGroups/AdministratorPGSetting/Enabled", "Yes", 4, 2, 3},
        {"DCBX/PriorityGroups/AdministratorPGSetting/NumPGSupported", "2", 1, 2, 5},
        {"DCBX/PriorityGroups/PeerPGSetting/PG15PriorityMemberShip", "0", 0, 0, 7},
        {"DCBX/PriorityGroups/OperationalPGSettings/PG15PriorityMemberShip", "0", 0, 0, 7},
        {"DCBX/PriorityGroups/OperationalPGSettings/OperationalMode", "True", 4, 4, 5},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting/Enabled", "Yes", 4, 2, 3},
        {"DCBX/ApplicationTLVGroups/PeerTLVSetting/Willing", "Yes", 4, 2, 3},
        {"DCBX/ApplicationTLVGroups/OperationalTLVSettings/Synced", "Yes", 4, 2, 3},
        {"DCBX/QCN/AdministratorQCNSetting/Enabled", "No", 4, 2, 3},
        {"DCBX/QCN/AdministratorQCNSetting/CNPVBitMap", "0", 0, 1, 4},
        {"DCBX/QCN/PeerQCNSetting/Enabled", "Yes", 4, 2, 3},
        {"DCBX/QCN/PeerQCNSetting/ReadyBitMap", "0", 0, 1, 4},
        // "N/A" is not an item of "True,False"; a read-only value is never validated.
        {"DCBX/QCN/OperationalQCNSettings/OperationalMode", "N/A", 4, 4, 5},
        {"DCBX/QCN/OperationalQCNSettings/ReadyBitMap", "0", 0, 1, 4},
    };
    // The stored values: the live handlers ask the port's functions, which this bare port group has none of.
    for (const Case &c : cases) {
        const uint32_t prop = tag_at(c.path);
        ASSERT_NE(prop, kNoTag) << c.path;
        // The comparison is made between optionals, so a property without a stored value can't
        // pass for one whose default is the empty string, as SelfTestResult has.
        EXPECT_EQ(toka::test::stored_value(below(c.path)), std::optional<std::string>(c.value)) << c.path;
        const auto info = description_of(prop);
        ASSERT_TRUE(info.has_value()) << c.path;
        // Guards against a path that resolves to a group or an action, whose description would
        // make the following checks meaningless.
        EXPECT_EQ(info->kind, TOKA_KIND_PROPERTY) << c.path;
        EXPECT_EQ(info->value_type, c.type) << c.path;
        EXPECT_EQ(info->min, c.min) << c.path;
        EXPECT_EQ(info->max, c.max) << c.path;
        // The wording of descriptions is left open; the test only demands that there is one.
        EXPECT_GT(std::strlen(info->description), 0u) << c.path;
    }
}

// Read-only lists are never validated, so clients only learn them from the record; they must reach
// clients exactly as the system has always spelled them.
TEST_F(PortTreeTest, ValueListsAreKeptAsTheSystemSpellsThem) {
    struct Case {
        const char *path;
        // The whole list as one string, with commas between the items. An empty string means that
        // the property has no list, as for PHYType, a number, and NVPValue, a text.
        const char *valid;
    } cases[] = {
        {"LLDP/LocalConfiguration/ChassisType",
         "Chasis Component,Interface Alias,Port Component,MAC Address,Network Address,Interface Name,Locally Assigned,Unknown"},
        {"LLDP/PeerConfiguration/PortType",
         "Interface Alias,Port Component,MAC Address,Network Address,Interface Name,Agent Circuit Id,Locally Assigned,Unknown"},
        {"LLDP/PeerConfiguration/SystemCapabilities",
         "Other,Repeater,Bridge,WLAN,Router,Telephone,Docsis,Station,Unknown"},
        {"ConfiguredSpeed",
         "All Supported Speeds,10Mb,100Mb,1Gb,10Gb,10Gb/1Gb,10Gb/1Gb/100Mb,1Gb/100Mb,1Gb/100Mb/10Mb,100Mb/10Mb,40Gb"},
        {"BeaconState", "Enabled,Disabled,Not Supported"},
        {"FCoELinkSpeed", "0 (Link Down),less than 1Mb,less than 1Gb,1Gb,10Gb,20Gb,25Gb,40Gb,100Gb"},
        {"DCBX/DCBXPortVars/DCBXMode", "CEE,CIN,Auto-CEE,Auto-IEEE"},
        {"PHYType", ""},
        {"BaseT10G/NVPValue", ""},
    };
    for (const Case &c : cases) {
        const toka_node *n = at(c.path);
        ASSERT_NE(n, nullptr) << c.path;
        // Compares the complete string, so order, spaces and capitals count. A property without a
        // list must hold an empty string and not null, since EXPECT_STREQ treats the two as
        // different.
        EXPECT_STREQ(prop_of(n)->valid_values, c.valid) << c.path;
    }
}

// Compares the function pointers in the node records with the expected ones. Nothing is called, so
// the test needs no port functions behind the handlers. A row bound to the wrong handler would
// still have the right name and default, and only this test would tell.
TEST_F(PortTreeTest, StoredValuesAndHandlersAreBoundAsTheTablesSay) {
    struct Case {
        const char *path;
        // Neighbours in one group may differ, so the handler can't be derived from the group: in
        // BaseT10G, PHYLinkDownReason, PHYFrameCounter, NVPValue and SelfTestResult have four
        // different ones.
        prop_handler handler;
    } cases[] = {
        {"PortNumber", handle_internal_property},
        {"InterfaceType", handle_internal_property},
        {"ANSpeedsSupported", handle_internal_property},
        {"Mode", handle_get_link_speed_properties},
        {"DACCableLength", handle_get_link_speed_properties},
        {"TxFlowControl", handle_flow_control_properties},
        {"BeaconState", handle_BeaconState},
        {"BaseT10G/PHYLinkDownReason", handle_over_temperature},
        {"BaseT10G/PHYFrameCounter", handle_10GbaseT_properties},
        {"BaseT10G/SelfTestResult", handle_internal_property},
        {"BaseT10G/PairDLengthEstimation", handle_internal_property},
        {"BaseT10G/NVPValue", handle_10baseT_nvpvalue},
        {"BaseT10G/IsClearCountersSupported", handle_internal_property},
        {"LLDP/PeerConfiguration/TTL", handle_LLDP_properties},
        {"LLDP/LLDPStatistics/UnrecognizedTLVs", handle_lldp_stats_props},
        {"DCBX/DCBXPortVars/DCBXMode", handle_DCBXMode},
        {"DCBX/DCBXPortVars/MaxVersion", handle_dcbx_port_vars},
        // Nobody reports these two DCBX counters: they keep their stored "0".
        {"DCBX/DCBXStatistics/UnrecognizedTLVs", handle_internal_property},
        {"DCBX/DCBXStatistics/OrganizationalTLVCount", handle_internal_property},
        {"DCBX/DCBXStatistics/NumPacketsDropped", handle_dcbx_stats_props},
        {"DCBX/PFC/OperationalPFCSettings/Synced", handle_pfc_feature_vars},
        {"DCBX/PriorityGroups/PeerPGSetting/PG15PriorityMemberShip", handle_pg15_membership},
        {"DCBX/PriorityGroups/PeerPGSetting/NumPGSupported", handle_pg_feature_vars},
        {"DCBX/ApplicationTLVGroups/PeerTLVSetting/Error", handle_app_feature_vars},
        {"DCBX/QCN/OperationalQCNSettings/ReadyBitMap", handle_update_qcn_props},
    };
    for (const Case &c : cases) {
        const toka_node *n = at(c.path);
        ASSERT_NE(n, nullptr) << c.path;
        // Handlers are compared by address; a failure prints only pointers, so the path is added
        // to the message.
        EXPECT_EQ(prop_of(n)->handler, c.handler) << c.path;
    }
    // The groups whose instances are rebuilt from the firmware carry their refresh callbacks.
    struct Refresh {
        // These rows name groups, while those of the table above name properties; the callback
        // sits in another part of the node record.
        const char *path;
        // Null means that the group has no refresh callback. This is expected of BaseT10G, which
        // has no instances, but also of AdministratorPGSetting, although PG instances can be made
        // below it.
        group_refresh_fn refresh;
    } refreshes[] = {
        {"ChannelManagement", group_Quilmar_PortDiscoveryAndConfiguration_ChannelManagement},
        {"BaseT10G", nullptr},
        {"DCBX/PriorityGroups/AdministratorPGSetting", nullptr},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting", group_AdministratorTLVSetting},
        {"DCBX/ApplicationTLVGroups/PeerTLVSetting", group_PeerTLVSetting},
        {"DCBX/ApplicationTLVGroups/OperationalTLVSettings", group_OperationalTLVSettings},
    };
    for (const Refresh &r : refreshes) {
        const toka_node *n = at(r.path);
        ASSERT_NE(n, nullptr) << r.path;
        // Checks the three TLV settings one by one because each has a callback of its own; two of
        // them exchanged would go unnoticed if the test only asked for a non-null pointer.
        EXPECT_EQ(group_of(n)->refresh, r.refresh) << r.path;
    }
}

// ---- validation before the handler ------------------------------------------------------------------

TEST_F(PortTreeTest, PropertyWritesAreValidatedBeforeTheirHandler) {
    // Each row gives a path, the text to write and the expected outcome. Code 6 means that the
    // text isn't in the list, 8 that its length is out of bounds and 10 that the property is
    // read-only; kReachesHandler stands for a text that passes. List items match without regard to
    // case, so "disabled" and "auto-cee" pass. A default needn't be writable: TxFlowControl starts
    // as N/A, yet writing N/A gives 6. Read-only properties give 10 even for a good text, such as
    // BeaconState with Enabled.
    const WriteCase cases[] = {
        {"PortState", "disabled", kReachesHandler},
        {"PortState", "Off", 6},
        {"TXThrottle", "1", kReachesHandler},
        {"TXThrottle", "", 8},
        {"TXThrottle", "123", 8},
        {"TxFlowControl", "N/A", 6},
        {"RxFlowControl", "ENABLED", kReachesHandler},
        {"PortNumber", "1", 10},
        {"BeaconState", "Enabled", 10},
        {"ConfiguredSpeed", "1Gb", 10},
        {"BaseT10G/NVPValue", "65", kReachesHandler},
        {"BaseT10G/NVPValue", std::string(101, '7'), 8},
        {"BaseT10G/NVPUsed", "65", 10},
        {"LLDP/LocalConfiguration/SystemNameTLV", "Disabled", kReachesHandler},
        {"LLDP/LocalConfiguration/SystemNameTLV", "Yes", 6},
        {"LLDP/LocalConfiguration/ChassisId", "x", 10},
        {"DCBX/DCBXPortVars/DCBXMode", "auto-cee", kReachesHandler},
        {"DCBX/DCBXPortVars/DCBXMode", "IEEE", 6},
        {"DCBX/PFC/AdministratorPFCSetting/PriorityBitMap", "0xFF", kReachesHandler},
        {"DCBX/PFC/AdministratorPFCSetting/PriorityBitMap", "", 8},
        {"DCBX/PFC/AdministratorPFCSetting/PriorityBitMap", "0x1FF", 8},
        {"DCBX/PFC/AdministratorPFCSetting/Enabled", "yes", kReachesHandler},
        {"DCBX/PFC/AdministratorPFCSetting/Enabled", "True", 6},
        {"DCBX/PFC/PeerPFCSetting/Willing", "No", 10},
        {"DCBX/PriorityGroups/AdministratorPGSetting/PG15PriorityMemberShip", "", kReachesHandler},
        {"DCBX/PriorityGroups/AdministratorPGSetting/PG15PriorityMemberShip", "3", kReachesHandler},
        {"DCBX/PriorityGroups/AdministratorPGSetting/PG15PriorityMemberShip", "01234567", 8},
        {"DCBX/PriorityGroups/PeerPGSetting/PG15PriorityMemberShip", "3", 10},
        {"DCBX/PriorityGroups/OperationalPGSettings/PG15PriorityMemberShip", "3", 10},
        {"DCBX/PriorityGroups/AdministratorPGSetting/NumPGSupported", "3", 10},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting/Willing", "NO", kReachesHandler},
        {"DCBX/QCN/AdministratorQCNSetting/Advertise", "no", kReachesHandler},
        {"DCBX/QCN/AdministratorQCNSetting/CNPVBitMap", "0x08", 10},
        {"DCBX/QCN/OperationalQCNSettings/OperationalMode", "True", 10},
    };
    // The port's path is handed over once and the rows stay relative to it. Lengths are tested at
    // the edge: for the PFC bit map 0xFF has 4 characters and passes, 0x1FF has 5 and gives 8;
    // NVPValue allows 100 characters and gets 101. An empty PG15PriorityMemberShip passes because
    // its minimum is 0.
    expect_write_cases(below(""), cases);
}

// ---- actions ------------------------------------------------------------------------------------------

TEST_F(PortTreeTest, ActionsDescribeTheirParameters) {
    // Compares the parameter descriptions of all nine actions of the port with a table. Position
    // matters as much as content, since a caller passes parameters by position and not by name.
    struct Param {
        const char *name;
        // 1 for a parameter that must be given, 0 for one that may be left out. Optional ones can
        // stand before mandatory ones: Beacon has its two durations first and the mandatory
        // BeaconState last.
        uint8_t mandatory;
        // The same type numbers as for properties: 0 text, 1 number, 4 an item of the list in
        // valid.
        uint8_t type;
        // Empty when the parameter has no list; the record must then hold an empty string too,
        // because the comparison below tells it from null.
        const char *valid;
        // Read by type, as for properties. ProtocolID is a number up to 99999, while
        // PriorityBitMap is text of 1 to 4 characters, so 0x10 fits and 0x100 doesn't.
        int32_t min, max;
    };
    struct Case {
        const char *path;
        // Empty for actions without parameters, such as RunTDR. Those must still have a
        // description, with a count of 0.
        std::vector<Param> params;
    } cases[] = {
        {"Beacon",
         {{"BeaconDuration", 0, 1, "", 0, 255},
          {"StatusDuration", 0, 1, "", 0, 255},
          {"BeaconState", 1, 4, "Enabled,Disabled", 7, 8}}},
        {"SetPortSpeed",
         {{"Speed", 0, 4,
           "10Mb,100Mb,1Gb,10Gb,10Gb/1Gb,10Gb/1Gb/100Mb,1Gb/100Mb,1Gb/100Mb/10Mb,100Mb/10Mb,40Gb,40Gb/10Gb,40Gb/1Gb,40Gb/10Gb/1Gb,20Gb,20Gb/1Gb,20Gb/10Gb,20Gb/10Gb/1Gb",
           3, 15},
          {"Mode", 1, 4, "Force,Auto-Negotiate,Default", 5, 15},
          {"DACCableLength", 0, 1, "", 0, 10}}},
        {"DumpTransceiverData", {{"WireAddress", 1, 4, "A0,A2", 2, 2}}},
        {"ErasePortandDiscoveryConfiguration", {}},
        {"BaseT10G/SelfTest",
         {{"TestType", 1, 4, "Noise,NonLinear,CrossTalk", 0, 10},
          {"SourceCable", 1, 4, "PairA,PairB,PairC,PairD", 0, 6},
          {"TargetCable", 0, 4, "PairA,PairB,PairC,PairD", 0, 6}}},
        {"BaseT10G/RunTDR", {}},
        {"BaseT10G/ClearCounters", {}},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting/AddApplicationTLV",
         {{"ProtocolSelector", 1, 1, "", 0, 1},
          {"ProtocolID", 1, 1, "", 0, 99999},
          {"PriorityBitMap", 1, 0, "", 1, 4},
          {"OUI", 0, 0, "", 1, 8}}},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting/DeleteApplicationTLV",
         {{"InstanceNumber", 1, 1, "", 0, 14}}},
    };
    for (const Case &c : cases) {
        const uint32_t tag = tag_at(c.path);
        ASSERT_NE(tag, kNoTag) << c.path;
        const auto info = params_of(tag);
        ASSERT_TRUE(info.has_value()) << c.path;
        // An assertion and not an expectation, because the loop below uses the table's size to
        // index the described parameters. The cast matches the signed count to the vector's
        // unsigned size.
        ASSERT_EQ(info->count, static_cast<int32_t>(c.params.size())) << c.path;
        for (size_t i = 0; i < c.params.size(); ++i) {
            // Both sides are taken at the same index, so two parameters in exchanged places fail
            // by name even if the set of names is right.
            const action_param &got = info->params[i];
            const Param &want = c.params[i];
            EXPECT_STREQ(got.name, want.name) << c.path;
            EXPECT_EQ(got.mandatory, want.mandatory) << c.path << " " << want.name;
            EXPECT_EQ(got.value_type, want.type) << c.path << " " << want.name;
            EXPECT_STREQ(got.valid_values, want.valid) << c.path << " " << want.name;
            EXPECT_EQ(got.min, want.min) << c.path << " " << want.name;
            EXPECT_EQ(got.max, want.max) << c.path << " " << want.name;
            // Requires some text for each parameter without fixing its wording, as for the
            // properties.
            EXPECT_GT(std::strlen(got.description), 0u) << c.path << " " << want.name;
        }
    }
}

// Sends parameters to the actions and checks the code and the message given when one is refused. A
// refusal names the parameter first, so a client with several parameters knows which one to
// correct.
TEST_F(PortTreeTest, ActionParametersAreValidatedBeforeTheirHandler) {
    // Marks a parameter as not given, which differs from an empty text. An optional one may be
    // absent and the handler is still reached; for a mandatory one, such as BeaconState, the
    // result is code 9.
    const char *absent = "\xFF";
    // Each row holds the action, its parameters by position, the expected code and the expected
    // message, with null where the handler is reached. Code 6 is an item outside the list, 7 a
    // number out of range, 8 a wrong length and 9 a missing parameter. A mandatory parameter set
    // to "default" passes for Mode, so lists match without regard to case here too.
    const ActionCase cases[] = {
        {"Beacon", {absent, absent, "Disabled"}, kReachesHandler, nullptr},
        {"Beacon",
         {"256", "1", "Enabled"},
         7,
         "BeaconDuration: Value out of range. Valid range is from 0 to 255."},
        {"Beacon", {"5", "5", absent}, 9, "BeaconState: Parameter missing."},
        {"SetPortSpeed", {absent, "default", absent}, kReachesHandler, nullptr},
        {"SetPortSpeed", {"20Gb/10Gb/1Gb", "Auto-Negotiate", absent}, kReachesHandler, nullptr},
        {"SetPortSpeed", {"25Gb", "Force", absent}, 6, "Speed: Invalid value."},
        {"SetPortSpeed",
         {"10Gb", "Force", "11"},
         7,
         "DACCableLength: Value out of range. Valid range is from 0 to 10."},
        {"DumpTransceiverData", {"a2"}, kReachesHandler, nullptr},
        {"DumpTransceiverData", {"A1"}, 6, "WireAddress: Invalid value."},
        {"BaseT10G/SelfTest", {"CrossTalk", "PairA", "PairD"}, kReachesHandler, nullptr},
        {"BaseT10G/SelfTest", {"Noise", absent, absent}, 9, "SourceCable: Parameter missing."},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting/AddApplicationTLV",
         {"1", "3260", "0x10", absent},
         kReachesHandler,
         nullptr},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting/AddApplicationTLV",
         {"2", "3260", "0x10", absent},
         7,
         "ProtocolSelector: Value out of range. Valid range is from 0 to 1."},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting/AddApplicationTLV",
         {"0", "100000", "0x10", absent},
         7,
         "ProtocolID: Value out of range. Valid range is from 0 to 99999."},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting/AddApplicationTLV",
         {"0", "0x8906", "0x100", absent},
         8,
         "PriorityBitMap: Number of characters should be from 1 to 4."},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting/AddApplicationTLV",
         {"0", "0x8906", "0x10", "0x001b21ff"},
         8,
         "OUI: Number of characters should be from 1 to 8."},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting/DeleteApplicationTLV",
         {"14"},
         kReachesHandler,
         nullptr},
        {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting/DeleteApplicationTLV",
         {"15"},
         7,
         "InstanceNumber: Value out of range. Valid range is from 0 to 14."},
    };
    // The range cases lie just outside the bounds: 256 for a duration up to 255, 11 for a cable
    // length up to 10, 15 for an instance number up to 14. The number 0x8906 is hexadecimal for
    // 35078 and within ProtocolID's range, so the rows that use it are refused only for the bit
    // map or the OUI.
    expect_action_cases(below(""), cases);
}

}  // namespace

// The iSCSI subtree as clients see it through the tag API: every group's children in order, the values
// a fresh instance starts from, what the description and parameter queries report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "schema/constructors_iscsi.h"
#include "support/fixture.h"
#include "support/tree_helpers.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;

// Each test gets its own fixture object and its own SetUp, so each one starts from a newly built
// subtree. The tests then look nodes up by path, and those paths rely on the instance numbers
// SetUp produces, such as Target0 and Session0. Adding a second instance of a group in SetUp
// changes the child lists the tests expect.
class IscsiTreeTest : public toka::test::LibraryTest {
  protected:
    // The order here follows the tree from the top down: library, adapter, function, then the
    // groups under the function. Each later step looks its parent up by path, so the parent has to
    // exist by then. A fatal assertion in SetUp makes googletest skip the test body, so no test
    // runs against a half-built tree.
    void SetUp() override {
        LibraryTest::SetUp();
        ASSERT_NE(make_adapter(), nullptr);
        // The function is attached below the adapter node, found as "Quilmar0". Every path built
        // by below_function starts with these two levels, so the name here and the prefix there
        // have to change together.
        ASSERT_NE(make(initialize_iSCSIPhysicalHBA, node_at("Quilmar0")), nullptr);
        // One instance of every group below the function, the way the handlers and start-up make them.
        struct Step {
            Constructor constructor;
            // Path of the parent relative to the function, where the empty string means the
            // function itself. It is resolved only when its step runs, which lets a step name a
            // parent made by an earlier one.
            const char *parent;
        } steps[] = {
            {initialize_LogicalHBA, ""},
            {initialize_RouteTableEntry, "Network/TCPIPConfiguration/RouteTable"},
            {initialize_ARPTableEntry, "Network/TCPIPConfiguration/ARPTable"},
            {initialize_iSNSServer, "iSNS"},
            {initialize_Target, "LogicalHBA0"},
            {initialize_TargetPortal, "LogicalHBA0/Target0"},
            {initialize_Session, "LogicalHBA0/Target0"},
            {initialize_Connection, "LogicalHBA0/Target0/Session0"},
            {initialize_LUN, "LogicalHBA0/Target0"},
            {initialize_SendTargetPortal, "LogicalHBA0/Discovery"},
        };
        // Row order matters twice. Parents come before children: Target0 before Session0, and
        // Session0 before Connection0. It also sets sibling order, because the expected list for
        // Target0 ends with TargetPortal0, Session0, LUN0, the same order as their rows. Swapping
        // the portal and session rows would still build a tree but fail the child-order test.
        for (const Step &s : steps) {
            ASSERT_NE(make(s.constructor, function(s.parent)), nullptr) << s.parent;
        }
    }

    // Turns a path relative to the function into a full path from the adapter. The empty path is
    // handled apart so that no trailing slash is left: "" gives "Quilmar0/iSCSIPhysicalHBA0",
    // while "VPD" gives "Quilmar0/iSCSIPhysicalHBA0/VPD".
    static std::string below_function(const std::string &path) {
        return path.empty() ? "Quilmar0/iSCSIPhysicalHBA0" : "Quilmar0/iSCSIPhysicalHBA0/" + path;
    }
    // Combines below_function with a node lookup. It finds any node below the function, not just
    // the function itself, and function("") gives the function node.
    static toka_node *function(const std::string &path) { return node_at(below_function(path)); }
};

// Shared by the login options of the initiator, the target and the send-target portal, which must
// all match it. SessionLoginOptions is written out separately because it has no HeaderParam or
// DataParam, so a change here does not reach it.
const Names kLoginOptions = {"InitialR2T",  "ImmediateData", "HeaderDigest",  "DataDigest",
                             "HeaderParam", "DataParam",     "Authentication"};
// Holds six properties followed by two actions. The Authentication group of a session carries only
// the first five names, without CHAPParam and the two actions, and therefore has its own list in
// the table.
const Names kChap = {"AuthenticationMethod", "InitiatorCHAPName", "InitiatorSecret", "TargetCHAPName",
                     "TargetSecret",         "CHAPParam",         "ConfigureCHAP",   "DeleteCHAP"};

// Compares the full child list of each group, so a child that is missing, extra, renamed or moved
// fails the row. Properties, actions and subgroups share one list: Target0 has 13 children, made
// of 4 properties, 5 actions and 4 groups. A new child in the schema needs its name added here at
// the position where it is attached.
TEST_F(IscsiTreeTest, EveryGroupHoldsItsChildrenInOrder) {
    struct Case {
        const char *path;
        // Names in the order they are attached. Children built together with the group come first
        // and instances made later by SetUp come last, as RouteTableEntry0 does after the three
        // route table actions.
        Names children;
    } cases[] = {
        {"",
         {"iSCSIBIOSEnable", "PortNumber", "iSCSIVersionMin", "iSCSIVersionMax", "MaxCDBLength", "LDTO",
          "DefaultETO", "Driver", "Network", "VPD", "PCI", "iSNS", "EraseConfiguration", "LogicalHBA0"}},
        {"Driver", {"DriverName", "DriverVersion"}},
        {"Network", {"TCPIPConfiguration", "NICConfiguration"}},
        {"Network/TCPIPConfiguration",
         {"RouteTable", "ARPTable", "VLANId", "Priority", "VLANEnabled", "InitiatorIPAddress",
          "InitiatorSubnetMask", "DefaultGateway", "DHCPEnabled", "DeleteDefaultGateway", "DHCPEnable",
          "DHCPDisable", "ConfigureIPAddress", "ConfigureVLAN", "VLANDisable", "Ping", "IPv6Configuration"}},
        {"Network/TCPIPConfiguration/RouteTable",
         {"AddRouteTableEntry", "DeleteRouteTableEntry", "RefreshRouteTableEntry", "RouteTableEntry0"}},
        {"Network/TCPIPConfiguration/RouteTable/RouteTableEntry0", {"Destination", "SubnetMask", "Gateway"}},
        {"Network/TCPIPConfiguration/ARPTable",
         {"AddARPTableEntry", "DeleteARPTableEntry", "RefreshARPTableEntry", "ARPTableEntry0"}},
        {"Network/TCPIPConfiguration/ARPTable/ARPTableEntry0", {"IPAddress", "MACAddress"}},
        {"Network/TCPIPConfiguration/IPv6Configuration",
         {"IPv6State", "InitiatorLinkLocalAddress", "InitiatorRoutableAddress1", "InitiatorRoutableAddress2",
          "DefaultIPv6Gateway", "DeleteDefaultIPv6Gateway", "AutoAssignEnable", "AutoAssignDisable",
          "ConfigureIPv6Address"}},
        {"Network/NICConfiguration",
         {"vNIC", "PortSpeed", "PortMaxSpeed", "MaxMTUSize", "LogicalLinkStatus", "ActivePort", "MACAddress",
          "PermanentMACAddress", "FactoryDefaultMACAddress", "RefreshNICConfig"}},
        {"Network/NICConfiguration/vNIC",
         {"vNICEnabled", "vNICName", "OuterVLANID", "MinBandwidth", "MaxBandwidth"}},
        {"VPD",
         {"VPDData0", "VPDData1", "VPDData2", "VPDData3", "VPDData4", "VPDData5", "VPDData6", "VPDData7",
          "VPDData8"}},
        {"PCI",
         {"VendorID", "DeviceID", "SubsysDeviceID", "SubsysVendorID", "BusNumber", "DeviceNumber",
          "FunctionNumber", "DumpiSCSIPCIConfigRegion"}},
        {"iSNS",
         {"iSNSEnabled", "DiscoveryiSNSThruDHCP", "ConfigureiSNSServer", "DeleteiSNSServer", "iSNSServer0"}},
        {"iSNS/iSNSServer0", {"IPAddress", "PortNumber"}},
        {"LogicalHBA0",
         {"Enabled", "IfName", "InitiatoriSCSIName", "InitiatorDefaultLoginOptions", "InitiatorLoginOptions",
          "iSCSIQoS", "iSCSIStatistics", "Discovery", "AddTarget", "DeleteTarget", "Target0"}},
        {"LogicalHBA0/InitiatoriSCSIName", {"InitiatoriSCSIName", "InitiatorAlias"}},
        {"LogicalHBA0/InitiatorDefaultLoginOptions",
         {"InitialR2T", "ImmediateData", "MaxConnections", "MaxOutstandingR2T", "FirstBurstLength",
          "MaxBurstLength", "DefaultTime2Wait", "DefaultTime2Retain", "ErrorRecoveryLevel", "DataPDUInOrder",
          "DataSequenceInOrder", "HeaderDigest", "DataDigest", "MaxRecvDataSegmentLength"}},
        {"LogicalHBA0/InitiatorLoginOptions", kLoginOptions},
        {"LogicalHBA0/InitiatorLoginOptions/Authentication", kChap},
        {"LogicalHBA0/iSCSIQoS",
         {"MinBitsPerSecond", "MaxBitsPerSecond", "MaxBytesPerSecond", "MaxIosPerSecond"}},
        {"LogicalHBA0/iSCSIStatistics",
         {"NodeRoles",
          "PortalCount",
          "NodeCount",
          "SessionCount",
          "SessionFailureCount",
          "LastSessionFailureType",
          "LastSessionRmtNodeName",
          "SessionDigestErrors",
          "SessionConnectionTimeout",
          "SessionFormatErrors",
          "LoginFailures",
          "LastFailureTime",
          "LastFailureType",
          "LastTgtFailureName",
          "LastTgtFailureAddr",
          "LoginAcceptRsps",
          "LoginOtherFailRsps",
          "LoginRedirectRsps",
          "LoginAuthFailRsps",
          "LoginAuthFails",
          "LoginNegoFails",
          "LogoutNormals",
          "LogoutOthers",
          "PortRowStatus",
          "PortalRole",
          "PortalProtocol",
          "PortalTag"}},
        {"LogicalHBA0/Discovery",
         {"AddSendTargetPortal", "DeleteSendTargetPortal", "RefreshAvailableTargets", "SendTargetPortal0"}},
        {"LogicalHBA0/Discovery/SendTargetPortal0",
         {"SendTargetPortalLoginOptions", "IPAddress", "PortNumber", "PortMacAddress", "DiscoverTargets"}},
        {"LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions", kLoginOptions},
        {"LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/Authentication", kChap},
        {"LogicalHBA0/Target0",
         {"TargetLoginOptions", "TargetISCSIName", "TargetAlias", "ETO", "TargetType", "Login",
          "DeleteTargetPortal", "AddTargetPortal", "Logout", "ReScanLUNS", "TargetPortal0", "Session0",
          "LUN0"}},
        {"LogicalHBA0/Target0/TargetLoginOptions", kLoginOptions},
        {"LogicalHBA0/Target0/TargetLoginOptions/Authentication", kChap},
        {"LogicalHBA0/Target0/TargetPortal0", {"TargetIPAddress", "TargetPortNumber", "PortalGroupTag"}},
        {"LogicalHBA0/Target0/Session0",
         {"SessionLoginOptions", "SessionNegotiatedLoginOptions", "iSCSISessionStatistics", "SessionTSIH",
          "ISIDQualifier", "ISID", "SessionInitiatorName", "SessionStatus", "iSCSIBoot", "Persistent",
          "Connection0"}},
        {"LogicalHBA0/Target0/Session0/SessionLoginOptions",
         {"InitialR2T", "ImmediateData", "HeaderDigest", "DataDigest", "Authentication"}},
        {"LogicalHBA0/Target0/Session0/SessionLoginOptions/Authentication",
         {"AuthenticationMethod", "InitiatorCHAPName", "InitiatorSecret", "TargetCHAPName", "TargetSecret"}},
        {"LogicalHBA0/Target0/Session0/SessionNegotiatedLoginOptions",
         {"InitialR2T", "ImmediateData", "MaxConnections", "MaxOutstandingR2T", "FirstBurstLength",
          "MaxBurstLength", "DefaultTime2Wait", "DefaultTime2Retain", "ErrorRecoveryLevel", "DataPDUInOrder",
          "DataSequenceInOrder"}},
        {"LogicalHBA0/Target0/Session0/iSCSISessionStatistics",
         {"SessionDirection", "CmdPdus", "RspPdus", "TxDataOctetsHigh", "RxDataOctetsHigh", "DigestErrors",
          "CxnTimeoutErrors", "SessionTargetAlias"}},
        {"LogicalHBA0/Target0/Session0/Connection0",
         {"ConnectionNegotiatedLoginOptions", "iSCSIConnectionID", "Status", "SourcePortNumber",
          "DestinationPortNumber", "SourceIPAddress", "DestinationIPAddress", "RedirectedDestinationPort",
          "RedirectedDestinationIPAddress"}},
        {"LogicalHBA0/Target0/Session0/Connection0/ConnectionNegotiatedLoginOptions",
         {"AuthenticationMethod", "HeaderDigest", "DataDigest", "MaxSendDataSegmentLength", "TCPMSS"}},
        {"LogicalHBA0/Target0/LUN0",
         {"LUNNumber", "LUNSize", "BlockSize", "DeviceVendorName", "DeviceModelNumber", "LUNName",
          "LUNSerialNumber", "LUNType", "StdInquiry", "SCSIWrite"}},
    };
    // A non-fatal check, so one run reports every group that differs instead of stopping at the
    // first. The path is added to the message because the lists alone do not say which group they
    // belong to.
    for (const Case &c : cases) EXPECT_EQ(children(function(c.path)), c.children) << c.path;

    // The tag API's filters see the same lists, one kind at a time.
    toka_node *target = function("LogicalHBA0/Target0");
    // Filter 1 keeps the groups and leaves out properties and actions. Of the 13 children of
    // Target0 four remain, still in their relative order, so TargetLoginOptions stays ahead of the
    // instances even though nine other children stood between them.
    EXPECT_EQ(child_names(target->tag, 1),
              (Names{"TargetLoginOptions", "TargetPortal0", "Session0", "LUN0"}));
    EXPECT_EQ(child_names(target->tag, 6), (Names{"ETO"})) << "the writable properties";
    EXPECT_EQ(child_names(function("LogicalHBA0/Target0/Session0")->tag, 6), (Names{"iSCSIBoot"}));
    // InitialR2T is a property too, yet it is absent here because filter 6 returns only the
    // writable ones. Authentication is absent because it is a group. Making InitialR2T writable,
    // or any of these five read-only, changes this result.
    EXPECT_EQ(child_names(function("LogicalHBA0/InitiatorLoginOptions")->tag, 6),
              (Names{"ImmediateData", "HeaderDigest", "DataDigest", "HeaderParam", "DataParam"}));
    EXPECT_EQ(child_names(function("")->tag, 6), (Names{"iSCSIBIOSEnable"}));
    // The adapter's own children come first; the function follows them.
    const Names adapter = children(node_at("Quilmar0"));
    // Has to be fatal, since calling back() on an empty list is undefined. Only the last name is
    // checked afterwards, so the adapter may gain children of its own without breaking this test,
    // as long as they are attached before the function.
    ASSERT_FALSE(adapter.empty());
    EXPECT_EQ(adapter.back(), "iSCSIPhysicalHBA0");
}

// Values a fresh instance holds before any handler or filler has stored one. Properties served by the
// stored-value handler are read through the tag API; the others show what their handler starts from.
TEST_F(IscsiTreeTest, FreshInstancesHoldTheirTemplateDefaults) {
    struct Case {
        // The whole path is the key because one property name can have different defaults in
        // different groups. PortNumber, for example, starts as 0 on the function, 3205 under
        // iSNSServer0 and 3260 under SendTargetPortal0.
        const char *path;
        // Values are compared as text, even for numeric properties, so formatting counts: "0 (Link
        // Down)" and "0" are different values. An empty string is a real expectation too, meaning
        // the property exists and holds no text.
        const char *value;
    } cases[] = {
        {"PortNumber", "0"},
        {"iSCSIVersionMin", "1"},
        {"MaxCDBLength", "16"},
        {"LDTO", "20"},
        {"DefaultETO", "30"},
        {"iSCSIBIOSEnable", "Yes"},
        {"Driver/DriverName", "QM2ISCSI"},
        {"Driver/DriverVersion", "2"},
        {"VPD/VPDData0", ""},
        {"VPD/VPDData8", ""},
        {"PCI/DeviceNumber", "0"},
        {"iSNS/iSNSEnabled", "No"},
        {"iSNS/iSNSServer0/IPAddress", "0.0.0.0"},
        {"iSNS/iSNSServer0/PortNumber", "3205"},
        {"Network/TCPIPConfiguration/VLANId", "0"},
        {"Network/TCPIPConfiguration/VLANEnabled", "False"},
        {"Network/TCPIPConfiguration/InitiatorIPAddress", "0.0.0.0"},
        {"Network/TCPIPConfiguration/DefaultGateway", "0.0.0.0"},
        {"Network/TCPIPConfiguration/DHCPEnabled", "False"},
        {"Network/TCPIPConfiguration/RouteTable/RouteTableEntry0/SubnetMask", "255.255.255.0"},
        {"Network/TCPIPConfiguration/RouteTable/RouteTableEntry0/Gateway", "0.0.0.0"},
        {"Network/TCPIPConfiguration/ARPTable/ARPTableEntry0/MACAddress", "00:00:00:00:00:00"},
        {"Network/TCPIPConfiguration/IPv6Configuration/IPv6State", "N/A"},
        {"Network/TCPIPConfiguration/IPv6Configuration/DefaultIPv6Gateway", "fe80::0"},
        {"Network/NICConfiguration/PortSpeed", "0 (Link Down)"},
        {"Network/NICConfiguration/MaxMTUSize", "8342"},
        {"Network/NICConfiguration/ActivePort", "Port 0"},
        {"Network/NICConfiguration/FactoryDefaultMACAddress", "00:00:00:00:00:00"},
        {"Network/NICConfiguration/vNIC/vNICName", "1"},
        {"Network/NICConfiguration/vNIC/MaxBandwidth", "0"},
        {"LogicalHBA0/Enabled", "False"},
        {"LogicalHBA0/IfName", "vmhba"},
        {"LogicalHBA0/InitiatoriSCSIName/InitiatoriSCSIName", "iqn.xr"},
        {"LogicalHBA0/InitiatoriSCSIName/InitiatorAlias", "xr"},
        {"LogicalHBA0/InitiatorDefaultLoginOptions/MaxBurstLength", "262144"},
        {"LogicalHBA0/InitiatorDefaultLoginOptions/MaxRecvDataSegmentLength", "65536"},
        {"LogicalHBA0/InitiatorDefaultLoginOptions/FirstBurstLength", "8192"},
        {"LogicalHBA0/InitiatorDefaultLoginOptions/DefaultTime2Retain", "20"},
        {"LogicalHBA0/InitiatorDefaultLoginOptions/HeaderDigest", "None"},
        {"LogicalHBA0/InitiatorLoginOptions/ImmediateData", "Yes"},
        {"LogicalHBA0/InitiatorLoginOptions/HeaderParam", "Prohibited"},
        {"LogicalHBA0/InitiatorLoginOptions/Authentication/AuthenticationMethod", "None"},
        {"LogicalHBA0/InitiatorLoginOptions/Authentication/InitiatorCHAPName", ""},
        {"LogicalHBA0/InitiatorLoginOptions/Authentication/CHAPParam", "Prohibited"},
        {"LogicalHBA0/iSCSIQoS/MaxBytesPerSecond", "0"},
        {"LogicalHBA0/iSCSIStatistics/NodeRoles", "1"},
        {"LogicalHBA0/iSCSIStatistics/LastSessionRmtNodeName", "iqn.xr"},
        {"LogicalHBA0/iSCSIStatistics/LoginAcceptRsps", "4"},
        {"LogicalHBA0/iSCSIStatistics/PortRowStatus", "2"},
        {"LogicalHBA0/Target0/TargetISCSIName", "6"},
        {"LogicalHBA0/Target0/TargetAlias", ""},
        {"LogicalHBA0/Target0/ETO", "30"},
        {"LogicalHBA0/Target0/TargetType", "Static"},
        {"LogicalHBA0/Target0/TargetLoginOptions/DataDigest", "None"},
        {"LogicalHBA0/Target0/TargetLoginOptions/Authentication/TargetCHAPName", ""},
        {"LogicalHBA0/Target0/TargetPortal0/TargetIPAddress", "0.0.0.0"},
        {"LogicalHBA0/Target0/TargetPortal0/TargetPortNumber", "1036"},
        {"LogicalHBA0/Target0/TargetPortal0/PortalGroupTag", "0"},
        {"LogicalHBA0/Target0/Session0/SessionTSIH", "0"},
        {"LogicalHBA0/Target0/Session0/ISID", "0"},
        {"LogicalHBA0/Target0/Session0/SessionInitiatorName", "iqn.xr"},
        {"LogicalHBA0/Target0/Session0/SessionStatus", "Unknown"},
        {"LogicalHBA0/Target0/Session0/iSCSIBoot", "False"},
        {"LogicalHBA0/Target0/Session0/Persistent", "False"},
        {"LogicalHBA0/Target0/Session0/SessionLoginOptions/InitialR2T", "Yes"},
        {"LogicalHBA0/Target0/Session0/SessionLoginOptions/Authentication/AuthenticationMethod", "None"},
        {"LogicalHBA0/Target0/Session0/SessionNegotiatedLoginOptions/FirstBurstLength", "8192"},
        {"LogicalHBA0/Target0/Session0/SessionNegotiatedLoginOptions/MaxOutstandingR2T", "1"},
        {"LogicalHBA0/Target0/Session0/iSCSISessionStatistics/SessionDirection", "1"},
        {"LogicalHBA0/Target0/Session0/iSCSISessionStatistics/SessionTargetAlias", ""},
        {"LogicalHBA0/Target0/Session0/Connection0/Status", "Connection Status Unknown"},
        {"LogicalHBA0/Target0/Session0/Connection0/iSCSIConnectionID", "1"},
        {"LogicalHBA0/Target0/Session0/Connection0/SourcePortNumber", "1024"},
        {"LogicalHBA0/Target0/Session0/Connection0/RedirectedDestinationPort", "0"},
        {"LogicalHBA0/Target0/Session0/Connection0/ConnectionNegotiatedLoginOptions/MaxSendDataSegmentLength",
         "16384"},
        {"LogicalHBA0/Target0/Session0/Connection0/ConnectionNegotiatedLoginOptions/TCPMSS", "1460"},
        {"LogicalHBA0/Target0/LUN0/LUNNumber", "0"},
        {"LogicalHBA0/Target0/LUN0/LUNName", "0"},
        {"LogicalHBA0/Target0/LUN0/LUNType", "0"},
        {"LogicalHBA0/Discovery/SendTargetPortal0/IPAddress", "0.0.0.0"},
        {"LogicalHBA0/Discovery/SendTargetPortal0/PortNumber", "3260"},
        {"LogicalHBA0/Discovery/SendTargetPortal0/PortMacAddress", "00:00:00:00:00:00"},
        {"LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/InitialR2T", "Yes"},
    };
    for (const Case &c : cases) {
        const std::string path = below_function(c.path);
        toka_node *property = node_at(path);
        // Fatal because the next lines dereference the node. A mistyped path ends the test here
        // with the path in the message instead of crashing it.
        ASSERT_NE(property, nullptr) << c.path;
        // The kind is settled before prop_of is used, because only a property node has the handler
        // read below. A row that names a group or an action by mistake stops here.
        ASSERT_EQ(property->kind, static_cast<uint32_t>(NODE_PROPERTY)) << c.path;
        // The handler decides the route for each row, so the table does not have to say which one
        // applies. If a property is moved from handle_internal_property to a handler of its own,
        // its row switches to the stored value without an edit, and its expected default stays the
        // same.
        if (prop_of(property)->handler == handle_internal_property) {
            // A client addresses a property by two tags, that of its parent group and its own, so
            // both are taken from the node. This route also covers the result code: an empty
            // default still has to read with result 0.
            const auto read = client_read(static_cast<uint32_t>(property->parent->tag),
                                          static_cast<uint32_t>(property->tag));
            EXPECT_EQ(read.result, 0u) << c.path;
            EXPECT_EQ(read.value, c.value) << c.path;
        } else {
            EXPECT_EQ(toka::test::stored_value(path), std::string(c.value)) << c.path;
        }
    }
}

// Pins the type and the two bounds of selected properties exactly as the query returns them. Names
// are no guide to the type: InitiatorSubnetMask is reported as IPV4 while the route entry's
// SubnetMask is reported as MASK, and FirstBurstLength is a string although its default is "8192".
TEST_F(IscsiTreeTest, DescriptionQueryReportsTypesAndBoundsAsTheyStand) {
    struct Case {
        const char *path;
        uint8_t type;
        // The bounds are compared as plain numbers with no assumption that min is the smaller.
        // LoginFailures reports 4 and 0, and MaxOutstandingR2T reports 1 and 0. Code that treats
        // each pair as an ordered range would not hold for these rows.
        int32_t min;
        int32_t max;
    } cases[] = {
        {"Network/TCPIPConfiguration/InitiatorSubnetMask", TOKA_TYPE_IPV4, 0, 255},
        {"Network/TCPIPConfiguration/RouteTable/RouteTableEntry0/SubnetMask", TOKA_TYPE_MASK, 0, 255},
        {"Network/TCPIPConfiguration/DefaultGateway", TOKA_TYPE_IPV4, 1, 64},
        {"Network/NICConfiguration/vNIC/MaxBandwidth", TOKA_TYPE_INTEGER, 10, 1000},
        {"PCI/DeviceNumber", TOKA_TYPE_INTEGER, 0, 32},
        {"PCI/FunctionNumber", TOKA_TYPE_INTEGER, 0, 8},
        {"LogicalHBA0/iSCSIStatistics/LoginFailures", TOKA_TYPE_STRING, 4, 0},
        {"LogicalHBA0/InitiatorLoginOptions/Authentication/InitiatorSecret", TOKA_TYPE_STRING, 12, 34},
        {"LogicalHBA0/Target0/Session0/SessionNegotiatedLoginOptions/MaxOutstandingR2T", TOKA_TYPE_INTEGER, 1,
         0},
        {"LogicalHBA0/Target0/Session0/SessionNegotiatedLoginOptions/FirstBurstLength", TOKA_TYPE_STRING, 0,
         10},
        {"LogicalHBA0/Target0/LUN0/DeviceModelNumber", TOKA_TYPE_INTEGER, 0, 0},
        {"LogicalHBA0/Target0/Session0/Connection0/ConnectionNegotiatedLoginOptions/TCPMSS",
         TOKA_TYPE_INTEGER, 1436, 8248},
    };
    for (const Case &c : cases) {
        const uint32_t tag = tag_at(below_function(c.path));
        // The tag must be real before it is passed to the query. With this check a wrong path is
        // reported as a missing node and not mistaken for a failing description query.
        ASSERT_NE(tag, kNoTag) << c.path;
        const auto info = description_of(tag);
        ASSERT_TRUE(info.has_value()) << c.path;
        EXPECT_EQ(info->kind, TOKA_KIND_PROPERTY) << c.path;
        EXPECT_EQ(info->value_type, c.type) << c.path;
        EXPECT_EQ(info->min, c.min) << c.path;
        EXPECT_EQ(info->max, c.max) << c.path;
    }

    // Descriptions that state a rule are given as the system words them.
    node_desc_info info = {};
    ASSERT_EQ(
        TOKA_get_node_description(
            static_cast<int32_t>(tag_at(below_function("LogicalHBA0/Target0/Session0/Connection0"))), &info),
        0u);
    // The whole text is compared, so any rewording of this description, even in punctuation, has
    // to be repeated here.
    EXPECT_STREQ(
        info.description,
        "This group instance corresponds to a connection for a session. A session can have a maximum of four connections.");
    ASSERT_EQ(
        TOKA_get_node_description(static_cast<int32_t>(tag_at(below_function(
                                      "LogicalHBA0/Target0/TargetLoginOptions/Authentication/TargetSecret"))),
                                  &info),
        0u);
    // Looks for one sentence inside a longer description, so the text around it may change while
    // this rule may not. The rule means 24 to 32 hex characters for 12 to 16 bytes, since two
    // characters make one byte.
    EXPECT_NE(
        std::strstr(
            info.description,
            "If in hex format, it must be at least 12 but not more than 16 bytes long where 2 characters equals 1 byte, excluding 0x."),
        nullptr);
}

TEST_F(IscsiTreeTest, BooleanListsOfferTheirRealSpelling) {
    // A list that spelt "False" wrongly would refuse the very value its handlers store.
    for (const char *path :
         {"Network/TCPIPConfiguration/VLANEnabled", "Network/NICConfiguration/vNIC/vNICEnabled",
          "Network/TCPIPConfiguration/DHCPEnabled"}) {
        toka_node *property = function(path);
        ASSERT_NE(property, nullptr) << path;
        // The string is compared whole, so the order of the choices is fixed as well as their
        // spelling. These three list True first, while the two properties checked after the loop
        // list False first.
        EXPECT_STREQ(prop_of(property)->valid_values, "True,False") << path;
        // Declared inside the loop so that each property is validated against a fresh "False",
        // whatever the previous call did with the writable buffer it was given.
        char value[256] = "False";
        // Checks the list by use as well as by spelling. The validator gets the property's own
        // list, type and bounds, so a type or bound that made it reject "False" would fail here
        // even with the list spelt correctly.
        EXPECT_EQ(toka_validate(value, prop_of(property)->valid_values, prop_of(property)->type,
                                prop_of(property)->min, prop_of(property)->max),
                  0u)
            << path;
    }
    EXPECT_STREQ(prop_of(function("LogicalHBA0/Enabled"))->valid_values, "False,True");
    EXPECT_STREQ(prop_of(function("LogicalHBA0/Target0/Session0/iSCSIBoot"))->valid_values, "False,True");
}

// Checks that each listed action answers the parameter query with the right names in the right
// order. The order is relied on further down, where single parameters are picked by index.
TEST_F(IscsiTreeTest, ActionsDescribeTheirParameters) {
    // The first six names of kChap without the two actions, because ConfigureCHAP takes one
    // parameter for each property of its group.
    const Names chap = {"AuthenticationMethod", "InitiatorCHAPName", "InitiatorSecret",
                        "TargetCHAPName",       "TargetSecret",      "CHAPParam"};
    struct Case {
        const char *path;
        // An empty list is an expectation of its own: the action must exist and the query must
        // succeed while naming no parameters. DHCPEnable and ReScanLUNS are such rows.
        Names params;
    } cases[] = {
        {"EraseConfiguration", {"LogicalHBAInstanceNumber"}},
        {"PCI/DumpiSCSIPCIConfigRegion", {"RegisterOffset", "Count"}},
        {"iSNS/DiscoveryiSNSThruDHCP", {}},
        {"iSNS/ConfigureiSNSServer", {"IPAddress", "PortNum"}},
        {"iSNS/DeleteiSNSServer", {"InstanceNumber"}},
        {"Network/TCPIPConfiguration/RouteTable/AddRouteTableEntry",
         {"Destination", "SubnetMask", "Gateway"}},
        {"Network/TCPIPConfiguration/RouteTable/DeleteRouteTableEntry", {"InstanceNumber"}},
        {"Network/TCPIPConfiguration/RouteTable/RefreshRouteTableEntry", {}},
        {"Network/TCPIPConfiguration/ARPTable/AddARPTableEntry", {"IPAddress", "MACAddress"}},
        {"Network/TCPIPConfiguration/ARPTable/DeleteARPTableEntry", {"InstanceNumber"}},
        {"Network/TCPIPConfiguration/ARPTable/RefreshARPTableEntry", {}},
        {"Network/TCPIPConfiguration/DeleteDefaultGateway", {}},
        {"Network/TCPIPConfiguration/DHCPEnable", {}},
        {"Network/TCPIPConfiguration/DHCPDisable", {}},
        {"Network/TCPIPConfiguration/ConfigureIPAddress", {"IPAddress", "SubnetMask"}},
        {"Network/TCPIPConfiguration/ConfigureVLAN", {"VLANId", "Priority"}},
        {"Network/TCPIPConfiguration/VLANDisable", {}},
        {"Network/TCPIPConfiguration/Ping", {"IPAddress"}},
        {"Network/TCPIPConfiguration/IPv6Configuration/DeleteDefaultIPv6Gateway", {}},
        {"Network/TCPIPConfiguration/IPv6Configuration/AutoAssignEnable", {"Type"}},
        {"Network/TCPIPConfiguration/IPv6Configuration/AutoAssignDisable", {}},
        {"Network/TCPIPConfiguration/IPv6Configuration/ConfigureIPv6Address", {"AddressType", "IPAddress"}},
        {"Network/NICConfiguration/RefreshNICConfig", {}},
        {"LogicalHBA0/AddTarget", {"TargetName", "IPAddress", "PortNumber", "BootTarget"}},
        {"LogicalHBA0/DeleteTarget", {"InstanceNumber"}},
        {"LogicalHBA0/Discovery/AddSendTargetPortal", {"IPAddress", "PortNumber"}},
        {"LogicalHBA0/Discovery/DeleteSendTargetPortal", {"InstanceNumber"}},
        {"LogicalHBA0/Discovery/RefreshAvailableTargets", {}},
        {"LogicalHBA0/InitiatorLoginOptions/Authentication/ConfigureCHAP", chap},
        {"LogicalHBA0/InitiatorLoginOptions/Authentication/DeleteCHAP", {}},
        {"LogicalHBA0/Target0/TargetLoginOptions/Authentication/ConfigureCHAP", chap},
        {"LogicalHBA0/Target0/TargetLoginOptions/Authentication/DeleteCHAP", {}},
        {"LogicalHBA0/Target0/Login",
         {"IPAddress", "PortNumber", "SessionInitiatorName", "ISIDQualifier", "BootTarget"}},
        {"LogicalHBA0/Target0/DeleteTargetPortal", {"InstanceNumber"}},
        {"LogicalHBA0/Target0/AddTargetPortal", {"IPAddress", "PortNumber"}},
        {"LogicalHBA0/Target0/Logout", {"InstanceNumber"}},
        {"LogicalHBA0/Target0/ReScanLUNS", {}},
        {"LogicalHBA0/Target0/LUN0/StdInquiry", {}},
        {"LogicalHBA0/Target0/LUN0/SCSIWrite", {"StartBlockAddress", "Count"}},
        {"LogicalHBA0/Discovery/SendTargetPortal0/DiscoverTargets", {"TargetName"}},
        {"LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/Authentication/ConfigureCHAP",
         chap},
        {"LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/Authentication/DeleteCHAP",
         {}},
    };
    for (const Case &c : cases) {
        const uint32_t tag = tag_at(below_function(c.path));
        ASSERT_NE(tag, kNoTag) << c.path;
        const auto info = params_of(tag);
        // Tells an action without parameters apart from a query that gave nothing. Both would
        // otherwise look like an empty list, and the value may not be dereferenced when it is
        // absent.
        ASSERT_TRUE(info.has_value()) << c.path;
        EXPECT_EQ(param_names(*info), c.params) << c.path;
        // Slots beyond the last parameter are part of the structure handed to the caller. The byte
        // comparison of the CHAP actions below covers them too, so leftover data in an unused slot
        // would make equal descriptions compare as different.
        EXPECT_TRUE(unused_slots_zero(*info)) << c.path << ": a slot past the parameters is not zero";
    }

    // The three CHAP actions are separate objects that describe the same parameters.
    const char *places[] = {
        "LogicalHBA0/InitiatorLoginOptions/Authentication/ConfigureCHAP",
        "LogicalHBA0/Target0/TargetLoginOptions/Authentication/ConfigureCHAP",
        "LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/Authentication/ConfigureCHAP",
    };
    // The three entries start value-initialised, so they begin alike and the byte comparison
    // reflects what each query wrote.
    std::vector<param_info> infos(3);
    std::vector<const void *> objects;
    for (size_t i = 0; i < 3; ++i) {
        const uint32_t tag = tag_at(below_function(places[i]));
        ASSERT_EQ(TOKA_get_param_info(static_cast<int32_t>(tag), &infos[i]), 0u);
        // Keeps the payload pointer of each node, which identifies the action object behind it.
        // The parameter data cannot show whether two groups share one object, since it is meant to
        // be equal.
        objects.push_back(get_node(static_cast<int32_t>(tag))->payload);
    }
    // Compares every byte of the structure, descriptions, lists and bounds included, where the
    // table above compared names alone. Changing one ConfigureCHAP without the other two fails
    // here.
    EXPECT_EQ(std::memcmp(&infos[0], &infos[1], sizeof(param_info)), 0);
    EXPECT_EQ(std::memcmp(&infos[0], &infos[2], sizeof(param_info)), 0);
    // The target's action is compared with each of the other two. Attaching the initiator's or the
    // portal's object to the target as well would leave the parameter bytes equal but fail one of
    // these checks.
    EXPECT_NE(objects[0], objects[1]);
    EXPECT_NE(objects[1], objects[2]);
    // Index 0 is AuthenticationMethod, the first name in chap. Its list does not offer "None",
    // although that is what the property of the same name starts with. Looking at infos[0] is
    // enough because the other two have just been compared with it.
    const action_param &method = infos[0].params[0];
    EXPECT_EQ(method.mandatory, 1);
    EXPECT_EQ(method.value_type, TOKA_TYPE_LIST);
    EXPECT_STREQ(method.valid_values, "Mutual CHAP,One-Way CHAP");
    // Index 5 is CHAPParam, the last of the six and an optional one. Its default, "Prohibited", is
    // likewise not among the values the action offers.
    const action_param &level = infos[0].params[5];
    EXPECT_EQ(level.mandatory, 0);
    EXPECT_STREQ(level.valid_values, "Discouraged,Preferred,Required");
    // Index 4 is TargetSecret. The upper bound of 34 leaves room for the longest hex form: 16
    // bytes are 32 characters, and the "0x" prefix adds 2. The bounds match those reported for the
    // InitiatorSecret property.
    EXPECT_EQ(infos[0].params[4].min, 12);
    EXPECT_EQ(infos[0].params[4].max, 34);

    // Instance numbers of a target's portals and sessions are taken as text and read as numbers.
    param_info logout = {};
    ASSERT_EQ(TOKA_get_param_info(static_cast<int32_t>(tag_at(below_function("LogicalHBA0/Target0/Logout"))),
                                  &logout),
              0u);
    // InstanceNumber is the only parameter of Logout, so it sits at index 0. The wording is
    // compared in full because it tells the client what form the argument takes.
    EXPECT_STREQ(
        logout.params[0].description,
        "This parameter accepts string input and converts it to an equivalent number and uses that as an instance number.");
}

}  // namespace

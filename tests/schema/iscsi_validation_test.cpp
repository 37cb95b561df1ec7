// What the engine lets through to the iSCSI handlers: property writes and action parameters checked
// against their templates, refused with the validation statuses before any handler runs.
#include <gtest/gtest.h>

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

// A one-byte string that stands in a parameter's place when the caller leaves it out. A mandatory
// parameter given this is refused with status 9, as Count is in {"0", kAbsent}, while an optional
// one is skipped, as in EraseConfiguration {kAbsent}, which reaches the handler. It keeps the
// later parameters in their positions.
const char *const kAbsent = "\xFF";

// Builds the one tree that both case tables address. SetUp makes only the nodes named below;
// LogicalHBA0, Target0, Session0 and Discovery are used there as parents without being made, so
// they have to exist once make_iscsi_function has returned. A new row for another kind of instance
// needs its node made here first, or its path leads nowhere.
class IscsiValidationTest : public toka::test::LibraryTest {
  protected:
    // Parents are made before children, because each step looks up its parent by path. The checks
    // are fatal ones: when a node can't be made, SetUp returns at that line and googletest skips
    // the test body, so the tables never run against a half-built tree.
    void SetUp() override {
        // This override replaces the base fixture's SetUp, so it has to call it, and before the
        // first node is made.
        LibraryTest::SetUp();
        // The result is only tested for null. The next line finds the adapter again by name, which
        // relies on the first adapter of a fresh tree being Quilmar0.
        ASSERT_NE(make_adapter(), nullptr);
        ASSERT_NE(make_iscsi_function(node_at("Quilmar0")), nullptr);
        // The row for Session0/Connection0/Status needs this connection. The node's number comes
        // from its being the first of its kind under the session.
        ASSERT_NE(make(initialize_Connection, node_at(kFunction + "/LogicalHBA0/Target0/Session0")), nullptr);
        // Serves the LUN0 rows: the read-only LUNName in the write table and SCSIWrite in the
        // action table.
        ASSERT_NE(make(initialize_LUN, node_at(kFunction + "/LogicalHBA0/Target0")), nullptr);
        // Serves the SendTargetPortal0 rows, among them one of the three places where
        // ConfigureCHAP is checked.
        ASSERT_NE(make(initialize_SendTargetPortal, node_at(kFunction + "/LogicalHBA0/Discovery")), nullptr);
    }

    // The paths in both tables are relative to this one. It is a std::string so that the +
    // expressions in SetUp can append to it, and inline so that the class needs no separate
    // definition for it.
    inline static const std::string kFunction = "Quilmar0/iSCSIPhysicalHBA0";
};

// Each row writes one text to one property and states how far it gets. Status 6 is a value outside
// the allowed set, 7 a number out of range, 8 a wrong length and 10 a read-only property. Limits
// are mostly probed on the edge and one past it: ETO allows 0 to 3600, so "3600" reaches the
// handler and "3601" stops with 7. The allowed words belong to the property: "yes" passes for
// iSCSIBIOSEnable, but "Yes" is refused for LogicalHBA0/Enabled, which takes "True" and "false".
TEST_F(IscsiValidationTest, PropertyWritesAreValidatedBeforeTheirHandler) {
    // Texts on either side of a length limit: 31 and 32 for InitiatorAlias (0 to 31), 50 and 51
    // for DefaultIPv6Gateway (1 to 50), 223 and 224 for InitiatoriSCSIName (1 to 223). Their
    // content has no meaning. Fifty times 'f' is no IPv6 address and still reaches the handler,
    // which shows that length is all the engine looks at there.
    const std::string n31(31, 'a'), n32(32, 'a'), n50(50, 'f'), n51(51, 'f'), n223(223, 'q'), n224(224, 'q');
    // A row holds the path, the text to write, the expected outcome and the expected message. The
    // message is null when the handler is reached, since nothing was refused. The messages quote
    // the limits from the template, so a changed bound has to be changed here as well. An empty
    // text counts as a value of length 0: InitiatorAlias accepts it because its minimum is 0,
    // while DefaultIPv6Gateway, with a minimum of 1, refuses it with status 8.
    const WriteCase cases[] = {
        // The function and its iSNS settings: list items compare without regard to case.
        {"iSCSIBIOSEnable", "yes", kReachesHandler, nullptr},
        {"iSCSIBIOSEnable", "Maybe", 6, "Invalid value."},
        {"iSNS/iSNSEnabled", "yes", kReachesHandler, nullptr},
        {"iSNS/iSNSEnabled", "On", 6, "Invalid value."},
        {"PortNumber", "1", 10, "Read only property"},
        {"Driver/DriverName", "x", 10, "Read only property"},
        {"PCI/VendorID", "1", 10, "Read only property"},
        // IPv4 configuration.
        {"Network/TCPIPConfiguration/DefaultGateway", "0.0.0.0", 6, "Invalid value."},
        {"Network/TCPIPConfiguration/DefaultGateway", "127.0.0.1", 6, "Invalid value."},
        {"Network/TCPIPConfiguration/DefaultGateway", "255.1.2.3", 6, "Invalid value."},
        {"Network/TCPIPConfiguration/DefaultGateway", "192.168.1.1", kReachesHandler, nullptr},
        {"Network/TCPIPConfiguration/VLANEnabled", "False", 10, "Read only property"},
        {"Network/TCPIPConfiguration/DHCPEnabled", "True", 10, "Read only property"},
        {"Network/TCPIPConfiguration/InitiatorIPAddress", "10.0.0.1", 10, "Read only property"},
        // IPv6 configuration: the engine checks only the length; the handler checks the form.
        {"Network/TCPIPConfiguration/IPv6Configuration/DefaultIPv6Gateway", "", 8,
         "Number of characters should be from 1 to 50."},
        {"Network/TCPIPConfiguration/IPv6Configuration/DefaultIPv6Gateway", n51, 8,
         "Number of characters should be from 1 to 50."},
        {"Network/TCPIPConfiguration/IPv6Configuration/DefaultIPv6Gateway", n50, kReachesHandler, nullptr},
        {"Network/TCPIPConfiguration/IPv6Configuration/IPv6State", "Static", 10, "Read only property"},
        // NIC-level state: only the permanent MAC address is offered for writing.
        {"Network/NICConfiguration/PermanentMACAddress", "00-11-22-33-44-55", kReachesHandler, nullptr},
        {"Network/NICConfiguration/PermanentMACAddress", "00-11-22-33-44-5", 8,
         "Number of characters should be from 17 to 17."},
        {"Network/NICConfiguration/MACAddress", "00-11-22-33-44-55", 10, "Read only property"},
        {"Network/NICConfiguration/vNIC/vNICEnabled", "True", 10, "Read only property"},
        // The logical HBA.
        {"LogicalHBA0/Enabled", "false", kReachesHandler, nullptr},
        {"LogicalHBA0/Enabled", "True", kReachesHandler, nullptr},
        {"LogicalHBA0/Enabled", "Yes", 6, "Invalid value."},
        {"LogicalHBA0/IfName", "vmhba3", 10, "Read only property"},
        {"LogicalHBA0/InitiatoriSCSIName/InitiatoriSCSIName", "", 8,
         "Number of characters should be from 1 to 223."},
        {"LogicalHBA0/InitiatoriSCSIName/InitiatoriSCSIName", n224, 8,
         "Number of characters should be from 1 to 223."},
        {"LogicalHBA0/InitiatoriSCSIName/InitiatoriSCSIName", n223, kReachesHandler, nullptr},
        {"LogicalHBA0/InitiatoriSCSIName/InitiatorAlias", "", kReachesHandler, nullptr},
        {"LogicalHBA0/InitiatoriSCSIName/InitiatorAlias", n31, kReachesHandler, nullptr},
        {"LogicalHBA0/InitiatoriSCSIName/InitiatorAlias", n32, 8,
         "Number of characters should be from 0 to 31."},
        {"LogicalHBA0/iSCSIQoS/MaxBytesPerSecond", "1281", 7,
         "Value out of range. Valid range is from 0 to 1280."},
        {"LogicalHBA0/iSCSIQoS/MaxBytesPerSecond", "0", kReachesHandler, nullptr},
        {"LogicalHBA0/iSCSIQoS/MaxIosPerSecond", "251", 7,
         "Value out of range. Valid range is from 0 to 250."},
        {"LogicalHBA0/iSCSIQoS/MaxIosPerSecond", "250", kReachesHandler, nullptr},
        {"LogicalHBA0/iSCSIQoS/MaxBitsPerSecond", "10", 10, "Read only property"},
        // Login options: InitialR2T is shown, never written; the digest rules are the handler's.
        {"LogicalHBA0/InitiatorLoginOptions/HeaderDigest", "crc32c", kReachesHandler, nullptr},
        {"LogicalHBA0/InitiatorLoginOptions/HeaderDigest", "CRC32", 6, "Invalid value."},
        {"LogicalHBA0/InitiatorLoginOptions/HeaderParam", "Preferred", kReachesHandler, nullptr},
        {"LogicalHBA0/InitiatorLoginOptions/InitialR2T", "No", 10, "Read only property"},
        {"LogicalHBA0/InitiatorLoginOptions/Authentication/TargetSecret", "abcdefghijklm", 10,
         "Read only property"},
        {"LogicalHBA0/InitiatorDefaultLoginOptions/MaxBurstLength", "1", 10, "Read only property"},
        {"LogicalHBA0/iSCSIStatistics/LoginFailures", "0", 10, "Read only property"},
        // Targets.
        {"LogicalHBA0/Target0/ETO", "3601", 7, "Value out of range. Valid range is from 0 to 3600."},
        {"LogicalHBA0/Target0/ETO", "0", kReachesHandler, nullptr},
        {"LogicalHBA0/Target0/ETO", "3600", kReachesHandler, nullptr},
        {"LogicalHBA0/Target0/TargetType", "Discovered", 10, "Read only property"},
        {"LogicalHBA0/Target0/TargetLoginOptions/InitialR2T", "No", 10, "Read only property"},
        {"LogicalHBA0/Target0/TargetLoginOptions/ImmediateData", "no", kReachesHandler, nullptr},
        {"LogicalHBA0/Target0/TargetLoginOptions/HeaderDigest", "Crc32C", kReachesHandler, nullptr},
        {"LogicalHBA0/Target0/TargetLoginOptions/DataParam", "preferred", kReachesHandler, nullptr},
        {"LogicalHBA0/Target0/TargetLoginOptions/Authentication/CHAPParam", "Required", 10,
         "Read only property"},
        // Sessions: iSCSIBoot is the one writable property below a target's session.
        {"LogicalHBA0/Target0/Session0/iSCSIBoot", "TRUE", kReachesHandler, nullptr},
        {"LogicalHBA0/Target0/Session0/iSCSIBoot", "false", kReachesHandler, nullptr},
        {"LogicalHBA0/Target0/Session0/iSCSIBoot", "Yes", 6, "Invalid value."},
        {"LogicalHBA0/Target0/Session0/Persistent", "True", 10, "Read only property"},
        {"LogicalHBA0/Target0/Session0/SessionLoginOptions/HeaderDigest", "CRC32C", 10, "Read only property"},
        {"LogicalHBA0/Target0/Session0/Connection0/Status", "Logged-in", 10, "Read only property"},
        {"LogicalHBA0/Target0/LUN0/LUNName", "vmhba1:0:0", 10, "Read only property"},
        // SendTargets portals.
        {"LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/HeaderParam", "Preferred",
         kReachesHandler, nullptr},
        {"LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/InitialR2T", "Yes", 10,
         "Read only property"},
        {"LogicalHBA0/Discovery/SendTargetPortal0/PortNumber", "3261", 10, "Read only property"},
    };
    // The prefix goes in once for all rows: "LogicalHBA0/Target0/ETO" is looked up as
    // Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/Target0/ETO.
    expect_write_cases(kFunction, cases);
}

// Kept apart from the table because a table row can state that the handler is reached, but has no
// place for the text the handler receives.
TEST_F(IscsiValidationTest, AnIPv6GatewayReachesTheHandlerInFullForm) {
    // The address type admits IPv6 texts; the engine hands the handler the full form to refuse or use.
    toka_node *gateway = node_at(kFunction + "/Network/TCPIPConfiguration/DefaultGateway");
    // Has to be fatal, since the next line reads gateway->parent.
    ASSERT_NE(gateway, nullptr);
    // A property is written through the group that holds it, so the tag passed along is that of
    // the parent, TCPIPConfiguration. The recorder keeps the texts handed on in w.handed.
    const auto w = write_to_recorder(gateway, static_cast<uint32_t>(gateway->parent->tag), "fe80::1");
    // Zero means the write was accepted. If it was refused there is no handed text worth
    // comparing, so the test stops here.
    ASSERT_EQ(w.result, 0u);
    // The "::" in fe80::1 stands for the missing groups: two of eight are written, so six groups
    // of zeros go in between. Each group is padded to four digits and letters become upper case,
    // which makes 39 characters. Comparing with a list of one element also checks that just one
    // text was handed over.
    EXPECT_EQ(w.handed, Names{"FE80:0000:0000:0000:0000:0000:0000:0001"});
}

TEST_F(IscsiValidationTest, ActionParametersAreValidatedBeforeTheirHandler) {
    // Lengths chosen around the parameters' limits: 5 and 6 for TargetName (at least 6), 11 and 12
    // for TargetSecret (at least 12), 16 for a MACAddress that must have exactly 17, and 17 for an
    // IPAddress of at most 16. The 255 characters are a long text that DiscoverTargets lets
    // through.
    const std::string n5(5, 't'), n6(6, 't'), n11(11, 's'), n12(12, 's'), n16(16, 'm'), n17(17, 'i'),
        n255(255, 'n');
    // An empty list belongs to an action run without parameters, such as ReScanLUNS. Login shows
    // why absent ones still hold their place: "65536" is the fourth of five, so the message names
    // ISIDQualifier. In the CHAP rows the engine does not weigh parameters against each other:
    // "Mutual CHAP" reaches the handler with the second and third left out. Words again match
    // without regard to case, as "mutual chap" and "required" show, and "0x10" shows that a number
    // may be written in hexadecimal.
    const ActionCase cases[] = {
        {"EraseConfiguration",
         {"1"},
         7,
         "LogicalHBAInstanceNumber: Value out of range. Valid range is from 0 to 0."},
        {"EraseConfiguration", {kAbsent}, kReachesHandler, nullptr},
        {"EraseConfiguration", {"0"}, kReachesHandler, nullptr},
        {"PCI/DumpiSCSIPCIConfigRegion",
         {"0", "65"},
         7,
         "Count: Value out of range. Valid range is from 1 to 64."},
        {"PCI/DumpiSCSIPCIConfigRegion",
         {"253", "1"},
         7,
         "RegisterOffset: Value out of range. Valid range is from 0 to 252."},
        {"PCI/DumpiSCSIPCIConfigRegion", {"0x10", "64"}, kReachesHandler, nullptr},
        {"PCI/DumpiSCSIPCIConfigRegion", {"0", kAbsent}, 9, "Count: Parameter missing."},
        {"iSNS/DeleteiSNSServer",
         {"4"},
         7,
         "InstanceNumber: Value out of range. Valid range is from 0 to 3."},
        {"iSNS/DeleteiSNSServer", {"3"}, kReachesHandler, nullptr},
        {"iSNS/ConfigureiSNSServer",
         {"10.0.0.5", "80"},
         7,
         "PortNum: Value out of range. Valid range is from 1024 to 65535."},
        {"iSNS/ConfigureiSNSServer", {"127.0.0.1", kAbsent}, 6, "IPAddress: Invalid value."},
        {"iSNS/ConfigureiSNSServer", {"0.0.0.0", kAbsent}, 6, "IPAddress: Invalid value."},
        {"iSNS/ConfigureiSNSServer", {"10.0.0.5", kAbsent}, kReachesHandler, nullptr},
        {"iSNS/DiscoveryiSNSThruDHCP", {}, kReachesHandler, nullptr},
        // IPv4 configuration and its tables.
        {"Network/TCPIPConfiguration/ConfigureIPAddress",
         {n17, "255.255.255.0"},
         8,
         "IPAddress: Number of characters should be from 0 to 16."},
        {"Network/TCPIPConfiguration/ConfigureIPAddress", {"0.0.0.0", "0.0.0.0"}, kReachesHandler, nullptr},
        {"Network/TCPIPConfiguration/ConfigureVLAN",
         {"4095", kAbsent},
         7,
         "VLANId: Value out of range. Valid range is from 0 to 4094."},
        {"Network/TCPIPConfiguration/ConfigureVLAN", {"100", kAbsent}, kReachesHandler, nullptr},
        {"Network/TCPIPConfiguration/ConfigureVLAN",
         {"100", "8"},
         7,
         "Priority: Value out of range. Valid range is from 0 to 7."},
        {"Network/TCPIPConfiguration/Ping", {kAbsent}, 9, "IPAddress: Parameter missing."},
        {"Network/TCPIPConfiguration/Ping", {"fe80::2"}, kReachesHandler, nullptr},
        {"Network/TCPIPConfiguration/RouteTable/AddRouteTableEntry",
         {"10.1.0.0", "255.0.255.0", "10.0.0.1"},
         6,
         "SubnetMask: Invalid value."},
        {"Network/TCPIPConfiguration/RouteTable/AddRouteTableEntry",
         {"0.0.0.0", "255.255.0.0", "10.0.0.1"},
         6,
         "Destination: Invalid value."},
        {"Network/TCPIPConfiguration/RouteTable/AddRouteTableEntry",
         {"10.1.0.0", "255.255.0.0", "10.0.0.1"},
         kReachesHandler,
         nullptr},
        {"Network/TCPIPConfiguration/RouteTable/DeleteRouteTableEntry",
         {"1024"},
         7,
         "InstanceNumber: Value out of range. Valid range is from 0 to 1023."},
        {"Network/TCPIPConfiguration/ARPTable/DeleteARPTableEntry",
         {"64"},
         7,
         "InstanceNumber: Value out of range. Valid range is from 0 to 63."},
        {"Network/TCPIPConfiguration/ARPTable/AddARPTableEntry",
         {"10.0.0.9", n16},
         8,
         "MACAddress: Number of characters should be from 17 to 17."},
        {"Network/TCPIPConfiguration/ARPTable/AddARPTableEntry",
         {"10.0.0.9", "00-11-22-33-44-55"},
         kReachesHandler,
         nullptr},
        // IPv6 configuration.
        {"Network/TCPIPConfiguration/IPv6Configuration/ConfigureIPv6Address",
         {"3", "fe80::5"},
         6,
         "AddressType: Invalid value."},
        {"Network/TCPIPConfiguration/IPv6Configuration/ConfigureIPv6Address",
         {"1", "2001:db8::5"},
         kReachesHandler,
         nullptr},
        {"Network/TCPIPConfiguration/IPv6Configuration/AutoAssignEnable", {"dhcp"}, kReachesHandler, nullptr},
        {"Network/TCPIPConfiguration/IPv6Configuration/AutoAssignEnable",
         {"Static"},
         6,
         "Type: Invalid value."},
        // The logical HBA's targets and discovery.
        {"LogicalHBA0/AddTarget",
         {n5, "10.0.0.7", kAbsent, kAbsent},
         8,
         "TargetName: Number of characters should be from 6 to 223."},
        {"LogicalHBA0/AddTarget", {n6, "10.0.0.7", kAbsent, kAbsent}, kReachesHandler, nullptr},
        {"LogicalHBA0/AddTarget",
         {n6, "10.0.0.7", "1023", kAbsent},
         7,
         "PortNumber: Value out of range. Valid range is from 1024 to 65535."},
        {"LogicalHBA0/AddTarget", {n6, "10.0.0.7", "3260", "maybe"}, 6, "BootTarget: Invalid value."},
        {"LogicalHBA0/AddTarget", {n6, "2001:db8::7", kAbsent, "true"}, kReachesHandler, nullptr},
        {"LogicalHBA0/AddTarget", {n6, kAbsent, kAbsent, kAbsent}, 9, "IPAddress: Parameter missing."},
        {"LogicalHBA0/DeleteTarget",
         {"257"},
         7,
         "InstanceNumber: Value out of range. Valid range is from 0 to 256."},
        {"LogicalHBA0/DeleteTarget", {"256"}, kReachesHandler, nullptr},
        {"LogicalHBA0/Discovery/DeleteSendTargetPortal",
         {"128"},
         7,
         "InstanceNumber: Value out of range. Valid range is from 0 to 127."},
        {"LogicalHBA0/Discovery/AddSendTargetPortal",
         {"10.0.0.8", kAbsent},
         9,
         "PortNumber: Parameter missing."},
        {"LogicalHBA0/Discovery/AddSendTargetPortal", {"2001:db8::8", "3260"}, kReachesHandler, nullptr},
        // CHAP: the same checks in all three places.
        {"LogicalHBA0/InitiatorLoginOptions/Authentication/ConfigureCHAP",
         {"One-Way CHAP", kAbsent, kAbsent, "tgt", kAbsent, kAbsent},
         9,
         "TargetSecret: Parameter missing."},
        {"LogicalHBA0/Target0/TargetLoginOptions/Authentication/ConfigureCHAP",
         {"One-Way CHAP", kAbsent, kAbsent, "tgt", n11, kAbsent},
         8,
         "TargetSecret: Number of characters should be from 12 to 34."},
        {"LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/Authentication/ConfigureCHAP",
         {"None", kAbsent, kAbsent, "tgt", n12, kAbsent},
         6,
         "AuthenticationMethod: Invalid value."},
        {"LogicalHBA0/Target0/TargetLoginOptions/Authentication/ConfigureCHAP",
         {"One-Way CHAP", kAbsent, kAbsent, "tgt", n12, "Prohibited"},
         6,
         "CHAPParam: Invalid value."},
        {"LogicalHBA0/InitiatorLoginOptions/Authentication/ConfigureCHAP",
         {"Mutual CHAP", kAbsent, kAbsent, "tgt", n12, kAbsent},
         kReachesHandler,
         nullptr},
        {"LogicalHBA0/Target0/TargetLoginOptions/Authentication/ConfigureCHAP",
         {"mutual chap", "ini", "0x" + std::string(32, 'a'), "tgt", n12, "required"},
         kReachesHandler,
         nullptr},
        {"LogicalHBA0/Target0/TargetLoginOptions/Authentication/DeleteCHAP", {}, kReachesHandler, nullptr},
        // Target actions.
        {"LogicalHBA0/Target0/Logout",
         {"64"},
         7,
         "InstanceNumber: Value out of range. Valid range is from 0 to 63."},
        {"LogicalHBA0/Target0/Logout", {"63"}, kReachesHandler, nullptr},
        {"LogicalHBA0/Target0/Logout", {kAbsent}, kReachesHandler, nullptr},
        {"LogicalHBA0/Target0/DeleteTargetPortal",
         {"64"},
         7,
         "InstanceNumber: Value out of range. Valid range is from 0 to 63."},
        {"LogicalHBA0/Target0/DeleteTargetPortal", {"0"}, kReachesHandler, nullptr},
        {"LogicalHBA0/Target0/AddTargetPortal", {kAbsent, kAbsent}, 9, "IPAddress: Parameter missing."},
        {"LogicalHBA0/Target0/AddTargetPortal", {"10.0.0.7", kAbsent}, kReachesHandler, nullptr},
        {"LogicalHBA0/Target0/Login",
         {kAbsent, kAbsent, kAbsent, "65536", kAbsent},
         7,
         "ISIDQualifier: Value out of range. Valid range is from 0 to 65535."},
        {"LogicalHBA0/Target0/Login",
         {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent},
         kReachesHandler,
         nullptr},
        {"LogicalHBA0/Target0/ReScanLUNS", {}, kReachesHandler, nullptr},
        // LUNs and SendTargets portals.
        {"LogicalHBA0/Target0/LUN0/SCSIWrite", {"0", kAbsent}, 9, "Count: Parameter missing."},
        {"LogicalHBA0/Target0/LUN0/SCSIWrite",
         {"0", "0"},
         7,
         "Count: Value out of range. Valid range is from 1 to 65535."},
        {"LogicalHBA0/Target0/LUN0/SCSIWrite",
         {"65536", "1"},
         7,
         "StartBlockAddress: Value out of range. Valid range is from 0 to 65535."},
        {"LogicalHBA0/Target0/LUN0/SCSIWrite", {"65535", "65535"}, kReachesHandler, nullptr},
        {"LogicalHBA0/Discovery/SendTargetPortal0/DiscoverTargets", {n255}, kReachesHandler, nullptr},
        {"LogicalHBA0/Discovery/SendTargetPortal0/DiscoverTargets", {kAbsent}, kReachesHandler, nullptr},
    };
    // As with the writes, the paths start below the function; the last part of each path is the
    // action and the part before it the group that holds it.
    expect_action_cases(kFunction, cases);
}

}  // namespace

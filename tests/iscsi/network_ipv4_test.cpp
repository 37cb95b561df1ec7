// The IPv4 side of an iSCSI function's interface through the tag API: the interface refresh, the
// gateway, the address, DHCP, VLAN and ping actions, against the simulated firmware.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/addressing.h"
#include "net_fixture.h"

namespace toka::test {
namespace {

// Drives the interface by path as a client would and checks each outcome in up to three places:
// the result and status of the call, the values left in the tree, and the requests the simulated
// firmware journaled. A read can query the firmware and update several properties, while
// stored_value only looks at what the tree already holds. Most actions need the interface record
// that a refresh leaves behind, so tests usually call refresh_interface first. That call also
// clears the journal, so the counts after it cover just the test's own commands. Changes to net()
// reach the tree only once the library asks the firmware again.
constexpr uint8_t kNet = 2;
constexpr uint8_t kIfIds = 0x18, kIfInfo = 0x19, kModifyIp = 0x15, kGetGateway = 0x16, kSetGateway = 0x17,
                  kDhcp = 0x11, kRelease = 0x12, kVlan = 0x0E, kPing = 0x06;

using Ipv4 = IscsiNetTest;

// Cuts n bytes out of a request so that an address field compares with a literal list. Nothing
// checks the range: the payload must hold at least offset + n bytes.
std::vector<uint8_t> bytes(const std::vector<uint8_t> &payload, size_t offset, size_t n) {
    return {payload.begin() + static_cast<long>(offset), payload.begin() + static_cast<long>(offset + n)};
}

TEST_F(Ipv4, OneReadRefreshesAddressMaskDhcpAndVlanWithOneInterfaceQuery) {
    // The priority sits in the top three bits and the id in the low ones: 3 << 13 is 0x6000, so
    // the tag is 0x6005 and must come back as priority 3 and id 5.
    net().vlan_tag = (3 << 13) | 5;
    const Read r = read(tcpip() + "/InitiatorSubnetMask");
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.value, "255.255.255.0");
    EXPECT_EQ(stored_value(tcpip() + "/InitiatorIPAddress"), "192.168.5.22");
    EXPECT_EQ(stored_value(tcpip() + "/DHCPEnabled"), "False");
    EXPECT_EQ(stored_value(tcpip() + "/VLANEnabled"), "True");
    EXPECT_EQ(stored_value(tcpip() + "/VLANId"), "5");
    EXPECT_EQ(stored_value(tcpip() + "/Priority"), "3");
    // The stored_value calls above send nothing, so one query here proves that the single mask
    // read filled the address, DHCP and VLAN properties too.
    ASSERT_EQ(sent(kNet, kIfIds).size(), 1u);
    const auto info = sent(kNet, kIfInfo);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].payload.size(), 1296u);
    EXPECT_EQ(le32(info[0].payload, 0), net().interface_handle);
    EXPECT_EQ(le32(info[0].payload, 4), 1u) << "IPv4 records asked";
}

TEST_F(Ipv4, NoAddressRecordsAndNoVlanShowZerosAndEmptyVlanTexts) {
    net().addresses.clear();
    EXPECT_EQ(read(tcpip() + "/InitiatorIPAddress").value, "0.0.0.0");
    EXPECT_EQ(stored_value(tcpip() + "/InitiatorSubnetMask"), "0.0.0.0");
    EXPECT_EQ(stored_value(tcpip() + "/VLANEnabled"), "False");
    // The id is empty rather than "0" because tag 0 is a usable VLAN, which
    // VlanTagsSentAndReadBack configures.
    EXPECT_EQ(stored_value(tcpip() + "/VLANId"), "");
    EXPECT_EQ(stored_value(tcpip() + "/Priority"), "");
}

TEST_F(Ipv4, RepliesCountingMoreThanTheirBufferHoldsAreReadNoFurther) {
    const auto before = stored_value(tcpip() + "/InitiatorIPAddress");
    // Only the count in the reply is raised; the records behind it stay as they were. The whole
    // reply must be refused, not read up to the limit.
    net().claimed_address_count = 33;
    EXPECT_EQ(read(tcpip() + "/InitiatorIPAddress").result, 1u);
    EXPECT_EQ(stored_value(tcpip() + "/InitiatorIPAddress"), before) << "what start-up read is kept";
}

TEST_F(Ipv4, ActionsBeforeAnyRefreshFailWithoutStatusButPingWorks) {
    // Start-up refreshed the interface; without the record that refresh left, the actions have no interface.
    toka_release_nhandles(find_node(tcpip()));
    for (const char *action : {"DHCPEnable", "DHCPDisable", "VLANDisable", "DeleteDefaultGateway"}) {
        const ActionRun run = act(tcpip(), action);
        EXPECT_EQ(run.result, 1u) << action;
        EXPECT_EQ(run.status.code, 0u) << action;
    }
    EXPECT_EQ(act(tcpip(), "ConfigureIPAddress", {"10.1.1.2", "255.0.0.0"}).result, 1u);
    EXPECT_EQ(act(tcpip(), "ConfigureVLAN", {"100"}).result, 1u);
    // This must come before the ping, which does send a command. An empty journal shows that the
    // actions gave up before asking the firmware anything.
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_EQ(act(tcpip(), "Ping", {"192.168.5.1"}).result, 0u);
    EXPECT_EQ(sent(kNet, kPing).size(), 1u);
}

// Scenario: configure the address, the gateway and a route, then ping the gateway.
TEST_F(Ipv4, ConfigureAddressGatewayRouteAndPing) {
    refresh_interface();
    EXPECT_EQ(act(tcpip(), "ConfigureIPAddress", {"10.20.0.5", "255.255.0.0"}).result, 0u);
    const auto modify = sent(kNet, kModifyIp);
    ASSERT_EQ(modify.size(), 2u) << "the old record is deleted, the new one added";
    EXPECT_EQ(le32(modify[0].payload, 4), 2u);
    EXPECT_EQ(bytes(modify[0].payload, 16, 4), (std::vector<uint8_t>{192, 168, 5, 22}));
    EXPECT_EQ(le32(modify[1].payload, 4), 1u);
    EXPECT_EQ(le16(modify[1].payload, 12), 40u);
    EXPECT_EQ(modify[1].payload[14], 1u);
    // Address and mask start 16 bytes apart, at 16 and 32, so an IPv4 address fills only the first
    // four bytes of its field.
    EXPECT_EQ(bytes(modify[1].payload, 16, 4), (std::vector<uint8_t>{10, 20, 0, 5}));
    EXPECT_EQ(bytes(modify[1].payload, 32, 4), (std::vector<uint8_t>{255, 255, 0, 0}));
    EXPECT_EQ(read(tcpip() + "/InitiatorIPAddress").value, "10.20.0.5");

    EXPECT_EQ(write(tcpip() + "/DefaultGateway", "10.20.0.1"), 0u);
    EXPECT_EQ(read(tcpip() + "/DefaultGateway").value, "10.20.0.1");
    // A gateway change is also a delete and then an add, but here the operation is at offset 0 and
    // the length at offset 4. The IPv4 delete carries length 0 and the add 24, whereas the IPv6
    // delete carries 24 as well.
    const auto set = sent(kNet, kSetGateway);
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(le32(set[0].payload, 0), 2u) << "the old gateway goes first";
    EXPECT_EQ(le16(set[0].payload, 4), 0u);
    EXPECT_EQ(le32(set[1].payload, 0), 1u);
    EXPECT_EQ(le16(set[1].payload, 4), 24u);
    EXPECT_EQ(set[1].payload[7], 1u);

    const std::string table = tcpip() + "/RouteTable";
    EXPECT_EQ(act(table, "AddRouteTableEntry", {"172.16.0.0", "255.255.0.0", "10.20.0.1"}).result, 0u);
    EXPECT_EQ(stored_value(table + "/RouteTableEntry0/Destination"), "172.16.0.0");
    EXPECT_EQ(stored_value(table + "/RouteTableEntry0/Gateway"), "10.20.0.1");

    EXPECT_EQ(act(tcpip(), "Ping", {"10.20.0.1"}).result, 0u);
    const auto ping = sent(kNet, kPing);
    ASSERT_EQ(ping.size(), 1u);
    // The byte before the address tells the kind of ping: 1 for IPv4, 16 for IPv6.
    EXPECT_EQ(ping[0].payload[3], 1u);
    EXPECT_EQ(bytes(ping[0].payload, 4, 4), (std::vector<uint8_t>{10, 20, 0, 1}));
}

TEST_F(Ipv4, AddressActionOutcomes) {
    refresh_interface();
    // These are the address and mask the function already has, so the action succeeds with an
    // informational status and sends nothing.
    ActionRun same = act(tcpip(), "ConfigureIPAddress", {"192.168.5.22", "255.255.255.0"});
    EXPECT_EQ(same.result, 0u);
    EXPECT_EQ(same.status.code, 56u);
    EXPECT_TRUE(sent(kNet, kModifyIp).empty());

    ActionRun invalid = act(tcpip(), "ConfigureIPAddress", {"127.0.0.1", "255.255.255.0"});
    EXPECT_EQ(invalid.result, 1u);
    EXPECT_EQ(invalid.status.code, 17u);
    EXPECT_EQ(invalid.status.text, "Invalid value. Please use valid value.");
    // The mask is refused because its one bits are not contiguous. The same address is accepted
    // below with 255.0.0.0.
    EXPECT_EQ(act(tcpip(), "ConfigureIPAddress", {"10.0.0.9", "255.0.255.0"}).status.code, 17u);
    EXPECT_TRUE(sent(kNet, kModifyIp).empty());

    net().duplicates.push_back(sim::ipv4(10, 0, 0, 9));
    ActionRun duplicate = act(tcpip(), "ConfigureIPAddress", {"10.0.0.9", "255.0.0.0"});
    EXPECT_EQ(duplicate.result, 0u) << "the firmware's duplicate warning is information";
    EXPECT_EQ(duplicate.status.code, 69u);
}

TEST_F(Ipv4, ClearingAnAddressDeletesTheCurrentRecordAndAddsAnAllZeroOne) {
    refresh_interface();
    // Zeros are taken as a request to clear, not refused as an invalid address. The 32 bytes
    // checked below cover both the address and the mask field.
    EXPECT_EQ(act(tcpip(), "ConfigureIPAddress", {"0.0.0.0", "0.0.0.0"}).result, 0u);
    const auto modify = sent(kNet, kModifyIp);
    ASSERT_EQ(modify.size(), 2u);
    EXPECT_EQ(le32(modify[0].payload, 4), 2u);
    EXPECT_EQ(le32(modify[1].payload, 4), 1u);
    EXPECT_EQ(bytes(modify[1].payload, 16, 32), std::vector<uint8_t>(32, 0));
}

TEST_F(Ipv4, GatewayRefusalsKeepTheCurrentGateway) {
    refresh_interface();
    // A well-formed IPv6 address is still refused for the IPv4 gateway.
    const uint32_t bad = write(tcpip() + "/DefaultGateway", "fe80::1");
    EXPECT_EQ(bad, 1u);
    EXPECT_EQ(last_status().code, 17u);
    EXPECT_TRUE(sent(kNet, kSetGateway).empty()) << "a refused text deletes nothing";
    EXPECT_EQ(read(tcpip() + "/DefaultGateway").value, "192.168.5.1");

    // DHCP goes on in the model after the refresh, so the refusal shows that the write asks for
    // the current state and does not rely on the refreshed record. The property write reports 49,
    // where the actions report 43.
    net().dhcp = true;
    EXPECT_EQ(write(tcpip() + "/DefaultGateway", "192.168.5.254"), 1u);
    EXPECT_EQ(last_status().code, 49u);
    EXPECT_TRUE(sent(kNet, kSetGateway).empty());
    EXPECT_EQ(read(tcpip() + "/DefaultGateway").value, "192.168.5.1");
}

TEST_F(Ipv4, GatewayReadFailureIs133) {
    // The read fails with its own status instead of falling back on a gateway known earlier.
    sim.fail_commands(kNet, kGetGateway, 1, 2);
    EXPECT_EQ(read(tcpip() + "/DefaultGateway").result, 1u);
    EXPECT_EQ(last_status().code, 133u);
}

TEST_F(Ipv4, DhcpEnableAndDisable) {
    // Confirms that there is a static gateway for DHCPEnable to delete; with none set, no delete
    // would be sent.
    EXPECT_EQ(read(tcpip() + "/DefaultGateway").value, "192.168.5.1");
    refresh_interface();
    EXPECT_EQ(act(tcpip(), "DHCPEnable").result, 0u);
    const auto enable = sent(kNet, kDhcp);
    ASSERT_EQ(enable.size(), 1u);
    EXPECT_EQ(le32(enable[0].payload, 0), net().interface_handle);
    // The release further down carries the same 5 at this offset. The IPv6 requests carry 0x90
    // there.
    EXPECT_EQ(le32(enable[0].payload, 4), 5u);
    EXPECT_EQ(le32(enable[0].payload, 8), 1u);
    EXPECT_EQ(le32(enable[0].payload, 12), 1u);
    // One request means a delete without an add, unlike ConfigureIPAddress, which sends both.
    EXPECT_EQ(sent(kNet, kModifyIp).size(), 1u) << "the static address was deleted";
    EXPECT_EQ(sent(kNet, kSetGateway).size(), 1u) << "the static gateway was deleted";
    // The leased address is already in the tree without another read, so the action itself
    // refreshes the interface.
    EXPECT_EQ(stored_value(tcpip() + "/InitiatorIPAddress"), "10.0.0.50");

    // Without this the first enable's request would still be in the journal, and the check that a
    // repeated enable sends nothing would fail.
    sim.clear_journal();
    ActionRun again = act(tcpip(), "DHCPEnable");
    EXPECT_EQ(again.result, 0u);
    EXPECT_EQ(again.status.code, 57u);
    EXPECT_TRUE(sent(kNet, kDhcp).empty());

    EXPECT_EQ(act(tcpip(), "DHCPDisable").result, 0u);
    const auto release = sent(kNet, kRelease);
    ASSERT_EQ(release.size(), 1u);
    EXPECT_EQ(le32(release[0].payload, 4), 5u);
    EXPECT_EQ(release[0].header.timeout, 20u);
    EXPECT_EQ(stored_value(tcpip() + "/DHCPEnabled"), "False");
    // Enabling DHCP deleted the static address and disabling it does not bring that back, so the
    // function ends up with no address.
    EXPECT_EQ(stored_value(tcpip() + "/InitiatorIPAddress"), "0.0.0.0");
}

TEST_F(Ipv4, DhcpThatGetsNoAddressFailsWith135) {
    net().dhcp_fails = true;
    refresh_interface();
    const ActionRun run = act(tcpip(), "DHCPEnable");
    EXPECT_EQ(run.result, 1u);
    EXPECT_EQ(run.status.code, 135u);
    EXPECT_EQ(run.status.text, "Firmware failed to enable DHCP.");
}

TEST_F(Ipv4, AddressAndGatewayActionsRefuseWhileDhcpIsOn) {
    // Set before the refresh, so the interface record itself says that DHCP is on.
    net().dhcp = true;
    refresh_interface();
    EXPECT_EQ(act(tcpip(), "ConfigureIPAddress", {"10.0.0.7", "255.0.0.0"}).status.code, 43u);
    EXPECT_EQ(act(tcpip(), "DeleteDefaultGateway").status.code, 43u);
    EXPECT_TRUE(sent(kNet, kModifyIp).empty());
    EXPECT_TRUE(sent(kNet, kSetGateway).empty());
}

// The parameters of one ConfigureVLAN call and the tag the request must carry for them.
struct VlanCase {
    std::vector<std::string> params;
    uint32_t tag;
};

TEST_F(Ipv4, VlanTagsSentAndReadBack) {
    refresh_interface();
    // With no second parameter the priority is 0, so the tag equals the id. For 100 and 7 it is (7
    // << 13) | 100 = 0xE000 + 0x64 = 0xE064. Tag 0 still counts as an enabled VLAN.
    const VlanCase cases[] = {{{"100"}, 100}, {{"100", "7"}, 0xE064}, {{"0"}, 0}};
    for (const VlanCase &c : cases) {
        sim.clear_journal();
        EXPECT_EQ(act(tcpip(), "ConfigureVLAN", c.params).result, 0u);
        const auto vlan = sent(kNet, kVlan);
        ASSERT_EQ(vlan.size(), 1u);
        EXPECT_EQ(le32(vlan[0].payload, 4), c.tag) << c.params[0];
        EXPECT_EQ(stored_value(tcpip() + "/VLANEnabled"), "True");
    }
    EXPECT_EQ(act(tcpip(), "VLANDisable").result, 0u);
    // 0xFFFF is how the model says that there is no VLAN, which keeps 0 free as a tag.
    EXPECT_EQ(net().vlan_tag, 0xFFFF);
    EXPECT_EQ(stored_value(tcpip() + "/VLANEnabled"), "False");
    sim.fail_commands(kNet, kVlan, 1, 2);
    EXPECT_EQ(act(tcpip(), "ConfigureVLAN", {"5"}).status.code, 124u);
}

TEST_F(Ipv4, PingKindsAndRefusals) {
    EXPECT_EQ(act(tcpip(), "Ping", {"fe80::1"}).result, 0u);
    const auto ping = sent(kNet, kPing);
    ASSERT_EQ(ping.size(), 1u);
    EXPECT_EQ(ping[0].payload[3], 16u);
    // The "::" stands for thirteen zero bytes here, bytes 2 to 14, between FE 80 and the final 1.
    std::vector<uint8_t> expected(16, 0);
    expected[0] = 0xFE;
    expected[1] = 0x80;
    expected[15] = 1;
    EXPECT_EQ(bytes(ping[0].payload, 4, 16), expected);

    sim.clear_journal();
    EXPECT_EQ(act(tcpip(), "Ping", {"127.0.0.1"}).result, 1u) << "a loopback address is no host";
    EXPECT_TRUE(sent(kNet, kPing).empty());
    // Unlike the loopback address, this one is a valid host that does not answer, and that has a
    // status of its own, 53.
    net().unreachable.push_back(sim::ipv4(10, 9, 9, 9));
    const ActionRun lost = act(tcpip(), "Ping", {"10.9.9.9"});
    EXPECT_EQ(lost.result, 1u);
    EXPECT_EQ(lost.status.code, 53u);
}

TEST_F(Ipv4, DeleteDefaultGatewayWithNoGatewayIsDone) {
    // An all-zero gateway means none is set, so the delete has nothing to do and counts as
    // success.
    net().gateway4 = {};
    refresh_interface();
    EXPECT_EQ(act(tcpip(), "DeleteDefaultGateway").result, 0u);
    EXPECT_TRUE(sent(kNet, kSetGateway).empty());
}

TEST_F(Ipv4, NicParametersAndMacFillNicConfiguration) {
    net().max_speed_code = 3;
    net().max_mtu = 9000;
    EXPECT_EQ(read(nic_config() + "/MaxMTUSize").value, "9000");
    EXPECT_EQ(stored_value(nic_config() + "/PortMaxSpeed"), "1Gb");
    // One query supplied both the MTU and the speed.
    EXPECT_EQ(sent(kNet, 0x07).size(), 1u);
    EXPECT_EQ(act(nic_config(), "RefreshNICConfig").result, 0u);
    const sim::Mac &m = function().mac;
    // Six pairs of hex digits and five dashes make 17 characters, so the text fits with its
    // terminator. The digits are lower case, as the property shows them.
    char text[32];
    snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    EXPECT_EQ(stored_value(nic_config() + "/PermanentMACAddress"), text);
    net().max_speed_code = 9;
    EXPECT_EQ(read(nic_config() + "/PortMaxSpeed").value, "1Gb") << "an unknown code keeps the text";
}

}  // namespace
}  // namespace toka::test

// Network ports, portals and IP configuration on the scripted tree: the texts the port's handlers give
// read into records, and the actions and writes the setters make.
#include <gmock/gmock.h>

#include "ima/frame.h"
#include "ima_support.h"

namespace ima_test {
namespace {

using ::testing::ElementsAre;

// Reads and changes a port's network settings on a fake tree, where the test supplies the property
// texts and can see the writes and action calls that result. SetUp fills the NIC, TCP/IP, IPv6 and
// PCI groups and keeps the tags of properties the tests alter. Readers are tested by changing a
// text and looking at record offsets. Setters are tested through the tree's calls and writes,
// which pile up in order during a test, so the indexes used depend on the calls made before. The
// last test covers the address parsers on their own.
class Network : public FakeTest {
  protected:
    void SetUp() override {
        FakeTest::SetUp();
        speed = t.tree.prop(t.nic, "PortSpeed", "10Gb");
        max_speed = t.tree.prop(t.nic, "PortMaxSpeed", "10Gb");
        t.tree.prop(t.nic, "MaxMTUSize", "9000");
        t.tree.prop(t.nic, "MACAddress", "02-11-22-a3-b4-c5");
        link = t.tree.prop(t.nic, "LogicalLinkStatus", "Up");
        address = t.tree.prop(t.tcpip, "InitiatorIPAddress", "10.0.0.5");
        mask = t.tree.prop(t.tcpip, "InitiatorSubnetMask", "0.0.0.0");
        gateway = t.tree.prop(t.tcpip, "DefaultGateway", "10.0.0.1");
        dhcp = t.tree.prop(t.tcpip, "DHCPEnabled", "False");
        // These actions are recorded but change no property, so the address and mask read the same
        // after a setter has run.
        for (const char *a : {"ConfigureIPAddress", "DHCPEnable", "DHCPDisable"}) t.tree.action(t.tcpip, a);
        v6 = t.tree.group(t.tcpip, "IPv6Configuration");
        state = t.tree.prop(v6, "IPv6State", "Static");
        t.tree.prop(v6, "InitiatorRoutableAddress1", "FE80:0000:0000:0000:0200:00FF:FE00:0001");
        // All zeros at first; the extended record test puts in a real gateway before it checks
        // those bytes.
        v6gateway = t.tree.prop(v6, "DefaultIPv6Gateway", "0000:0000:0000:0000:0000:0000:0000:0000");
        for (const char *a : {"AutoAssignEnable", "AutoAssignDisable", "ConfigureIPv6Address"})
            t.tree.action(v6, a);
        const uint32_t pci = t.tree.group(t.phba, "PCI");
        vendor = t.tree.prop(pci, "VendorID", "0x7A51");
    }
    // Tags stay 0 until SetUp has created the properties.
    uint32_t speed = 0, max_speed = 0, link = 0, address = 0, mask = 0, gateway = 0, dhcp = 0, v6 = 0,
             state = 0, v6gateway = 0, vendor = 0;
};

TEST_F(Network, PortSpeedsAndLinkStates) {
    struct Row {
        const char *text;
        uint32_t mbps;
    };
    // The number is scaled to megabits: 25Gb gives 25000 and 100Mb gives 100. A text that does not
    // start with a number gives 0, so the 1Gb inside "less than 1Gb" is not picked up.
    for (const Row &r : std::vector<Row>{{"10Gb", 10000},
                                         {"1Gb", 1000},
                                         {"100Mb", 100},
                                         {"25Gb", 25000},
                                         {"0 (Link Down)", 0},
                                         {"Unknown", 0},
                                         {"less than 1Gb", 0}}) {
        // Both properties get the same text, so one expected number covers the current speed at 32
        // and the maximum at 28.
        t.tree.set_value(speed, r.text);
        t.tree.set_value(max_speed, r.text);
        Guarded<IMA_PNP_PROPERTIES> p;
        ASSERT_EQ(IMA_GetPnpProperties(t.id(IMA_OBJECT_TYPE_PNP), p.get()), IMA_STATUS_SUCCESS);
        EXPECT_EQ(p.u32(32), r.mbps) << r.text;
        EXPECT_EQ(p.u32(28), r.mbps) << r.text;
        EXPECT_TRUE(p.intact());
    }
    Guarded<IMA_VMW_PNP_PROPERTIES> p(0x11);
    // Fills the record itself, so the zeros expected from byte 40 to 71 can only come from the
    // call.
    std::memset(p.bytes, 0x11, sizeof(IMA_VMW_PNP_PROPERTIES));
    ASSERT_EQ(IMA_VMW_GetPnpProperties(t.id(IMA_OBJECT_TYPE_PNP), p.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.u32(0), IMA_OBJECT_TYPE_PHBA);
    EXPECT_EQ(p.u32(8), t.phba);
    // The bytes of 02-11-22-a3-b4-c5 as SetUp wrote it, with the hex letters in lower case.
    const uint8_t mac[] = {0x02, 0x11, 0x22, 0xA3, 0xB4, 0xC5};
    EXPECT_EQ(std::memcmp(p.bytes + 16, mac, 6), 0);
    EXPECT_EQ(p.u32(24), 0u);
    EXPECT_EQ(p.u32(36), 9000u);
    for (size_t o = 40; o < 72; ++o) EXPECT_EQ(p.bytes[o], 0) << o;

    Guarded<IMA_VMW_LNP_PROPERTIES> l;
    ASSERT_EQ(IMA_VMW_GetLnpProperties(t.id(IMA_OBJECT_TYPE_LNP), l.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(std::memcmp(l.bytes, mac, 6), 0);
    EXPECT_EQ(l.u32(8), 0u);

    struct Link {
        const char *text;
        IMA_NETWORK_PORT_STATUS status;
    };
    // Only the exact text Down gives 4. Unknown, and down in lower case, count as a working port.
    for (const Link &k : std::vector<Link>{{"Up", 0}, {"Down", 4}, {"Unknown", 0}, {"down", 0}}) {
        t.tree.set_value(link, k.text);
        for (uint32_t type : {IMA_OBJECT_TYPE_LNP, IMA_OBJECT_TYPE_PNP}) {
            IMA_NETWORK_PORT_STATUS status = 9;
            ASSERT_EQ(IMA_GetNetworkPortStatus(t.id(type), &status), IMA_STATUS_SUCCESS);
            EXPECT_EQ(status, k.status) << k.text;
        }
    }
}

TEST_F(Network, OneIdListsAndPortals) {
    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_VMW_GetLnpOidList(t.id(IMA_OBJECT_TYPE_PNP), &list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_LNP), ElementsAre(t.phba));
    IMA_FreeMemory(list);
    ASSERT_EQ(IMA_GetPnpOidList(t.id(IMA_OBJECT_TYPE_LNP), &list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_PNP), ElementsAre(t.nic));
    IMA_FreeMemory(list);
    ASSERT_EQ(IMA_VMW_GetNetworkPortalOidList(t.id(IMA_OBJECT_TYPE_LHBA), &list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_NETWORK_PORTAL), ElementsAre(t.tcpip));
    IMA_FreeMemory(list);
    // The scripted tree has a single port, so the list without an object id also holds one entry.
    ASSERT_EQ(IMA_GetLnpOidList(&list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_LNP), ElementsAre(t.phba));
    IMA_FreeMemory(list);

    Guarded<IMA_NETWORK_PORTAL_PROPERTIES> n;
    ASSERT_EQ(IMA_GetNetworkPortalProperties(t.id(IMA_OBJECT_TYPE_NETWORK_PORTAL), n.get()),
              IMA_STATUS_SUCCESS);
    EXPECT_EQ(n.u32(0), 1u);
    EXPECT_EQ(n.bytes[4], 10);
    EXPECT_EQ(n.bytes[7], 5);
    EXPECT_EQ(n.u32(20), IMA_OBJECT_TYPE_LNP);
    EXPECT_EQ(n.u32(28), t.phba);

    IMA_VMW_NETWORK_PORTAL_PROPERTIES *record = nullptr;
    ASSERT_EQ(IMA_VMW_GetNetworkPortalProperties(t.id(IMA_OBJECT_TYPE_PHBA), &record), IMA_STATUS_SUCCESS);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ipv4Address[0], 10);
    EXPECT_EQ(record->ipv4Valid, 1u);
    EXPECT_EQ(record->ipv6Address[0], 0xFE);
    EXPECT_EQ(record->ipv6Address[15], 0x01);
    EXPECT_EQ(record->ipv6PrefixLength, 64u);
    // The state Static gives 1; an auto-assigned address is reported as 2 in the simulated-port
    // tests.
    EXPECT_EQ(record->ipv6ConfigMethod, 1u);
    IMA_FreeMemory(record);
    // Lower case on purpose: n/a has to mean no IPv6 just as N/A does.
    t.tree.set_value(state, "n/a");
    // The old pointer has been freed, and starting from null gives the check after the failing
    // call its meaning.
    record = nullptr;
    EXPECT_EQ(IMA_VMW_GetNetworkPortalProperties(t.id(IMA_OBJECT_TYPE_PHBA), &record),
              IMA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(record, nullptr) << "nothing is handed out on failure";
}

TEST_F(Network, IpRecordsForTheMakersAndAForeignVendor) {
    // SetUp leaves no mask, so one is set here for bytes 20 to 23; 255 and 0 at bytes 20 and 22
    // tell its two halves apart.
    t.tree.set_value(mask, "255.255.0.0");
    Guarded<IMA_IP_PROPERTIES> ip;
    ASSERT_EQ(IMA_VMW_GetIpProperties(t.id(IMA_OBJECT_TYPE_PHBA), ip.get()), IMA_STATUS_SUCCESS);
    const uint32_t head[] = {1, 0, 1, 1, 1};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(ip.u32(4 * i), head[i]) << 4 * i;
    EXPECT_EQ(ip.bytes[20], 255);
    EXPECT_EQ(ip.bytes[22], 0);
    EXPECT_EQ(ip.u32(36), 1u);
    EXPECT_EQ(ip.u32(40), 1u);
    EXPECT_EQ(ip.bytes[48], 10);
    EXPECT_EQ(ip.bytes[51], 1);
    EXPECT_TRUE(ip.intact());

    // Replaces the all-zero gateway. The distinct first and last bytes, FE and AA, land at 136 and
    // 151 and show that all sixteen are in place.
    t.tree.set_value(v6gateway, "FE80:0000:0000:0000:0000:0000:0000:00AA");
    t.tree.set_value(state, "AutoAssign");
    Guarded<IMA_VMW_EXTENDED_IP_PROPERTIES> x;
    ASSERT_EQ(IMA_VMW_GetExtendedIpProperties(t.id(IMA_OBJECT_TYPE_PNP), x.get()), IMA_STATUS_SUCCESS);
    // Entry i stands at byte 72 + 4i, so the prefix length 64 is at 92 and the last word at 132,
    // just before the gateway at 136.
    const uint32_t v6words[] = {1, 0, 1, 0, 1, 64, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0};
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(x.u32(72 + 4 * i), v6words[i]) << 72 + 4 * i;
    EXPECT_EQ(x.bytes[136], 0xFE);
    EXPECT_EQ(x.bytes[151], 0xAA);
    for (size_t o = 152; o < 336; ++o) ASSERT_EQ(x.bytes[o], 0) << o;
    EXPECT_TRUE(x.intact());

    // x still holds the IPv6 part from the successful call, so the zeros from 72 on show that the
    // refused call cleared it.
    t.tree.set_value(vendor, "0x1234");
    ASSERT_EQ(IMA_VMW_GetExtendedIpProperties(t.id(IMA_OBJECT_TYPE_PNP), x.get()), IMA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(x.u32(20), 1u) << "the IPv4 part is filled";
    for (size_t o = 72; o < 336; ++o) ASSERT_EQ(x.bytes[o], 0) << o;
    // Brings back the first vendor, leaving the N/A state as the only reason for the refusal that
    // follows.
    t.tree.set_value(vendor, "0x7a51");
    t.tree.set_value(state, "N/A");
    EXPECT_EQ(IMA_VMW_GetExtendedIpProperties(t.id(IMA_OBJECT_TYPE_PNP), x.get()), IMA_ERROR_NOT_SUPPORTED);
}

TEST_F(Network, AddressMaskAndGatewaySetters) {
    // No mask in force yet: the new address comes with 255.255.255.0.
    IMA_IP_ADDRESS ip = v4(10, 0, 0, 7);
    ASSERT_EQ(IMA_SetNetworkPortalIpAddress(t.id(IMA_OBJECT_TYPE_NETWORK_PORTAL), &ip), IMA_STATUS_SUCCESS);
    // Address and mask travel together as two slots of one action, not as separate property
    // writes.
    ASSERT_EQ(t.tree.calls.size(), 1u);
    EXPECT_EQ(t.tree.calls[0].action, "ConfigureIPAddress");
    EXPECT_EQ(t.tree.calls[0].slots[0], "10.0.0.7");
    EXPECT_EQ(t.tree.calls[0].slots[1], "255.255.255.0");
    // A mask change keeps the address.
    ASSERT_EQ(IMA_SetSubnetMask(t.id(IMA_OBJECT_TYPE_LNP), v4(255, 255, 0, 0)), IMA_STATUS_SUCCESS);
    EXPECT_EQ(t.tree.calls[1].slots[0], "10.0.0.5");
    EXPECT_EQ(t.tree.calls[1].slots[1], "255.255.0.0");
    // An IPv6 address given to an IPv4 setter runs nothing.
    IMA_IP_ADDRESS six{};
    six.ipAddress[0] = 0xFE;
    EXPECT_EQ(IMA_SetNetworkPortalIpAddress(t.id(IMA_OBJECT_TYPE_NETWORK_PORTAL), &six),
              IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_VMW_SetNetworkPortalIpAddress(t.id(IMA_OBJECT_TYPE_PHBA), &six, 0, 1),
              IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_VMW_SetSubnetMask(t.id(IMA_OBJECT_TYPE_PNP), six), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_SetDefaultGateway(t.id(IMA_OBJECT_TYPE_PNP), six), IMA_ERROR_INVALID_PARAMETER);
    // Still the two calls from the accepted changes, so the four refusals above were decided
    // before the tree was touched.
    EXPECT_EQ(t.tree.calls.size(), 2u);
    EXPECT_TRUE(t.tree.writes.empty());
    // A gateway the port refuses: the old one is written back and the refusal reported.
    t.tree.on_set(gateway, [&](const std::string &v) {
        // Turns down one address and stores the others, so the same handler serves the failing and
        // the succeeding case.
        if (v == "10.9.9.9") return 1u;
        t.tree.set_value(gateway, v);
        return 0u;
    });
    EXPECT_EQ(IMA_SetDefaultGateway(t.id(IMA_OBJECT_TYPE_PHBA), v4(10, 9, 9, 9)),
              IMA_ERROR_INVALID_PARAMETER);
    ASSERT_EQ(t.tree.writes.size(), 2u);
    EXPECT_EQ(t.tree.writes[1].value, "10.0.0.1");
    EXPECT_EQ(t.tree.value(gateway), "10.0.0.1");
    ASSERT_EQ(IMA_VMW_SetDefaultGateway(t.id(IMA_OBJECT_TYPE_PHBA), v4(10, 0, 0, 254)), IMA_STATUS_SUCCESS);
    EXPECT_EQ(t.tree.value(gateway), "10.0.0.254");
    // With FE already in byte 0, this makes fe00::1. The standard setter refused an IPv6 address
    // above; this one sends it to the IPv6 gateway property.
    six.ipAddress[15] = 0x01;
    ASSERT_EQ(IMA_VMW_SetDefaultGateway(t.id(IMA_OBJECT_TYPE_PHBA), six), IMA_STATUS_SUCCESS);
    // Written in full, with eight groups of four lower-case digits and no shortening.
    EXPECT_EQ(t.tree.value(v6gateway), "fe00:0000:0000:0000:0000:0000:0000:0001");
}

TEST_F(Network, ConfigurationMethods) {
    // Methods other than 0 and 1 are refused before an action runs, so this call adds nothing to
    // the seven counted below.
    EXPECT_EQ(IMA_SetIpConfigMethod(t.id(IMA_OBJECT_TYPE_PNP), 2), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(t.tree.calls.empty());
    ASSERT_EQ(IMA_SetIpConfigMethod(t.id(IMA_OBJECT_TYPE_PNP), 1), IMA_STATUS_SUCCESS);
    ASSERT_EQ(IMA_SetIpConfigMethod(t.id(IMA_OBJECT_TYPE_PNP), 0), IMA_STATUS_SUCCESS);
    // The last argument chooses between enabling and disabling, and the one before it the kind: 0,
    // 1 asks for Auto, 1, 1 for DHCP, and 1, 0 disables with an empty slot.
    ASSERT_EQ(IMA_VMW_SetIpv6ConfigMethod(t.id(IMA_OBJECT_TYPE_PHBA), 0, 1), IMA_STATUS_SUCCESS);
    ASSERT_EQ(IMA_VMW_SetIpv6ConfigMethod(t.id(IMA_OBJECT_TYPE_PHBA), 1, 1), IMA_STATUS_SUCCESS);
    ASSERT_EQ(IMA_VMW_SetIpv6ConfigMethod(t.id(IMA_OBJECT_TYPE_PNP), 1, 0), IMA_STATUS_SUCCESS);
    IMA_IP_ADDRESS six{};
    six.ipAddress[0] = 0x20, six.ipAddress[1] = 0x01, six.ipAddress[15] = 0x09;
    ASSERT_EQ(IMA_VMW_SetNetworkPortalIpAddress(t.id(IMA_OBJECT_TYPE_PHBA), &six, 1, 1), IMA_STATUS_SUCCESS);
    // A last argument of 0 runs the same action for the same slot number but passes the all-zero
    // address, which takes the address away.
    ASSERT_EQ(IMA_VMW_SetNetworkPortalIpAddress(t.id(IMA_OBJECT_TYPE_PHBA), &six, 1, 0), IMA_STATUS_SUCCESS);
    // Stops the test if a call is missing, so the indexes used below stay in range.
    ASSERT_EQ(t.tree.calls.size(), 7u);
    // Action name and first slot of each call, in the order made above.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DHCPEnable", ""},           {"DHCPDisable", ""},       {"AutoAssignEnable", "Auto"},
        {"AutoAssignEnable", "DHCP"}, {"AutoAssignDisable", ""}, {"ConfigureIPv6Address", "1"},
        {"ConfigureIPv6Address", "1"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t.tree.calls[i].action, expected[i].first) << i;
        EXPECT_EQ(t.tree.calls[i].slots[0], expected[i].second) << i;
    }
    EXPECT_EQ(t.tree.calls[5].slots[1], "2001:0000:0000:0000:0000:0000:0000:0009");
    EXPECT_EQ(t.tree.calls[6].slots[1], "0000:0000:0000:0000:0000:0000:0000:0000");

    Guarded<IMA_VMW_MTU_PROPERTIES> mtu;
    ASSERT_EQ(IMA_VMW_GetMtuProperties(t.id(IMA_OBJECT_TYPE_PHBA), mtu.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(mtu.u32(0), 1u);
    EXPECT_EQ(mtu.u32(8), 9000u);
    Guarded<IMA_VMW_ARP_REDIRECT_PROPERTIES> arp;
    ASSERT_EQ(IMA_VMW_GetArpRedirectProperties(t.id(IMA_OBJECT_TYPE_PHBA), arp.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(arp.u32(0), 1u);
    EXPECT_EQ(IMA_VMW_SetArpRedirect(t.id(IMA_OBJECT_TYPE_PHBA), 1), IMA_ERROR_NOT_SUPPORTED);
    // Succeeds even for an LU id, so this call does not turn the object type away.
    EXPECT_EQ(IMA_VMW_EnableIP(t.id(IMA_OBJECT_TYPE_LU)), IMA_STATUS_SUCCESS);
}

TEST(AddressTexts, Ipv6FullCompressedEmptyOrRefused) {
    struct Row {
        const char *text;
        bool ok;
        uint8_t first, last;
    };
    // An empty text counts as the zero address and is accepted. Refused are a second ::, seven
    // groups without ::, a group of five digits, a single trailing colon and an IPv4 address.
    for (const Row &r : std::vector<Row>{{"FE80:0000:0000:0000:0200:00FF:FE00:0001", true, 0xFE, 0x01},
                                         {"fe80::1", true, 0xFE, 0x01},
                                         {"::", true, 0, 0},
                                         {"", true, 0, 0},
                                         {"2001:db8::", true, 0x20, 0},
                                         {"1::2::3", false, 0, 0},
                                         {"1:2:3:4:5:6:7", false, 0, 0},
                                         {"12345::", false, 0, 0},
                                         {"fe80:", false, 0, 0},
                                         {"10.0.0.1", false, 0, 0}}) {
        uint8_t out[16];
        // The refused rows expect 0 and not 0x77, so the output is cleared even when the text is
        // turned down.
        std::memset(out, 0x77, sizeof out);
        EXPECT_EQ(ima::ipv6_bytes(r.text, out), r.ok) << r.text;
        EXPECT_EQ(out[0], r.first) << r.text;
        EXPECT_EQ(out[15], r.last) << r.text;
    }
    uint8_t b[4];
    // The empty part between the two dots is skipped, so 7 becomes the third byte instead of the
    // fourth.
    ima::ipv4_bytes("192.168..7", b);
    EXPECT_EQ(b[2], 7) << "runs of separators count as one";
    uint8_t m[6];
    // Two of six parts are given; the bytes without a part must be 0, as the last one shows.
    ima::mac_bytes("0a-0b", m);
    EXPECT_EQ(m[1], 0x0B);
    EXPECT_EQ(m[5], 0);
}

}  // namespace
}  // namespace ima_test

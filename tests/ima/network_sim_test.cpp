// Network ports and portals end to end on the simulated adapter, through the port's own handlers: the
// link, speed, MTU and MAC the firmware reports, and the IP records built from the port's configuration.
#include <gmock/gmock.h>

#include "firmware/pci_ids.h"
#include "ima_support.h"
#include "sim/model.h"

namespace ima_test {
namespace {

using ::testing::ElementsAre;

// Configures a simulated iSCSI port and checks that its settings arrive unchanged in the tree's
// texts and in the IMA records. Each fixture with settings of its own overrides tweak to edit the
// host model; the tests then read properties by path and records by byte offset. Ports runs once
// per row of link and speed codes, while the portal fixtures run once per hardware generation,
// split by whether it has IPv6. ForeignVendor reuses the IPv6 setup with another PCI vendor, for
// which the IPv6 part of the extended record is withheld.
constexpr char kPhba[] = "Quilmar0/iSCSIPhysicalHBA0";
// kPhba is a compile-time constant, so it is ready when these strings are built at start-up.
const std::string kNic = std::string(kPhba) + "/Network/NICConfiguration";
const std::string kTcpip = std::string(kPhba) + "/Network/TCPIPConfiguration";

// Finds the n-th iSCSI function of adapter 0, counting from 0.
toka::sim::Function &iscsi_function(toka::sim::Host &host, size_t n = 0) {
    // The && lets n drop only on iSCSI functions. With n = 1 the first one compares 1 with 0 and
    // leaves n at 0, and the second one matches.
    for (toka::sim::Function &f : host.adapters.at(0).functions)
        if (f.kind == toka::sim::Kind::Iscsi && n-- == 0) return f;
    ADD_FAILURE() << "no iSCSI function";
    return host.adapters.at(0).functions.at(0);
}

// What the firmware reports of the port, and what the plug-in makes of it.
struct PortRow {
    // Becomes part of the test name, so it must be unique and made of letters and digits.
    const char *name;
    uint8_t link_speed;  // the firmware's code: 0 down, 3 1 Gb/s, 4 10 Gb/s
    // In the rows below, 4 reads as 10Gb, 3 as 1Gb and 0 as Unknown.
    uint32_t max_speed_code;
    uint8_t logical_link;  // 1 up, 0 down, anything else not known
    // Texts expected in the tree; the numbers on the next line are what the records make of them.
    const char *speed, *max_speed, *link;
    // A speed text without a usable rate, such as Unknown or 0 (Link Down), becomes 0.
    uint32_t mbps, max_mbps, status;
};

// LinkDown keeps its maximum of 10000 while the current speed is 0, so swapped fields would show.
// NotKnown has a link text of Unknown and still counts as working; only Down is reported as
// disconnected.
const PortRow kPortRows[] = {
    {"TenGig", 4, 4, 1, "10Gb", "10Gb", "Up", 10000, 10000, IMA_NETWORK_PORT_STATUS_WORKING},
    {"OneGig", 3, 3, 1, "1Gb", "1Gb", "Up", 1000, 1000, IMA_NETWORK_PORT_STATUS_WORKING},
    {"LinkDown", 0, 4, 0, "0 (Link Down)", "10Gb", "Down", 0, 10000, IMA_NETWORK_PORT_STATUS_DISCONNECTED},
    {"NotKnown", 4, 0, 2, "10Gb", "Unknown", "Unknown", 10000, 0, IMA_NETWORK_PORT_STATUS_WORKING},
};

class Ports : public SimImaTest, public ::testing::WithParamInterface<PortRow> {
  protected:
    Ports() : SimImaTest("ferrox") {}
    void tweak(toka::sim::Host &host) override {
        toka::sim::Function &f = iscsi_function(host);
        toka::sim::seed_network(f);
        f.net.max_speed_code = GetParam().max_speed_code;
        // Comes back as 8000 in both the port record and the MTU record.
        f.net.max_mtu = 8000;
        f.net.link.logical = GetParam().logical_link;
        // The rate comes from the link speed the functions of the port report.
        for (toka::sim::Function &any : host.adapters.at(0).functions)
            if (any.port == f.port) any.net.link.physical_speed = GetParam().link_speed;
    }
};

TEST_P(Ports, SpeedsLinkMacAndFrameSize) {
    const PortRow &row = GetParam();
    EXPECT_EQ(toka::test::property_value(kNic + "/PortSpeed"), row.speed);
    EXPECT_EQ(toka::test::property_value(kNic + "/PortMaxSpeed"), row.max_speed);
    // The expected address is taken from the model, so the test does not depend on which one the
    // simulator assigns.
    const auto &mac = iscsi_function(sim.host()).mac;

    Guarded<IMA_VMW_PNP_PROPERTIES> pnp(0x11);
    ASSERT_EQ(IMA_VMW_GetPnpProperties(id(IMA_OBJECT_TYPE_PNP, kNic), pnp.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(pnp.u32(0), IMA_OBJECT_TYPE_PHBA);
    EXPECT_EQ(pnp.u32(4), MyOwnerId);
    EXPECT_EQ(pnp.u32(8), tag(kPhba));
    // The same six bytes stand at offset 16 in this record and at offset 0 in the logical port's
    // record below.
    EXPECT_EQ(std::memcmp(pnp.bytes + 16, mac.data(), 6), 0);
    EXPECT_EQ(pnp.u32(24), 0u) << "the MAC address cannot be set";
    EXPECT_EQ(pnp.u32(28), row.max_mbps);
    EXPECT_EQ(pnp.u32(32), row.mbps);
    EXPECT_EQ(pnp.u32(36), 8000u);
    EXPECT_EQ(pnp.wide(40, 8), "");
    EXPECT_TRUE(pnp.intact());

    Guarded<IMA_VMW_LNP_PROPERTIES> lnp(0x11);
    ASSERT_EQ(IMA_VMW_GetLnpProperties(id(IMA_OBJECT_TYPE_LNP, kPhba), lnp.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(std::memcmp(lnp.bytes, mac.data(), 6), 0);
    EXPECT_EQ(lnp.u32(8), 0u);
    EXPECT_EQ(lnp.wide(12, 8), "");
    EXPECT_TRUE(lnp.intact());

    EXPECT_EQ(toka::test::property_value(kNic + "/LogicalLinkStatus"), row.link);
    // One physical port is reached by two ids, the logical one through the HBA group and the other
    // through the NIC group, and both must give the same status.
    for (const IMA_OID port : {id(IMA_OBJECT_TYPE_LNP, kPhba), id(IMA_OBJECT_TYPE_PNP, kNic)}) {
        // 9 is not an expected status, so a call that succeeds without writing is caught.
        IMA_NETWORK_PORT_STATUS status = 9;
        ASSERT_EQ(IMA_GetNetworkPortStatus(port, &status), IMA_STATUS_SUCCESS);
        EXPECT_EQ(status, row.status) << port.objectType;
    }

    Guarded<IMA_VMW_MTU_PROPERTIES> mtu(0x11);
    ASSERT_EQ(IMA_VMW_GetMtuProperties(id(IMA_OBJECT_TYPE_PHBA, kPhba), mtu.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(mtu.u32(0), 1u);
    EXPECT_EQ(mtu.u32(4), 0u);
    EXPECT_EQ(mtu.u32(8), 8000u);
    for (size_t o = 12; o < 28; ++o) EXPECT_EQ(mtu.bytes[o], 0) << o;
    EXPECT_TRUE(mtu.intact());
}

INSTANTIATE_TEST_SUITE_P(Rows, Ports, ::testing::ValuesIn(kPortRows),
                         [](const auto &info) { return std::string(info.param.name); });

// A port with an IPv4 and an IPv6 address, on the generations that have IPv6.
class Ipv6Portals : public OnScenario<SimImaTest> {
  protected:
    void tweak(toka::sim::Host &host) override {
        toka::sim::Adapter &a = host.adapters.at(0);
        // Reads the member rather than the constant, so a derived fixture can choose another
        // vendor in its constructor, before tweak is run.
        a.vendor_id = vendor;
        toka::sim::Function &f = iscsi_function(host);
        toka::sim::seed_network(f);
        f.net.addresses.at(0).address = toka::sim::ipv4(10, 1, 2, 3);
        f.net.addresses.at(0).mask = {255, 255, 0, 0};
        f.net.gateway4 = toka::sim::ipv4(10, 1, 0, 1);
        toka::sim::IpRecord v6;
        v6.type = toka::sim::kIpv6Routable;
        // The braces set the leading bytes and clear the rest, so the last byte has to be assigned
        // after this line.
        v6.address = {0x20, 0x01, 0x0d, 0xb8};
        v6.address[15] = 0x42;
        // Appended behind the IPv4 entry, which stays at index 0.
        f.net.addresses.push_back(v6);
        f.net.gateway6 = {0xfe, 0x80};
        f.net.gateway6[15] = 0x01;
        f.net.ipv6_config_states = 0x400;  // auto-assignment
    }
    uint16_t vendor = toka::pci::kVendorPrimary;
};

TEST_P(Ipv6Portals, OneIdListsNameThePortsGroups) {
    // One pointer serves the whole test, so each list is freed before the next call overwrites it.
    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_VMW_GetLnpOidList(id(IMA_OBJECT_TYPE_PNP, kNic), &list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_LNP), ElementsAre(tag(kPhba)));
    IMA_FreeMemory(list);
    ASSERT_EQ(IMA_GetPnpOidList(id(IMA_OBJECT_TYPE_PHBA, kPhba), &list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_PNP), ElementsAre(tag(kNic)));
    IMA_FreeMemory(list);
    ASSERT_EQ(
        IMA_VMW_GetNetworkPortalOidList(id(IMA_OBJECT_TYPE_LHBA, std::string(kPhba) + "/LogicalHBA0"), &list),
        IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_NETWORK_PORTAL), ElementsAre(tag(kTcpip)));
    IMA_FreeMemory(list);
    // Takes no object id and so covers the whole host: both iSCSI ports appear, where the lists
    // above name one group each.
    ASSERT_EQ(IMA_GetLnpOidList(&list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_LNP),
                ElementsAre(tag(kPhba), tag("Quilmar0/iSCSIPhysicalHBA1")));
    IMA_FreeMemory(list);
}

TEST_P(Ipv6Portals, PortalAndIpRecordsOfTheMakersPortWithIpv6) {
    Guarded<IMA_NETWORK_PORTAL_PROPERTIES> portal(0x11);
    ASSERT_EQ(IMA_GetNetworkPortalProperties(id(IMA_OBJECT_TYPE_NETWORK_PORTAL, kTcpip), portal.get()),
              IMA_STATUS_SUCCESS);
    EXPECT_EQ(portal.u32(0), 1u);
    EXPECT_THAT(std::vector<uint8_t>(portal.bytes + 4, portal.bytes + 8), ElementsAre(10, 1, 2, 3));
    EXPECT_EQ(portal.u32(20), IMA_OBJECT_TYPE_LNP);
    EXPECT_EQ(portal.u32(28), tag(kPhba));
    EXPECT_TRUE(portal.intact());

    // This call allocates the record and the caller has to free it, unlike the calls that fill a
    // buffer passed in.
    IMA_VMW_NETWORK_PORTAL_PROPERTIES *record = nullptr;
    ASSERT_EQ(IMA_VMW_GetNetworkPortalProperties(id(IMA_OBJECT_TYPE_PHBA, kPhba), &record),
              IMA_STATUS_SUCCESS);
    ASSERT_NE(record, nullptr);
    const auto *b = reinterpret_cast<const uint8_t *>(record);
    EXPECT_THAT(std::vector<uint8_t>(b, b + 4), ElementsAre(10, 1, 2, 3));
    EXPECT_EQ(record->ipv4Valid, 1u);
    EXPECT_THAT(std::vector<uint8_t>(b + 8, b + 24),
                ElementsAre(0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x42));
    EXPECT_EQ(record->ipv6PrefixLength, 64u);
    EXPECT_EQ(record->ipv6ConfigMethod, 2u) << "auto-assigned";
    IMA_FreeMemory(record);

    Guarded<IMA_IP_PROPERTIES> ip(0x11);
    ASSERT_EQ(IMA_GetIpProperties(id(IMA_OBJECT_TYPE_PNP, kNic), ip.get()), IMA_STATUS_SUCCESS);
    // Pairs of offset and value. The gaps hold addresses rather than words: the mask starts at 20
    // and the gateway at 48, and both are checked as bytes below.
    const std::vector<std::pair<size_t, uint32_t>> words = {
        {0, 1}, {4, 0}, {8, 1}, {12, 1}, {16, 1}, {36, 1}, {40, 1}, {44, 1}, {64, 0}, {68, 0}, {96, 0}};
    for (const auto &[offset, value] : words) EXPECT_EQ(ip.u32(offset), value) << offset;
    EXPECT_THAT(std::vector<uint8_t>(ip.bytes + 20, ip.bytes + 24), ElementsAre(255, 255, 0, 0));
    EXPECT_THAT(std::vector<uint8_t>(ip.bytes + 48, ip.bytes + 52), ElementsAre(10, 1, 0, 1));
    EXPECT_EQ(ip.bytes[100], 0x11) << "the standard record is not cleared first";
    EXPECT_TRUE(ip.intact());

    Guarded<IMA_VMW_EXTENDED_IP_PROPERTIES> x(0x11);
    ASSERT_EQ(IMA_VMW_GetExtendedIpProperties(id(IMA_OBJECT_TYPE_PHBA, kPhba), x.get()), IMA_STATUS_SUCCESS);
    // The standard record's words at 0 to 44 reappear here eight bytes further on, so the mask
    // moves from 20 to 28 and the gateway from 48 to 56. The IPv6 words start at 72.
    const std::vector<std::pair<size_t, uint32_t>> xwords = {
        {0, 0},   {4, 1},   {8, 1},   {12, 0},  {16, 1},  {20, 1},  {24, 1},  {44, 1}, {48, 1},
        {52, 1},  {72, 1},  {76, 0},  {80, 1},  {84, 0},  {88, 1},  {92, 64}, {96, 1}, {100, 1},
        {104, 1}, {108, 1}, {112, 0}, {116, 0}, {120, 1}, {124, 1}, {128, 1}, {132, 0}};
    for (const auto &[offset, value] : xwords) EXPECT_EQ(x.u32(offset), value) << offset;
    EXPECT_THAT(std::vector<uint8_t>(x.bytes + 28, x.bytes + 32), ElementsAre(255, 255, 0, 0));
    EXPECT_THAT(std::vector<uint8_t>(x.bytes + 56, x.bytes + 60), ElementsAre(10, 1, 0, 1));
    EXPECT_THAT(std::vector<uint8_t>(x.bytes + 136, x.bytes + 152),
                ElementsAre(0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01));
    // The record was filled with 0x11 beforehand, so these zeros show that the extended record is
    // cleared, unlike the standard one.
    for (size_t o = 152; o < 336; ++o) EXPECT_EQ(x.bytes[o], 0) << o;
    EXPECT_TRUE(x.intact());
}

INSTANTIATE_TEST_SUITE_P(Generations, Ipv6Portals, ::testing::ValuesIn(kWithIpv6), scenario_test_name);

class ForeignVendor : public Ipv6Portals {
  protected:
    // An inherited member cannot go in the initialiser list, so it is assigned in the body.
    ForeignVendor() { vendor = toka::pci::kVendorSecondary; }
};

TEST_P(ForeignVendor, ExtendedIpRecordKeepsOnlyItsIpv4Part) {
    // Confirms that the other vendor id reached the tree; without it the refusal below could have
    // a different cause.
    ASSERT_EQ(toka::test::property_value(std::string(kPhba) + "/PCI/VendorID"), "0x7a5e");
    Guarded<IMA_VMW_EXTENDED_IP_PROPERTIES> x(0x11);
    EXPECT_EQ(IMA_VMW_GetExtendedIpProperties(id(IMA_OBJECT_TYPE_PNP, kNic), x.get()),
              IMA_ERROR_NOT_SUPPORTED);
    // The call fails and still leaves data behind: the IPv4 words and gateway are filled, while
    // bytes from 72 on are zero.
    EXPECT_EQ(x.u32(20), 1u);
    EXPECT_THAT(std::vector<uint8_t>(x.bytes + 56, x.bytes + 60), ElementsAre(10, 1, 0, 1));
    for (size_t o = 72; o < 336; ++o) EXPECT_EQ(x.bytes[o], 0) << o;
    EXPECT_TRUE(x.intact());
}

INSTANTIATE_TEST_SUITE_P(Generations, ForeignVendor, ::testing::ValuesIn(kWithIpv6), scenario_test_name);

// Adds no settings, but has to be a suite of its own because it runs over a different list of
// generations.
class PortalsWithoutIpv6 : public OnScenario<SimImaTest> {};

TEST_P(PortalsWithoutIpv6, WithoutIpv6NothingIsHandedOutAndTheIpv4PartStays) {
    // Checks the premise first: on these generations the tree itself reports no IPv6 state.
    ASSERT_EQ(toka::test::property_value(kTcpip + "/IPv6Configuration/IPv6State"), "N/A");
    // A marker that is never dereferenced. Being neither null nor a real record, it shows that the
    // failing call leaves the caller's pointer alone instead of clearing it.
    auto *const untouched = reinterpret_cast<IMA_VMW_NETWORK_PORTAL_PROPERTIES *>(0x1);
    IMA_VMW_NETWORK_PORTAL_PROPERTIES *record = untouched;
    EXPECT_EQ(IMA_VMW_GetNetworkPortalProperties(id(IMA_OBJECT_TYPE_NETWORK_PORTAL, kTcpip), &record),
              IMA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(record, untouched);
    Guarded<IMA_VMW_EXTENDED_IP_PROPERTIES> x(0x11);
    EXPECT_EQ(IMA_VMW_GetExtendedIpProperties(id(IMA_OBJECT_TYPE_PHBA, kPhba), x.get()),
              IMA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(x.u32(16), 1u) << "the IPv4 part is filled";
    EXPECT_EQ(x.u32(20), 1u);
    for (size_t o = 72; o < 336; ++o) EXPECT_EQ(x.bytes[o], 0) << o;
    EXPECT_TRUE(x.intact());
}

INSTANTIATE_TEST_SUITE_P(Generations, PortalsWithoutIpv6, ::testing::ValuesIn(kWithoutIpv6),
                         scenario_test_name);

}  // namespace
}  // namespace ima_test

// The IP setters end to end on the simulated adapter: what the port's actions and writes send to the
// firmware for the plug-in's address, mask, gateway, DHCP and IPv6 calls, and what they refuse.
#include <gmock/gmock.h>

#include <functional>

#include "ima_support.h"
#include "sim/model.h"

namespace ima_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// sent() pairs kNet with one of these opcodes to pick commands out of the journal. kDhcp serves
// both protocols; the tests tell them apart by the payload word at byte 4, 5 for IPv4 and 0x90 for
// IPv6.
constexpr uint8_t kNet = 2, kModifyIp = 0x15, kSetGateway = 0x17, kDhcp = 0x11, kRelease = 0x12;
// The two commands keep this word in different places: byte 4 of the payload for kModifyIp, byte 0
// for kSetGateway.
constexpr uint32_t kAdd = 1, kDelete = 2;
constexpr char kPhba[] = "Quilmar0/iSCSIPhysicalHBA0";
// These strings are built in the order they are defined, so kTcpip has to stay above kIpv6, which
// is made from it.
const std::string kTcpip = std::string(kPhba) + "/Network/TCPIPConfiguration";
const std::string kNic = std::string(kPhba) + "/Network/NICConfiguration";
const std::string kIpv6 = kTcpip + "/IPv6Configuration";

// 2001:db8::<last>, or fe80::<last>.
IMA_IP_ADDRESS v6(uint8_t last, bool link_local = false) {
    // The braces zero the whole record, so bytes 4 to 14 need no line of their own below. v6(5)
    // gives 20 01 0d b8, eleven zeros and 05.
    IMA_IP_ADDRESS ip{};
    // Zero marks the address as IPv6, which is what the IPv4 setters refuse.
    ip.ipv4Address = 0;
    ip.ipAddress[0] = link_local ? 0xfe : 0x20;
    ip.ipAddress[1] = link_local ? 0x80 : 0x01;
    // A link-local address keeps bytes 2 and 3 at zero: v6(2, true) is fe80::2.
    if (!link_local) ip.ipAddress[2] = 0x0d, ip.ipAddress[3] = 0xb8;
    ip.ipAddress[15] = last;
    return ip;
}

// Copies n payload bytes starting at offset, so bytes(e, 16, 4) yields bytes 16 to 19. The payload
// must reach offset + n; the range is not checked here.
std::vector<uint8_t> bytes(const toka::sim::JournalEntry &e, size_t offset, size_t n) {
    return {e.payload.begin() + static_cast<long>(offset), e.payload.begin() + static_cast<long>(offset + n)};
}

class Setters : public SimImaTest {
  protected:
    explicit Setters(std::string scenario) : SimImaTest(std::move(scenario)) {}
    void SetUp() override {
        SimImaTest::SetUp();
        // A read first, so the interface record the actions need is in place and the journal starts here.
        ASSERT_TRUE(toka::test::property_value(kTcpip + "/InitiatorIPAddress").has_value());
        // Tests that expect an empty journal rely on this: whatever is in it afterwards came from
        // the call under test.
        sim.clear_journal();
    }
    // Returns a reference into the live simulated adapter, so a test can plant a state before a
    // call and see what the firmware holds after it.
    toka::sim::IscsiNetwork &net() {
        for (toka::sim::Function &f : sim.host().adapters.at(0).functions)
            if (f.kind == toka::sim::Kind::Iscsi) return f.net;
        // ADD_FAILURE marks the test failed but does not leave the function, so a reference still
        // has to be returned.
        ADD_FAILURE() << "no iSCSI function";
        return sim.host().adapters.at(0).functions.at(0).net;
    }
    std::vector<toka::sim::JournalEntry> sent(uint8_t opcode) const { return sim.commands(kNet, opcode); }

  public:
    // The three ids are public because the lambdas in kAddressRows call them through a Setters
    // reference from outside the class.
    IMA_OID phba() { return id(IMA_OBJECT_TYPE_PHBA, kPhba); }
    IMA_OID pnp() { return id(IMA_OBJECT_TYPE_PNP, kNic); }
    IMA_OID portal() { return id(IMA_OBJECT_TYPE_NETWORK_PORTAL, kTcpip); }
};

struct AddressRow {
    const char *name;
    bool mask_set;  // the port has its address with the mask 255.255.0.0 before the call; else none
    std::function<IMA_STATUS(Setters &)> call;
    std::vector<uint8_t> address, mask;  // what the added record carries
};

// The parameter slot is taken by the table row, so the scenario is fixed here, unlike in the
// suites built on OnScenario.
class AddressSetters : public Setters, public ::testing::WithParamInterface<AddressRow> {
  protected:
    AddressSetters() : Setters("ferrox") {}
};

const AddressRow kAddressRows[] = {
    {"PortalAddressWithoutMask",
     false,
     [](Setters &t) {
         const IMA_IP_ADDRESS a = v4(10, 0, 0, 5);
         return IMA_SetNetworkPortalIpAddress(t.portal(), &a);
     },
     {10, 0, 0, 5},
     {255, 255, 255, 0}},
    {"PortalAddressKeepsTheMask",
     true,
     [](Setters &t) {
         const IMA_IP_ADDRESS a = v4(10, 0, 0, 5);
         return IMA_SetNetworkPortalIpAddress(t.portal(), &a);
     },
     {10, 0, 0, 5},
     {255, 255, 0, 0}},
    {"ExtendedPortalAddress",
     false,
     [](Setters &t) {
         // The last argument is the apply flag, 1 to set the address. The third is 0 here, where
         // the IPv6 tests pass 1.
         const IMA_IP_ADDRESS a = v4(10, 0, 0, 6);
         return IMA_VMW_SetNetworkPortalIpAddress(t.phba(), &a, 0, 1);
     },
     {10, 0, 0, 6},
     {255, 255, 255, 0}},
    {"MaskKeepsTheAddress",
     true,
     [](Setters &t) { return IMA_SetSubnetMask(t.phba(), v4(255, 255, 255, 128)); },
     {192, 168, 5, 22},
     {255, 255, 255, 128}},
    {"ExtendedMaskThroughThePnp",
     true,
     [](Setters &t) { return IMA_VMW_SetSubnetMask(t.pnp(), v4(255, 0, 0, 0)); },
     {192, 168, 5, 22},
     {255, 0, 0, 0}},
};

TEST_P(AddressSetters, ConfigureIPAddressGetsTheAddressAndTheMask) {
    const AddressRow &row = GetParam();
    // The starting state is written straight into the model rather than through a setter, so each
    // row begins from a known mask or from no address at all.
    if (row.mask_set)
        net().addresses.at(0).mask = {255, 255, 0, 0};
    else
        net().addresses.clear();  // no address yet: address and mask read 0.0.0.0
    ASSERT_EQ(row.call(*this), IMA_STATUS_SUCCESS) << toka::test::last_status().text;
    const auto modify = sent(kModifyIp);
    // This must stop the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(modify.empty());
    // Only the last command is judged, so the row does not depend on what was sent ahead of it.
    EXPECT_EQ(toka::test::le32(modify.back().payload, 4), kAdd);
    // The address starts at byte 16 and the mask at byte 32. IPv4 fills four bytes of the address
    // field, IPv6 all sixteen.
    EXPECT_EQ(bytes(modify.back(), 16, 4), row.address);
    EXPECT_EQ(bytes(modify.back(), 32, 4), row.mask);

    Guarded<IMA_IP_PROPERTIES> ip;
    // The same values are read back through the plug-in, which shows that its getters follow the
    // change. The mask is taken as raw bytes 20 to 23 of the record.
    ASSERT_EQ(IMA_VMW_GetIpProperties(phba(), ip.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(ip.bytes + 20, ip.bytes + 24), row.mask);
    IMA_NETWORK_PORTAL_PROPERTIES props{};
    ASSERT_EQ(IMA_GetNetworkPortalProperties(portal(), &props), IMA_STATUS_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(props.ipAddress.ipAddress, props.ipAddress.ipAddress + 4), row.address);
}

INSTANTIATE_TEST_SUITE_P(Rows, AddressSetters, ::testing::ValuesIn(kAddressRows),
                         [](const auto &info) { return std::string(info.param.name); });

// The IPv4 setters, alike on every generation.
class Ipv4Setters : public OnScenario<Setters> {};

// Every IPv4 setter refuses an IPv6 address before it touches the port.
TEST_P(Ipv4Setters, Ipv6AddressesAreRefusedByTheIpv4Setters) {
    const IMA_IP_ADDRESS a = v6(5);
    const std::vector<std::pair<const char *, std::function<IMA_STATUS()>>> calls = {
        {"portal address", [&] { return IMA_SetNetworkPortalIpAddress(portal(), &a); }},
        {"extended portal address", [&] { return IMA_VMW_SetNetworkPortalIpAddress(phba(), &a, 0, 1); }},
        {"mask", [&] { return IMA_SetSubnetMask(phba(), a); }},
        {"extended mask", [&] { return IMA_VMW_SetSubnetMask(pnp(), a); }},
        {"gateway", [&] { return IMA_SetDefaultGateway(pnp(), a); }},
    };
    // The journal is not cleared between calls, so it has to stay empty over all five. Calling
    // commands() without an opcode counts reads as well as writes.
    for (const auto &[name, call] : calls) {
        EXPECT_EQ(call(), IMA_ERROR_INVALID_PARAMETER) << name;
        EXPECT_THAT(sim.commands(), testing::IsEmpty()) << name;
    }
    // The model still has the scenario's own address, which ends in 22.
    EXPECT_EQ(net().addresses.at(0).address[3], 22);
}

TEST_P(Ipv4Setters, GatewayIsSetAndARefusedOneIsWrittenBack) {
    // Sets a known gateway first; the second half of the test needs it as the old one to restore.
    ASSERT_EQ(IMA_SetDefaultGateway(phba(), v4(192, 168, 5, 254)), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    EXPECT_THAT(bytes(sent(kSetGateway).back(), 8, 4), ElementsAre(192, 168, 5, 254));
    EXPECT_EQ(net().gateway4[3], 254);

    // Without this, the first call's commands would be counted among the three expected below.
    sim.clear_journal();
    // The model now refuses .99, so the failure comes from the firmware and not from a check of
    // the argument.
    net().refused_gateways.push_back(toka::sim::ipv4(192, 168, 5, 99));
    EXPECT_EQ(IMA_VMW_SetDefaultGateway(pnp(), v4(192, 168, 5, 99)), IMA_ERROR_INVALID_PARAMETER);
    const auto set = sent(kSetGateway);
    ASSERT_EQ(set.size(), 3u) << "the old one goes, the new one is refused, the old one comes back";
    EXPECT_EQ(toka::test::le32(set[0].payload, 0), kDelete);
    // A nonzero status in the journal shows that the firmware itself turned down .99. The full
    // sequence is delete .254, add .99 (refused), add .254.
    EXPECT_NE(set[1].status, 0u);
    EXPECT_THAT(bytes(set[1], 8, 4), ElementsAre(192, 168, 5, 99));
    EXPECT_EQ(toka::test::le32(set[2].payload, 0), kAdd);
    EXPECT_THAT(bytes(set[2], 8, 4), ElementsAre(192, 168, 5, 254));
    EXPECT_EQ(net().gateway4, toka::sim::ipv4(192, 168, 5, 254));
    IMA_IP_PROPERTIES ip{};
    // The plug-in must also report the restored gateway as valid, not just the model hold it.
    ASSERT_EQ(IMA_VMW_GetIpProperties(pnp(), &ip), IMA_STATUS_SUCCESS);
    EXPECT_EQ(ip.defaultGatewayValid, 1u);
    EXPECT_EQ(ip.defaultGateway.ipAddress[3], 254);
}

TEST_P(Ipv4Setters, DhcpMethod) {
    // The method is 0 or 1; 2 is the first value out of range.
    EXPECT_EQ(IMA_SetIpConfigMethod(pnp(), 2), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_THAT(sim.commands(), testing::IsEmpty()) << "no action runs";

    ASSERT_EQ(IMA_SetIpConfigMethod(pnp(), 1), IMA_STATUS_SUCCESS) << toka::test::last_status().text;
    ASSERT_EQ(sent(kDhcp).size(), 1u);
    EXPECT_EQ(toka::test::le32(sent(kDhcp)[0].payload, 4), 5u) << "IPv4 assignment";
    IMA_IP_PROPERTIES ip{};
    ASSERT_EQ(IMA_VMW_GetIpProperties(phba(), &ip), IMA_STATUS_SUCCESS);
    EXPECT_EQ(ip.dhcpConfigurationEnabled, 1u);

    // Turning DHCP off sends a release instead of another kDhcp command with a different argument.
    ASSERT_EQ(IMA_SetIpConfigMethod(pnp(), 0), IMA_STATUS_SUCCESS) << toka::test::last_status().text;
    EXPECT_EQ(sent(kRelease).size(), 1u);
    ASSERT_EQ(IMA_VMW_GetIpProperties(phba(), &ip), IMA_STATUS_SUCCESS);
    EXPECT_EQ(ip.dhcpConfigurationEnabled, 0u);
}

INSTANTIATE_TEST_SUITE_P(Generations, Ipv4Setters, ::testing::ValuesIn(kGenerations), scenario_test_name);

class Ipv6Setters : public OnScenario<Setters> {};

TEST_P(Ipv6Setters, Ipv6MethodAddressAndGateway) {
    struct Method {
        uint32_t method, enable;
        uint8_t opcode;
        const char *state;
    };
    // The enable flag alone decides the command: {0, 1} sends kDhcp just as {1, 1} does, and {1,
    // 0} sends a release just as {0, 0} does. The method value changes nothing.
    for (const Method &m : {Method{1, 1, kDhcp, "AutoAssign"}, Method{0, 0, kRelease, "Static"},
                            Method{0, 1, kDhcp, "AutoAssign"}, Method{1, 0, kRelease, "Static"}}) {
        // Each opcode occurs in two rows, so the count of one below holds only if the journal
        // starts empty for each row.
        sim.clear_journal();
        ASSERT_EQ(IMA_VMW_SetIpv6ConfigMethod(phba(), m.method, m.enable), IMA_STATUS_SUCCESS)
            << m.method << m.enable << toka::test::last_status().text;
        ASSERT_EQ(sent(m.opcode).size(), 1u) << m.method << m.enable;
        // The word is the same for assignment and release.
        EXPECT_EQ(toka::test::le32(sent(m.opcode)[0].payload, 4), 0x90u);
        EXPECT_EQ(toka::test::property_value(kIpv6 + "/IPv6State"), m.state);
    }

    sim.clear_journal();
    const IMA_IP_ADDRESS a = v6(5);
    ASSERT_EQ(IMA_VMW_SetNetworkPortalIpAddress(phba(), &a, 1, 1), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    auto modify = sent(kModifyIp);
    ASSERT_FALSE(modify.empty());
    EXPECT_EQ(toka::test::le32(modify.back().payload, 4), kAdd);
    EXPECT_EQ(bytes(modify.back(), 16, 16), std::vector<uint8_t>(a.ipAddress, a.ipAddress + 16));
    // The property spells the address out in full with capital digits, so 2001:db8::5 has no
    // shortened form here.
    EXPECT_EQ(toka::test::property_value(kIpv6 + "/InitiatorRoutableAddress1"),
              "2001:0DB8:0000:0000:0000:0000:0000:0005");
    IMA_VMW_NETWORK_PORTAL_PROPERTIES *record = nullptr;
    // The call hands out a record that the caller must free. The assertion comes before the first
    // use, so a failed call does not lead to a null pointer being read.
    ASSERT_EQ(IMA_VMW_GetNetworkPortalProperties(phba(), &record), IMA_STATUS_SUCCESS);
    EXPECT_THAT(record->ipv6Address, ElementsAreArray(a.ipAddress));
    IMA_FreeMemory(record);

    sim.clear_journal();
    ASSERT_EQ(IMA_VMW_SetNetworkPortalIpAddress(phba(), &a, 1, 0), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    modify = sent(kModifyIp);
    ASSERT_EQ(modify.size(), 1u) << "apply flag 0 clears the address";
    // The address argument is still passed, but with apply flag 0 the command is a delete and the
    // property falls back to all zeros.
    EXPECT_EQ(toka::test::le32(modify[0].payload, 4), kDelete);
    EXPECT_EQ(toka::test::property_value(kIpv6 + "/InitiatorRoutableAddress1"),
              "0000:0000:0000:0000:0000:0000:0000:0000");

    // The link-local gateway fe80::2 goes through the same call that takes IPv4 gateways; the
    // address's own type selects the IPv6 path.
    ASSERT_EQ(IMA_VMW_SetDefaultGateway(pnp(), v6(2, true)), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    EXPECT_EQ(toka::test::property_value(kIpv6 + "/DefaultIPv6Gateway"),
              "FE80:0000:0000:0000:0000:0000:0000:0002");
    IMA_VMW_EXTENDED_IP_PROPERTIES x{};
    ASSERT_EQ(IMA_VMW_GetExtendedIpProperties(phba(), &x), IMA_STATUS_SUCCESS);
    EXPECT_EQ(x.ipv6GatewayValid, 1u);
    EXPECT_EQ(x.ipv6Gateway[15], 2);
}

INSTANTIATE_TEST_SUITE_P(Generations, Ipv6Setters, ::testing::ValuesIn(kWithIpv6), scenario_test_name);

class SettersWithoutIpv6 : public OnScenario<Setters> {};

TEST_P(SettersWithoutIpv6, Ipv6IsRefusedByThePort) {
    const IMA_IP_ADDRESS a = v6(5);
    const std::vector<std::pair<const char *, std::function<IMA_STATUS()>>> calls = {
        {"method", [&] { return IMA_VMW_SetIpv6ConfigMethod(phba(), 0, 1); }},
        {"address", [&] { return IMA_VMW_SetNetworkPortalIpAddress(phba(), &a, 1, 1); }},
    };
    for (const auto &[name, call] : calls) {
        EXPECT_EQ(call(), IMA_ERROR_INVALID_PARAMETER) << name;
        // Both calls must also leave 291 as the library's last status, a detail that the plug-in's
        // broader error does not show.
        EXPECT_EQ(toka::test::last_status().code, 291u) << name;
    }
    // The port takes an IPv6 gateway write without doing anything; the plug-in does not report it done.
    EXPECT_EQ(IMA_VMW_SetDefaultGateway(phba(), v6(2, true)), IMA_ERROR_NOT_SUPPORTED);
    // The journal has been running since SetUp, so this covers all three calls: no address or
    // gateway command reached the firmware.
    EXPECT_TRUE(sent(kModifyIp).empty());
    EXPECT_TRUE(sent(kSetGateway).empty());
}

INSTANTIATE_TEST_SUITE_P(Generations, SettersWithoutIpv6, ::testing::ValuesIn(kWithoutIpv6),
                         scenario_test_name);

}  // namespace
}  // namespace ima_test

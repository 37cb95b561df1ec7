// The NIC and PCI services against the simulated adapter: PCI Express link texts, PCI location, MAC
// address, MTU and link-down reason, driver identity and the refused or absent host settings.
#include "backend/nic_services.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "firmware/cntr_attribs.h"
#include "firmware/records.h"
#include "support/startup_support.h"

namespace toka::test {
namespace {

// Puts the speed code at bit 16 and the width at bit 20 and leaves the low half zero. Speed 3 with
// width 16 makes 0x01030000, stored as the bytes 00 00 03 01. A speed code above 15 would run into
// the width bits.
void put_link_status(sim::Function &f, size_t offset, uint32_t speed_code, uint32_t width) {
    const uint32_t v = (speed_code << 16) | (width << 20);
    // Stored byte by byte, lowest first, so the layout does not depend on the byte order of the
    // machine running the test.
    for (int i = 0; i < 4; ++i) f.pci_config[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// One row of the link table: the codes planted in configuration space and the two texts the
// queries must give back for them.
struct LinkCase {
    uint32_t speed_code;
    uint32_t width;
    const char *speed;
    const char *bus_width;
};

// Plants the word of the current row at offset 208 in every function of adapter 0, so the NIC and
// the iSCSI query find the same link.
class PciExpress : public StartupTest, public ::testing::WithParamInterface<LinkCase> {
    void prepare() override {
        for (sim::Function &f : sim.host().adapters[0].functions)
            put_link_status(f, 208, GetParam().speed_code, GetParam().width);
    }
};

// Asks for speed and width through the NIC function and then through the iSCSI function. The
// journal then shows that each of the four queries sent a read of its own, so no answer comes from
// an earlier one.
TEST_P(PciExpress, LinkStatusWordGivesSpeedAndWidthTexts) {
    for (const char *path : {"Quilmar0/NICPhysicalHBA0", "Quilmar0/iSCSIPhysicalHBA0"}) {
        SCOPED_TRACE(path);
        toka_node *function = find_node(path);
        const uint32_t index = static_cast<uint32_t>(get_port_number(function));
        char speed[256] = {}, width[256] = {};
        ASSERT_EQ(TOKA_get_pci_express_data(index, 0, 0, 3, function, "PCIExpressLinkSpeed", speed), 0u);
        ASSERT_EQ(TOKA_get_pci_express_data(index, 0, 0, 3, function, "PCIExpressBusWidth", width), 0u);
        EXPECT_STREQ(speed, GetParam().speed);
        EXPECT_STREQ(width, GetParam().bus_width);
    }
    // Entries 0 and 1 date from start-up, 2 and 3 belong to the NIC queries, 4 and 5 to the iSCSI
    // ones. The device checks below rest on that order, so swapping the two paths in the loop
    // would break them.
    const auto reads = sim.commands(1, 0x48);
    ASSERT_EQ(reads.size(), 2u + 4u) << "the probes at start-up, then one read per query";
    // The payload carries the offset first and the length after it: 208 is where prepare() put the
    // word, 4 is its size in bytes.
    EXPECT_EQ(le32(reads.back().payload, 0), 208u);
    EXPECT_EQ(le32(reads.back().payload, 4), 4u);
    EXPECT_EQ(reads.back().device, sim::DeviceKind::Iscsi);
    EXPECT_EQ(reads[2].device, sim::DeviceKind::Nic);
}

// Speed codes 1 to 5 have a text of their own, while 0 and 7 read as N/A. The last row shows that
// the two texts are judged separately: an unknown speed does not hide a valid width of 2.
INSTANTIATE_TEST_SUITE_P(Codes, PciExpress,
                         ::testing::Values(LinkCase{1, 1, "2.5GT/s", "x1"}, LinkCase{2, 8, "5.0GT/s", "x8"},
                                           LinkCase{3, 16, "8.0GT/s", "x16"},
                                           LinkCase{4, 4, "16.0GT/s", "x4"}, LinkCase{5, 8, "32.0GT/s", "x8"},
                                           LinkCase{0, 0, "N/A", "N/A"}, LinkCase{7, 2, "N/A", "x2"}));

class NicServices : public StartupTest {};

TEST_F(NicServices, LinkOfAGroupThatIsNoFunctionReadsNotAvailableWithoutACommand) {
    // Start-up has already sent commands, so the journal must be emptied before it can show that
    // this query sends none.
    sim.clear_journal();
    char text[256] = {};
    EXPECT_EQ(TOKA_get_pci_express_data(1, 0, 0, 3, find_node("Quilmar0"), "PCIExpressLinkSpeed", text), 0u);
    EXPECT_STREQ(text, "N/A");
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(NicServices, FailedConfigurationReadIsStatus121) {
    // The return value says no more than that the call failed; the reason is found in the last
    // status, which is why both are checked.
    sim.fail_commands(1, 0x48, 1, 2);
    char text[256] = "untouched";
    EXPECT_EQ(TOKA_get_pci_express_data(1, 0, 0, 3, find_node("Quilmar0/iSCSIPhysicalHBA0"),
                                        "PCIExpressBusWidth", text),
              1u);
    EXPECT_EQ(last_status().code, 121u);
    EXPECT_EQ(last_status().text, "Cannot dump the config region for the given offset.");
}

TEST_F(NicServices, CurrentMacAddressIsWrittenWithDashesInLowerCase) {
    // The bytes are chosen for the format: 0xAB would show upper case, and 0x0E would show a
    // missing leading zero.
    sim.host().adapters[0].functions[0].permanent_mac = {0x02, 0x00, 0x00, 0xAB, 0xCD, 0x0E};
    toka_node *nic = find_node("Quilmar0/NICPhysicalHBA0");
    ASSERT_EQ(TOKA_get_nic_macaddress(nic), 0u);
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA0/MACAddress"), "02-00-00-ab-cd-0e");
    // The newest 0x01 command is the one this call sent, whatever start-up sent before it.
    const auto query = sim.commands(1, 0x01).back();
    EXPECT_EQ(query.payload[0], 1);
    EXPECT_EQ(query.payload[1], 1);
    EXPECT_EQ(query.device, sim::DeviceKind::Nic);

    // From here the same query is refused, which gives status 246. Setting the address fails with
    // a different status, 70, so a caller can tell a failed read from an unsupported write.
    sim.fail_commands(1, 0x01, 1, 2);
    EXPECT_EQ(TOKA_get_nic_macaddress(nic), 1u);
    EXPECT_EQ(last_status().code, 246u);
    EXPECT_EQ(TOKA_set_nic_macaddress(), 1u);
    EXPECT_EQ(last_status().code, 70u);
    EXPECT_EQ(last_status().text, "Setting this property is not supported in this OS.");
}

TEST_F(NicServices, MtuAndLinkDownReasonComeFromTheDriverAndARefusalIsAFailure) {
    sim.host().adapters[0].functions[0].mtu = 9000;
    sim.host().adapters[0].functions[0].link_down_reason = 3;
    toka_node *nic = find_node("Quilmar0/NICPhysicalHBA0");
    ASSERT_EQ(TOKA_get_nic_mtusize(nic, 1), 0u);
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA0/MTUSize"), "9000");

    sim.fail_driver(sim::DeviceKind::Nic, 4, 1, EIO);
    // The simulated MTU changes along with the refusal, so a 9000 found afterwards is the value
    // stored by the first call and not a fresh reading.
    sim.host().adapters[0].functions[0].mtu = 1500;
    EXPECT_EQ(TOKA_get_nic_mtusize(nic, 1), 1u);
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA0/MTUSize"), "9000") << "a refused request stores no MTU";

    toka_node *base_t = find_node("Quilmar0/PortDiscoveryAndConfiguration0/BaseT10G");
    // The link-down reason is filled in by the over-temperature call, which writes it into the
    // BaseT10G group it is given.
    ASSERT_EQ(TOKA_get_over_temperature(base_t, 1), 0u);
    EXPECT_EQ(value("Quilmar0/PortDiscoveryAndConfiguration0/BaseT10G/PHYLinkDownReason"), "3");
    EXPECT_EQ(TOKA_get_nic_mtusize(nic, 99), 1u) << "no such NIC function";
}

// With 0 as last argument the location is taken from the attribute block, with 1 from the host.
// The same block is passed in both cases, so the bus shows the source: 0x1a from the block, 0x5
// from the host.
TEST_F(NicServices, PciLocationComesFromAttributesOrForNicFunctionsFromTheHost) {
    uint8_t attributes[fw::cntr_attribs::kSize] = {};
    attributes[cntr_attribs::kPciBus] = 0x1a;
    attributes[cntr_attribs::kPciDevice] = 2;
    attributes[cntr_attribs::kPciFunction] = 7;
    std::snprintf(reinterpret_cast<char *>(attributes + cntr_attribs::kSerialNumber), 32, "SN-1");
    // Filled beforehand so that an output the call leaves alone cannot pass for a result.
    char bus[256] = "x", device[256] = "x", function[256] = "x", serial[256] = "x";
    ASSERT_EQ(TOKA_get_pci_bdf(1, bus, device, function, serial, 1, attributes, 0), 0u);
    EXPECT_STREQ(bus, "0x1a");
    EXPECT_STREQ(device, "0x2");
    EXPECT_STREQ(function, "0x7");
    EXPECT_STREQ(serial, "SN-1");

    ASSERT_EQ(TOKA_get_pci_bdf(2, bus, device, function, serial, 2, attributes, 1), 0u);
    EXPECT_STREQ(bus, "0x5");
    EXPECT_STREQ(function, "0x1");
    EXPECT_STREQ(serial, "0");

    // A failed host lookup must leave the caller's bus text as it was. The null block further down
    // is refused too, because with 0 as last argument there is nothing else to read from.
    std::snprintf(bus, sizeof bus, "kept");
    EXPECT_EQ(TOKA_get_pci_bdf(1, bus, device, function, serial, 1, attributes, 1), 1u);
    EXPECT_STREQ(bus, "kept");
    EXPECT_EQ(TOKA_get_pci_bdf(1, bus, device, function, serial, 1, nullptr, 0), 1u);
}

// Each of these calls reports success, even with a null node or a property that is not in the
// tree, so a caller cannot take the return value as proof that a setting was read.
TEST_F(NicServices, HostSettingsThisHostDoesNotOfferReadNotAvailable) {
    char text[256] = {};
    EXPECT_EQ(TOKA_get_nic_ipaddress(nullptr, text), 0u);
    EXPECT_STREQ(text, "N/A");
    toka_node *nic = find_node("Quilmar0/NICPhysicalHBA0");
    EXPECT_EQ(TOKA_get_address_origin(nic), 0u) << "a missing property is no failure";
    EXPECT_EQ(TOKA_get_nic_gateway(nullptr, nic), 0u);
    EXPECT_EQ(TOKA_enumerate_nic_domain(), 0u);
    EXPECT_EQ(TOKA_update_nic_port_number(), 0u);
}

TEST_F(NicServices, DriverIdentityNeedsItsDriverGroup) {
    EXPECT_EQ(TOKA_get_driver_name(find_node("Quilmar0"), 1, 2), 1u);
    EXPECT_EQ(TOKA_get_driver_version(find_node("Quilmar0/NICPhysicalHBA0"), 1, 2, nullptr, 0), 1u);
    // The name is not stored in the group passed in but in the Driver group beneath it.
    EXPECT_EQ(TOKA_get_driver_name(find_node("Quilmar0/NICPhysicalHBA0"), 1, 3), 0u);
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA0/Driver/DriverName"), "qm2net.o");
}

// Starts the other scenario and plants speed 2 and width 4, the word 0x00420000, at offset 164
// instead of 208.
class VondrelLink : public StartupTest {
  public:
    VondrelLink() : StartupTest("vondrel") {}
    void prepare() override {
        for (sim::Function &f : sim.host().adapters[0].functions) put_link_status(f, 164, 2, 4);
    }
};

TEST_F(VondrelLink, LinkIsReadThroughTheNicDriverAlsoForAnIscsiFunction) {
    char speed[256] = {}, width[256] = {};
    toka_node *iscsi = find_node("Quilmar0/iSCSIPhysicalHBA0");
    ASSERT_EQ(TOKA_get_pci_express_data(1, 0, 0, 4, iscsi, "PCIExpressLinkSpeed", speed), 0u);
    // The short name "Width" is answered with the bus width as well, so the full property name is
    // not required.
    ASSERT_EQ(TOKA_get_pci_express_data(1, 0, 0, 4, find_node("Quilmar0/NICPhysicalHBA1"), "Width", width),
              0u);
    EXPECT_STREQ(speed, "5.0GT/s");
    EXPECT_STREQ(width, "x4");
    size_t config_reads = 0;
    // Counts the driver requests with number 8 over the whole journal, start-up included. Two in
    // total means one for each query, and none of them sent as a firmware command.
    for (const auto &e : sim.journal()) config_reads += !e.firmware && e.request == 8;
    EXPECT_EQ(config_reads, 2u);
}

}  // namespace
}  // namespace toka::test

// iSNS discovery of an iSCSI function through the tag API: iSNSEnabled and the iSNSServer instances kept
// in step with the firmware's discovery parameters.
#include <gtest/gtest.h>

#include <string>

#include "backend/host_services.h"
#include "firmware/codec.h"
#include "net_fixture.h"
#include "schema/constructors_iscsi.h"

namespace toka::test {
namespace {

constexpr uint8_t kNet = 2, kGetDiscovery = 0x1C, kSetDiscovery = 0x1D;

// Runs the iSNS actions and properties as a client and checks both ends: the iSNSServer instances
// in the tree and the payload of the last set command sent to the firmware.
class Isns : public IscsiNetTest {
  protected:
    explicit Isns(std::string scenario = "ferrox") : IscsiNetTest(std::move(scenario)) {}
    void SetUp() override {
        IscsiNetTest::SetUp();
        // A logical HBA is made when start-up left none. The journal is cleared after that, so
        // last_set sees just what a test itself sends.
        if (find_node(phba() + "/LogicalHBA0") == nullptr) make(initialize_LogicalHBA, find_node(phba()));
        sim.clear_journal();
    }
    std::string isns() const { return phba() + "/iSNS"; }
    Numbers servers() const { return instances(tag_at(isns()), "iSNSServer"); }
    codec::View record() {
        // The view works on the simulator's own bytes, so a put through it changes what the
        // library next reads from the firmware.
        return codec::View(function().initiator.discovery.data(), function().initiator.discovery.size());
    }
    std::vector<uint8_t> last_set() const {
        const auto sets = sim.commands(kNet, kSetDiscovery);
        return sets.empty() ? std::vector<uint8_t>{} : sets.back().payload;
    }
};

TEST_F(Isns, ConfigureWritesEntryZeroAndAddsOneInstancePerNewServer) {
    // Bit 6 is set beforehand so that the expected flag word, bit 4 alone, proves the old source
    // was cleared and not merely absent.
    record().put_u16(544, 1u << 6);
    ASSERT_EQ(act(isns(), "ConfigureiSNSServer", {"10.1.1.5"}).result, 0u);
    const auto sent = last_set();
    ASSERT_EQ(sent.size(), 888u);
    EXPECT_EQ(le16(sent, 544), 1u << 4) << "set by hand, DHCP cleared";
    EXPECT_EQ(le32(sent, 772), 1u);
    EXPECT_EQ(sent[776 + 3], 1u);
    // The entry starts at offset 776 of the 888 bytes. The address stands in network order at 780
    // to 783, while the port at 800 is little-endian and takes 3205 when the action gives none.
    EXPECT_EQ((std::vector<uint8_t>(sent.begin() + 780, sent.begin() + 784)),
              (std::vector<uint8_t>{10, 1, 1, 5}));
    EXPECT_EQ(le16(sent, 776 + 24), 3205u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(sent.data() + 548)),
              "iqn.1998-01.com.vmware:esx-host")
        << "the initiator name read through its handler";
    EXPECT_EQ(servers(), (Numbers{0}));
    EXPECT_EQ(stored_value(isns() + "/iSNSServer0/IPAddress"), "10.1.1.5");
    EXPECT_EQ(stored_value(isns() + "/iSNSServer0/PortNumber"), "3205");
    toka_node *server = find_node(isns() + "/iSNSServer0");
    ASSERT_NE(server, nullptr);
    EXPECT_NE(group_of(server)->creator, nullptr) << "a restore can replay it";
    EXPECT_STREQ(group_of(server)->params[0], "10.1.1.5");

    // The port left out before counts as 3205, so naming it matches the existing instance. A
    // server with another address then gets instance 1, although the firmware's record still holds
    // one entry.
    ASSERT_EQ(act(isns(), "ConfigureiSNSServer", {"10.1.1.5", "3205"}).result, 0u);
    EXPECT_EQ(servers(), (Numbers{0})) << "the same server again";
    ASSERT_EQ(act(isns(), "ConfigureiSNSServer", {"10.1.1.6", "3300"}).result, 0u);
    EXPECT_EQ(servers(), (Numbers{0, 1})) << "the older instance stays";
    EXPECT_EQ(le32(last_set(), 772), 1u) << "entry 0 overwritten";
    EXPECT_EQ(last_set()[783], 6u);
}

TEST_F(Isns, EnabledFollowsBitZeroAndASetSendsNoServers) {
    EXPECT_EQ(read(isns() + "/iSNSEnabled").value, "No");
    EXPECT_EQ(write(isns() + "/iSNSEnabled", "Yes"), 0u);
    EXPECT_EQ(le16(last_set(), 544), 1u);
    EXPECT_EQ(read(isns() + "/iSNSEnabled").value, "Yes");
    sim.clear_journal();
    // Case does not matter, and asking for the state already in force sends no set command.
    EXPECT_EQ(write(isns() + "/iSNSEnabled", "yes"), 0u);
    EXPECT_TRUE(sim.commands(kNet, kSetDiscovery).empty()) << "already enabled";
    ASSERT_EQ(act(isns(), "ConfigureiSNSServer", {"10.1.1.5"}).result, 0u);
    // Disabling clears the whole flag word, including the bit 4 that a configure sets, and takes
    // the server count from 1 to 0.
    EXPECT_EQ(write(isns() + "/iSNSEnabled", "No"), 0u);
    EXPECT_EQ(le32(last_set(), 772), 0u);
    EXPECT_EQ(le16(last_set(), 544), 0u);
    // The failing command shows that the property is read from the firmware and not answered from
    // a stored value.
    sim.fail_commands(kNet, kGetDiscovery, 1, 2);
    EXPECT_EQ(read(isns() + "/iSNSEnabled").result, 1u);
    EXPECT_EQ(last_status().code, 80u);
}

TEST_F(Isns, EnablingKeepsTheConfiguredServerAndDisablingSendsNone) {
    ASSERT_EQ(act(isns(), "ConfigureiSNSServer", {"10.1.1.5", "3300"}).result, 0u);
    const std::vector<uint8_t> configured = last_set();
    ASSERT_EQ(write(isns() + "/iSNSEnabled", "Yes"), 0u);
    std::vector<uint8_t> sent = last_set();
    ASSERT_EQ(sent.size(), 888u);
    // The flag word becomes bit 0 alone, yet count and entry are sent back as configured: the
    // bytes from 776 to the end equal those of the earlier command.
    EXPECT_EQ(le16(sent, 544), 1u);
    EXPECT_EQ(le32(sent, 772), 1u) << "the administrator's server stays";
    EXPECT_EQ((std::vector<uint8_t>(sent.begin() + 776, sent.end())),
              (std::vector<uint8_t>(configured.begin() + 776, configured.end())));
    EXPECT_EQ(servers(), (Numbers{0}));
    ASSERT_EQ(write(isns() + "/iSNSEnabled", "No"), 0u);
    sent = last_set();
    EXPECT_EQ(le16(sent, 544), 0u);
    EXPECT_EQ(le32(sent, 772), 0u);
    EXPECT_EQ((std::vector<uint8_t>(sent.begin() + 776, sent.end())), std::vector<uint8_t>(112, 0))
        << "the empty record an erase relies on";
}

TEST_F(Isns, TheSoftwareStackStandsInForTheFirmware) {
    ASSERT_EQ(act(isns(), "ConfigureiSNSServer", {"10.1.1.5"}).result, 0u);
    sim.clear_journal();
    OPEN_ISCSI_DRIVER_LOADED = 1;
    // The flag is global. Results are gathered while it is set and checked once it is 0 again, so
    // no check runs under the changed setting.
    const ActionRun configure = act(isns(), "ConfigureiSNSServer", {"10.1.1.6"});
    const ActionRun remove = act(isns(), "DeleteiSNSServer", {"0"});
    TOKA_refresh_group(tag_at(isns()));
    const uint32_t refresh_status = last_status().code;
    OPEN_ISCSI_DRIVER_LOADED = 0;
    EXPECT_EQ(configure.result, 1u);
    EXPECT_EQ(configure.status.code, 340u);
    EXPECT_EQ(remove.result, 1u);
    EXPECT_EQ(remove.status.code, 340u);
    EXPECT_EQ(refresh_status, 340u) << "the refresh asks the stack";
    EXPECT_TRUE(sim.commands().empty()) << "nothing reaches the firmware";
    EXPECT_EQ(servers(), (Numbers{0}));
}

TEST_F(Isns, RefreshDropsTheInstancesWhenTheFirmwareHasNoServer) {
    ASSERT_EQ(act(isns(), "ConfigureiSNSServer", {"10.1.1.5"}).result, 0u);
    record().put_u32(772, 0);
    EXPECT_EQ(TOKA_refresh_group(tag_at(isns())), 0u);
    EXPECT_TRUE(servers().empty());
}

TEST_F(Isns, DeleteSendsOneServerLessAndNeverBelowZero) {
    ASSERT_EQ(act(isns(), "ConfigureiSNSServer", {"10.1.1.5"}).result, 0u);
    const ActionRun missing = act(isns(), "DeleteiSNSServer", {"2"});
    EXPECT_EQ(missing.result, 1u);
    EXPECT_EQ(missing.status.code, 20u);
    record().put_u32(772, 0);  // another client removed it meanwhile
    ASSERT_EQ(act(isns(), "DeleteiSNSServer", {"0"}).result, 0u);
    // One less than a count of 0 would wrap to 4294967295 in an unsigned field, so the count has
    // to stay at 0 while the instance is still dropped.
    EXPECT_EQ(le32(last_set(), 772), 0u);
    EXPECT_EQ(le16(last_set(), 544) & (1u << 4), 1u << 4);
    EXPECT_TRUE(servers().empty());
}

TEST_F(Isns, AnUnreachableServerIsReportedAndTheActionGoesOn) {
    net().isns_unreachable = true;
    // Result 0 with status 32 is a warning: the server is recorded in the tree although it did not
    // answer.
    const ActionRun r = act(isns(), "ConfigureiSNSServer", {"10.1.1.5"});
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status.code, 32u);
    EXPECT_EQ(servers(), (Numbers{0}));
    const ActionRun dhcp = act(isns(), "DiscoveryiSNSThruDHCP");
    EXPECT_EQ(dhcp.result, 0u);
    EXPECT_EQ(le16(last_set(), 544) & ((1u << 4) | (1u << 6)), 1u << 6);
    EXPECT_EQ(act(isns(), "ConfigureiSNSServer", {"not-an-address"}).status.code, 6u);
}

// The generation that keeps one iSNS server only.
using OneServerIsns = OnScenario<Isns>;

TEST_P(OneServerIsns, KeepsOneServerAndRefusesASecondBeforeAnyCommand) {
    ASSERT_EQ(act(isns(), "ConfigureiSNSServer", {"10.1.1.5"}).result, 0u);
    // Cleared after the first configure, so the empty journal shows that the second was refused
    // without a single command, not even a read.
    sim.clear_journal();
    const ActionRun second = act(isns(), "ConfigureiSNSServer", {"10.1.1.6"});
    EXPECT_EQ(second.result, 1u);
    EXPECT_EQ(second.status.code, 81u);
    EXPECT_TRUE(sim.commands().empty());
}

INSTANTIATE_TEST_SUITE_P(Generations, OneServerIsns, ::testing::Values("qm3"), scenario_test_name);

}  // namespace
}  // namespace toka::test

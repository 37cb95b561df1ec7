// Port groups at start-up: one per port with a physical function, their priority groups, the
// application TLVs of the three DCBX views (the administrator's as persistent groups), the record they
// share with their function, and what a failing DCBX read leaves out.
#include <cstring>
#include <string>
#include <vector>

#include "backend/tree_helpers.h"
#include "firmware/codec.h"
#include "support/startup_support.h"

namespace toka::test {
namespace {

const std::string kPort0 = "Quilmar0/PortDiscoveryAndConfiguration0";
const std::string kTlvs = kPort0 + "/DCBX/ApplicationTLVGroups";

class PortGroups : public StartupTest {};

TEST_F(PortGroups, EachPortHasEightPriorityGroupsInEachView) {
    for (const char *view : {"AdministratorPGSetting", "OperationalPGSettings", "PeerPGSetting"}) {
        SCOPED_TRACE(view);
        EXPECT_EQ(instances(kPort0 + "/DCBX/PriorityGroups/" + view, "PG"),
                  (std::vector<std::string>{"PG0", "PG1", "PG2", "PG3", "PG4", "PG5", "PG6", "PG7"}));
    }
}

TEST_F(PortGroups, ApplicationTlvsOfEachViewCarryTheFirmwaresEntries) {
    // The simulated firmware reports iSCSI (priority 4) and FCoE (priority 3) for the administrator and
    // the operational view, iSCSI alone for the peer.
    EXPECT_EQ(instances(kTlvs + "/AdministratorTLVSetting", "ApplicationTLV").size(), 2u);
    EXPECT_EQ(instances(kTlvs + "/OperationalTLVSettings", "ApplicationTLV").size(), 2u);
    EXPECT_EQ(instances(kTlvs + "/PeerTLVSetting", "ApplicationTLV").size(), 1u);
    const std::string iscsi = kTlvs + "/AdministratorTLVSetting/ApplicationTLV0";
    EXPECT_EQ(value(iscsi + "/ProtocolSelector"), "1");
    EXPECT_EQ(value(iscsi + "/ProtocolID"), "0xcbc");
    EXPECT_EQ(value(iscsi + "/OUI"), "0x00");
    EXPECT_EQ(value(iscsi + "/PriorityBitMap"), "0x10");
    EXPECT_EQ(value(kTlvs + "/OperationalTLVSettings/ApplicationTLV1/ProtocolID"), "0x8906");
    EXPECT_EQ(value(kTlvs + "/OperationalTLVSettings/ApplicationTLV1/PriorityBitMap"), "0x08");

    // Each view was read with its setting byte, on the port, through the iSCSI device of that port.
    const auto reads = sim.commands(16, 0x01);
    ASSERT_EQ(reads.size(), 6u) << "three views on each of two ports";
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].payload[0], i % 3);
        EXPECT_EQ(reads[i].header.port, i / 3);
        EXPECT_EQ(reads[i].device, sim::DeviceKind::Iscsi);
    }
}

TEST_F(PortGroups, AdministratorTlvsArePersistentAsIfAddedByTheirAction) {
    uint32_t tags[64] = {};
    int32_t count = 64;
    ASSERT_EQ(TOKA_get_persistent_nodes(tags, &count), 0u);
    // Two administrator TLVs on each of the two ports, and nothing else.
    ASSERT_EQ(count, 4);
    const int32_t first = find_tag(kTlvs + "/AdministratorTLVSetting/ApplicationTLV0");
    persistence_info info{};
    ASSERT_EQ(TOKA_get_persistence_info(first, &info), 0u);
    EXPECT_EQ(static_cast<int32_t>(info.creator_tag), find_tag(kTlvs + "/AdministratorTLVSetting"));
    EXPECT_EQ(static_cast<int32_t>(info.action_tag),
              find_tag(kTlvs + "/AdministratorTLVSetting/AddApplicationTLV"));
    // ProtocolSelector, ProtocolID, PriorityBitMap and OUI as decimal texts; the last two empty.
    EXPECT_STREQ(info.params[0], "1");
    EXPECT_STREQ(info.params[1], "3260");
    EXPECT_STREQ(info.params[2], "16");
    EXPECT_STREQ(info.params[3], "0");
    EXPECT_STREQ(info.params[4], "");
    EXPECT_STREQ(info.params[5], "");
    EXPECT_NE(TOKA_get_persistence_info(find_tag(kTlvs + "/OperationalTLVSettings/ApplicationTLV0"), &info),
              0u);
}

TEST_F(PortGroups, PortGroupAddressesItsCommandsThroughItsFunctionsRecordWithoutOwningIt) {
    toka_node *port = find_node(kPort0);
    toka_node *function = find_node("Quilmar0/iSCSIPhysicalHBA0");
    ASSERT_NE(toka_nhandle_of(port), nullptr);
    EXPECT_EQ(toka_nhandle_of(port), toka_nhandle_of(function))
        << "the port shares the iSCSI function's record";
    EXPECT_EQ(toka_nhandle_of(port)->owner, function);
    EXPECT_EQ(get_port_number(port), get_port_number(function));
    EXPECT_EQ(get_phba_port_number(find_node(kPort0 + "/DCBX")), 0);
    EXPECT_EQ(get_phba_port_number(find_node("Quilmar0/PortDiscoveryAndConfiguration1/DCBX")), 1);
    // Purging the ports leaves the function's record alone; the fixture's teardown releases it once.
    EXPECT_EQ(purge_nodes_within(find_node("Quilmar0"), "PortDiscoveryAndConfiguration"), 0u);
    ASSERT_NE(toka_nhandle_of(function), nullptr);
    EXPECT_EQ(toka_nhandle_of(function)->sharers, 0u);
}

// A DCBX answer whose administrator entry has priority flags 0 and 3 set and a flag byte of 2, which
// does not count as set.
sim::Answer flagged_entries(sim::Command &c) {
    codec::View r(c.payload.data(), c.payload.size());
    r.fill(1, 0, 311);
    r.put_u16(72, 0x0CBC);
    r.put_u8(72 + 2, 1);
    r.put_u8(72 + 3, 1);
    r.put_u8(72 + 8 + 0, 1);
    r.put_u8(72 + 8 + 3, 1);
    r.put_u8(72 + 8 + 5, 2);
    // An entry marked 2 is not in use.
    r.put_u16(88, 0x8906);
    r.put_u8(88 + 3, 2);
    return {};
}

class FlaggedTlvs : public StartupTest {
    void prepare() override { sim.answer(16, 0x01, 0, flagged_entries); }
};

TEST_F(FlaggedTlvs, PriorityBitMapHasABitForEachFlagThatIsOne) {
    const std::string admin = kTlvs + "/AdministratorTLVSetting";
    ASSERT_EQ(instances(admin, "ApplicationTLV").size(), 1u);
    EXPECT_EQ(value(admin + "/ApplicationTLV0/PriorityBitMap"), "0x09");
    persistence_info info{};
    ASSERT_EQ(TOKA_get_persistence_info(find_tag(admin + "/ApplicationTLV0"), &info), 0u);
    EXPECT_STREQ(info.params[2], "9");
}

class PeerReadFails : public StartupTest {
    void prepare() override {
        // The peer view of port 0 is the third DCBX read.
        sim.answer(16, 0x01, 0, [](sim::Command &c) -> sim::Answer {
            if (c.payload[0] == 2 && c.header.port == 0) return {2, 0, std::nullopt};
            return flagged_entries(c);
        });
    }
};

TEST_F(PeerReadFails, ThatPortKeepsItsEarlierViewsAndTheOtherPortIsWhole) {
    EXPECT_EQ(instances(kTlvs + "/AdministratorTLVSetting", "ApplicationTLV").size(), 1u);
    EXPECT_EQ(instances(kTlvs + "/OperationalTLVSettings", "ApplicationTLV").size(), 1u);
    EXPECT_TRUE(instances(kTlvs + "/PeerTLVSetting", "ApplicationTLV").empty());
    EXPECT_EQ(instances("Quilmar0/PortDiscoveryAndConfiguration1/DCBX/ApplicationTLVGroups/PeerTLVSetting",
                        "ApplicationTLV")
                  .size(),
              1u);
}

// Functions on ports 0 and 2 only: instance numbers follow creation, PortNumber the port.
class SparsePorts : public StartupTest {
  public:
    SparsePorts() : StartupTest("nic-only") {}
    void prepare() override {
        sim.host().adapters[0].port_count = 4;
        sim.host().adapters[0].functions[1].port = 2;
    }
};

TEST_F(SparsePorts, PortGroupsAreNumberedInCreationOrder) {
    EXPECT_EQ(instances("Quilmar0", "PortDiscoveryAndConfiguration"),
              (std::vector<std::string>{"PortDiscoveryAndConfiguration0", "PortDiscoveryAndConfiguration1"}));
    EXPECT_EQ(value("Quilmar0/PortDiscoveryAndConfiguration0/PortNumber"), "0");
    EXPECT_EQ(value("Quilmar0/PortDiscoveryAndConfiguration1/PortNumber"), "2");
    EXPECT_EQ(get_port_bitmap(0, 0), 2u);
    EXPECT_EQ(get_port_bitmap(0, 1), 4u);
    EXPECT_EQ(get_port_bitmap(0, 2), 2u);
    // Without an iSCSI function the DCBX reads travel on the NIC device.
    for (const auto &read : sim.commands(16, 0x01)) EXPECT_EQ(read.device, sim::DeviceKind::Nic);
}

}  // namespace
}  // namespace toka::test

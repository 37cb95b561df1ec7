// LLDP through the tag API: the switches and their set record, the display texts of subtypes and
// capabilities, texts that fill their fields, a port without physical function, and the counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/state.h"
#include "port/port_fixture.h"

namespace toka::test {
namespace {

// Reads and sets LLDP tags by path and compares the shown text with the model's records. One read
// of a tag sends a single command and fills its whole group, so tests get one property and look at
// its neighbours with stored, which sends nothing more. Command 0x01 fetches the local or the peer
// record, 0x02 writes the local switches and 0x03 fetches the counters. A set first reads the
// record, changes one switch and writes all of them back.
constexpr uint8_t kLldp = 15;

std::string local(const std::string &property, const std::string &port = kPort0) {
    return port + "/LLDP/LocalConfiguration/" + property;
}
std::string peer(const std::string &property, const std::string &port = kPort0) {
    return port + "/LLDP/PeerConfiguration/" + property;
}

class LldpTest : public PortTest {};

TEST_F(LldpTest, SwitchSetCarriesTheOtherSwitchesAsRead) {
    // Transmit and receive share the first byte: clearing transmit turns 0x03 into 0x02, and
    // receive stays enabled. The other four switches have a byte each.
    port(0).lldp_local.switches = {0x03, 1, 1, 1, 1};
    EXPECT_EQ(set(local("TxState"), "Disabled"), 0u);
    EXPECT_EQ(last_payload(kLldp, 0x02), (std::vector<uint8_t>{0x02, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(stored(local("TxState")), "Disabled");
    EXPECT_EQ(get(local("TxState")).value, "Disabled");
    EXPECT_EQ(get(local("RxState")).value, "Enabled");

    sim.clear_journal();
    // The value matches the current one when case is ignored, so the record is read but not
    // written.
    EXPECT_EQ(set(local("SystemNameTLV"), "enabled"), 0u);
    EXPECT_EQ(sent(kLldp, 0x01), 1u);
    EXPECT_EQ(sent(kLldp, 0x02), 0u);

    EXPECT_EQ(set(local("SystemCapabilitiesTLV"), "Disabled"), 0u);
    EXPECT_EQ(last_payload(kLldp, 0x02), (std::vector<uint8_t>{0x02, 1, 1, 1, 0, 0, 0, 0}));

    // A failed write leaves the stored text at the old value.
    sim.fail_commands(kLldp, 0x02, 1, 2, 2);
    EXPECT_EQ(set(local("PortDescriptionTLV"), "Disabled"), 5u);
    EXPECT_EQ(last_status().code, 106u);
    EXPECT_EQ(stored(local("PortDescriptionTLV")), "Enabled");
}

TEST_F(LldpTest, SubtypesAndCapabilitiesByName) {
    // Chassis and port subtypes have separate name tables: 1 is a component in one and an alias in
    // the other. Rows 0 and 8 lie just outside the known range of 1 to 7. Several capability bits
    // still give one name: 0x14 has bits 2 and 4 set and shows Bridge, the lower one.
    struct Row {
        uint32_t chassis, port_subtype, capabilities;
        const char *chassis_text, *port_text, *capability_text;
    } rows[] = {
        {4, 6, 0x14, "MAC Address", "Agent Circuit Id", "Bridge"},
        {1, 1, 0x01, "Chassis Component", "Interface Alias", "Other"},
        {7, 7, 0x80, "Locally Assigned", "Locally Assigned", "Station"},
        {0, 0, 0x100, "Unknown", "Unknown", "Unknown"},
        {8, 8, 0, "Unknown", "Unknown", "Unknown"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.chassis);
        port(0).lldp_peer.chassis_subtype = row.chassis;
        port(0).lldp_peer.port_subtype = row.port_subtype;
        port(0).lldp_peer.capabilities = row.capabilities;
        EXPECT_EQ(get(peer("ChassisType")).value, row.chassis_text);
        EXPECT_EQ(stored(peer("PortType")), row.port_text);
        EXPECT_EQ(stored(peer("SystemCapabilities")), row.capability_text);
    }
    // The rows leave these fields alone, so they show the model's own defaults.
    EXPECT_EQ(stored(peer("SystemName")), "switch-7");
    EXPECT_EQ(stored(peer("TTL")), "120");
    EXPECT_EQ(le32(sim.commands(kLldp, 0x01).back().payload, 0), 1u) << "the peer's record asked for";
}

TEST_F(LldpTest, PeerReadLeavesLocalSwitchesAlone) {
    // This read loads the local group as enabled. Both model records are then switched off, so a
    // peer read that touched the local group would show up as Disabled.
    EXPECT_EQ(get(local("TxState")).value, "Enabled");
    port(0).lldp_peer.switches = {0, 0, 0, 0, 0};
    port(0).lldp_local.switches = {0, 0, 0, 0, 0};
    get(peer("ChassisId"));
    for (const char *s : {"TxState", "RxState", "SystemNameTLV"}) EXPECT_EQ(stored(local(s)), "Enabled") << s;
}

TEST_F(LldpTest, TextsAreReadOnlyToTheEndOfTheirFields) {
    // The text takes up the entire field and leaves no room for a terminating zero.
    port(0).lldp_peer.chassis_id = std::string(256, 'c');
    port(0).lldp_peer.port_id = "after";  // the next field, right behind the unterminated one
    port(0).lldp_peer.system_description = std::string(512, 'd');
    EXPECT_EQ(get(peer("ChassisId")).result, 0u);
    // A value holds at most 255 characters: the field's text is cut there, and nothing beyond it is read.
    EXPECT_EQ(stored(peer("ChassisId")), std::string(255, 'c'));
    EXPECT_EQ(stored(peer("PortId")), "after");
    EXPECT_EQ(stored(peer("SystemDescription")), std::string(255, 'd'));
}

TEST_F(LldpTest, PortWithoutPhysicalFunction) {
    // Clears the presence bit of port 0. Local configuration then shows defaults without asking
    // the adapter, while the counters have no defaults to show and fail with 107.
    toka_glob.port_bitmap[0][0] = 0;
    EXPECT_EQ(get(local("TxState")).value, "Disabled");
    EXPECT_EQ(stored(local("ChassisType")), "Unknown");
    EXPECT_EQ(stored(local("ChassisId")), "");
    EXPECT_EQ(stored(local("TTL")), "0");
    EXPECT_EQ(sent(kLldp, 0x01), 0u);
    const Read stats = get(std::string(kPort0) + "/LLDP/LLDPStatistics/TxPacketCount");
    EXPECT_NE(stats.result, 0u);
    EXPECT_EQ(last_status().code, 107u);
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(LldpTest, StatisticsAsSignedDecimal) {
    // The 99s sit in two fields that none of the checked properties should show, so a shifted
    // record layout would reveal itself. The second counter has its top bit set and therefore
    // prints as negative.
    port(0).lldp_stats = {7, 0x80000000, 99, 3, 4, 99, 6};
    const std::string stats = std::string(kPort0) + "/LLDP/LLDPStatistics/";
    EXPECT_EQ(get(stats + "TxPacketCount").value, "7");
    EXPECT_EQ(stored(stats + "RxPacketCount"), "-2147483648");
    EXPECT_EQ(stored(stats + "NumPacketsDropped"), "3");
    EXPECT_EQ(stored(stats + "UnrecognizedTLVs"), "4");
    EXPECT_EQ(stored(stats + "OrganizationalTLVCount"), "6");
    // Five properties were checked at the cost of one command.
    EXPECT_EQ(sent(kLldp, 0x03), 1u);
    sim.fail_commands(kLldp, 0x01, 1, 2, 2);
    EXPECT_EQ(get(local("TxState")).result, 5u);
    EXPECT_EQ(last_status().code, 105u);
}

TEST_F(LldpTest, VirtualFunctionRefusesPortReads) {
    vm_flag = 1;
    // The paths cover different groups below the port, since each must refuse by itself with N/A
    // and 256.
    const char *const paths[] = {
        "PortState",
        "TXThrottle",
        "Mode",
        "ConfiguredSpeed",
        "BaseT10G/NVPValue",
        "LLDP/LocalConfiguration/TxState",
        "LLDP/PeerConfiguration/ChassisId",
        "LLDP/LLDPStatistics/RxPacketCount",
    };
    for (const char *p : paths) {
        const Read r = get(std::string(kPort0) + "/" + p);
        EXPECT_EQ(r.result, 1u) << p;
        EXPECT_EQ(r.value, "N/A") << p;
        EXPECT_EQ(last_status().code, 256u) << p;
    }
    // Checked before the link-down reason is read, because that property is not refused.
    EXPECT_TRUE(sim.commands().empty());
    // The link-down reason still reads the driver and shows what it stored.
    EXPECT_EQ(get(std::string(kPort0) + "/BaseT10G/PHYLinkDownReason").result, 0u);
}

}  // namespace
}  // namespace toka::test

// Link state, port speed and active port below an iSCSI function and a NIC function.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/tree.h"
#include "net_fixture.h"
#include "schema/constructors_iscsi.h"
#include "sim/model_adapter.h"

namespace toka::test {
namespace {

// This pair picks the link query out of the recorded commands and selects it for failure.
constexpr uint8_t kCommon = 1, kLinkStatus = 0x05;

// Both functions are given the same inputs and must show the same text, so one expected value
// serves the iSCSI and the NIC read.
struct SpeedCase {
    const char *scenario;
    uint8_t physical_speed;
    // On qm3 a non-zero value wins over the physical speed code and counts in units of 10 Mb/s:
    // 250 shows as 2.5Gb and 50 as 500Mb. With 0, the code decides.
    uint16_t qos_link_speed;
    const char *max_bits;  // MaxBitsPerSecond as its handler shows it; Ferrox reads it
    bool virtual_function;
    const char *shown;
};

// The speed code is cast to int because a uint8_t would be streamed as a character.
std::ostream &operator<<(std::ostream &os, const SpeedCase &c) {
    return os << c.scenario << " code " << int(c.physical_speed) << " qos " << c.qos_link_speed << " bits "
              << c.max_bits << (c.virtual_function ? " vf" : "") << " -> " << c.shown;
}

class PortSpeed : public OnScenario<IscsiNetTest, SpeedCase> {
  protected:
    void prepare(sim::Host &host) override {
        // Set on every function of the adapter, since the test reads the speed through both an
        // iSCSI and a NIC function.
        for (sim::Function &f : host.adapters[0].functions) {
            f.net.link.physical_speed = GetParam().physical_speed;
            f.net.link.qos_link_speed = GetParam().qos_link_speed;
        }
        // Ferrox computes MaxBitsPerSecond from the function's share of a 10 Gb/s link: a share of n
        // percent reads n.
        const uint32_t share = static_cast<uint32_t>(std::atoi(GetParam().max_bits));
        // The share is written into the adapter's profile because on Ferrox a read of
        // MaxBitsPerSecond goes through its handler, so the text stored in the tree later is not
        // enough. atoi() stops at the first non-digit, so "100 Mbps" gives a share of 100.
        for (sim::ProfileDescriptor &d : sim::adapter_model(host.adapters[0]).profile.current) {
            if (d.bytes[0] != 0x51 && d.bytes[0] != 0x52) continue;
            // The two descriptor types carry the share at different offsets.
            const size_t at = d.bytes[0] == 0x51 ? 52 : 40;
            // Lowest byte first: a share of 100 becomes 0x64, 0, 0, 0.
            for (int i = 0; i < 4; ++i) d.bytes[at + i] = static_cast<uint8_t>(share >> (8 * i));
        }
    }
};

// The logical HBA that start-up makes, for the QoS group the iSCSI port speed reads.
void ensure_logical_hba(const std::string &phba) {
    // Does nothing when the node exists, so tests can call it without getting a second logical
    // HBA.
    if (find_node(phba + "/LogicalHBA0") == nullptr) make(initialize_LogicalHBA, find_node(phba));
}

TEST_P(PortSpeed, IscsiAndNicFunctionsShowTheSpeedOfTheirSource) {
    const SpeedCase &c = GetParam();
    // Has to come first: the next line stores into the iSCSIQoS group below this logical HBA.
    ensure_logical_hba(phba());
    set_prop_val(find_node(phba() + "/LogicalHBA0/iSCSIQoS"), "MaxBitsPerSecond", "%s", c.max_bits);
    set_prop_val(find_node("Quilmar0/NICPhysicalHBA0"), "MaxBitsPerSecond", "%s", c.max_bits);
    // A virtual function takes another route on Ferrox: the case with QoS 30 and share 25 shows
    // 300Mb, from the QoS value, and not the 2.5Gb that the share would give.
    vm_flag = c.virtual_function ? 1 : 0;
    // The iSCSI read comes before the NIC read, which is what lets the checks below assign queries
    // 0 to 2 to iSCSI and 3 to 5 to the NIC.
    const Read iscsi = read(nic_config() + "/PortSpeed");
    EXPECT_EQ(iscsi.result, 0u);
    EXPECT_EQ(iscsi.value, c.shown);
    const Read nic = read("Quilmar0/NICPhysicalHBA0/PortSpeed");
    EXPECT_EQ(nic.result, 0u);
    EXPECT_EQ(nic.value, c.shown);
    // Each read asks the logical link through its handler first, then the port's physical link through
    // the port group's handler, then the speed. On Ferrox reading MaxBitsPerSecond asks the link once
    // more (not on a virtual function).
    const auto queries = sent(kCommon, kLinkStatus);
    if (std::string(c.scenario) == "ferrox") {
        // Three queries for each of the two reads make 6. The extra one per read for
        // MaxBitsPerSecond makes 8.
        EXPECT_EQ(queries.size(), c.virtual_function ? 6u : 8u);
        return;
    }
    // An assertion, because the lines below index up to query 5.
    ASSERT_EQ(queries.size(), 6u);
    // Queries 2 and 5 are the last of their read, the ones that fetch the speed. Each must go to
    // the device whose speed is shown.
    EXPECT_EQ(queries[2].device, sim::DeviceKind::Iscsi);
    EXPECT_EQ(queries[5].device, sim::DeviceKind::Nic);
    EXPECT_EQ(queries[2].header.version, 1u);
}

// On Ferrox a share of 25 percent of 10 Gb/s shows 2.5Gb, and a share of 0 shows the link as down
// even with a QoS speed of 1000, because that value is not consulted outside a virtual function.
// On qm3 the unknown code 9 also ends as link down.
INSTANTIATE_TEST_SUITE_P(
    Speeds, PortSpeed,
    ::testing::Values(
        SpeedCase{"qm3", 4, 250, "0", false, "2.5Gb"}, SpeedCase{"qm3", 4, 1000, "0", false, "10Gb"},
        SpeedCase{"qm3", 4, 50, "0", false, "500Mb"}, SpeedCase{"qm3", 6, 0, "0", false, "25Gb"},
        SpeedCase{"qm3", 1, 0, "0", false, "10Mb"}, SpeedCase{"qm3", 2, 0, "0", false, "100Mb"},
        SpeedCase{"qm3", 3, 0, "0", false, "1Gb"}, SpeedCase{"qm3", 5, 0, "0", false, "20Gb"},
        SpeedCase{"qm3", 7, 0, "0", false, "40Gb"}, SpeedCase{"qm3", 8, 0, "0", false, "100Gb"},
        SpeedCase{"qm3", 9, 0, "0", false, "0 (Link Down)"}, SpeedCase{"ferrox", 4, 0, "25", false, "2.5Gb"},
        SpeedCase{"ferrox", 4, 0, "100 Mbps", false, "10Gb"},
        SpeedCase{"ferrox", 4, 1000, "0", false, "0 (Link Down)"},
        SpeedCase{"ferrox", 4, 30, "25", true, "300Mb"}));

using Link = IscsiNetTest;

// Both links must be down for this result, so the logical one is cleared on the function itself
// and the physical one on every function that shares port 0.
TEST_F(Link, BothLinksDownShowLinkDownWithoutASpeedQuery) {
    function().net.link.logical = 0;
    // The port's physical link, which the port group's PhysicalLinkStatus reads from the firmware.
    for (sim::Function &f : sim.host().adapters[0].functions)
        if (f.port == 0) f.net.link.physical_speed = 0;
    ensure_logical_hba(phba());
    EXPECT_EQ(read(nic_config() + "/PortSpeed").value, "0 (Link Down)");
    EXPECT_EQ(sent(kCommon, kLinkStatus).size(), 2u) << "only the logical and the physical link were asked";
}

// The iSCSI status follows the last number of each link alone: 1 is Up, 0 is Down and 2 leaves the
// stored text. The NIC status also turns Down when the second or third number is 0, and shows Up
// for 2.
TEST_F(Link, LogicalLinkStatusInBothModes) {
    struct Case {
        sim::LinkState link;
        const char *iscsi;  // after "Unknown" from the template
        const char *nic;
    };
    const Case cases[] = {
        {{0, 1, 4, 0, 1}, "Up", "Up"},      {{0, 1, 4, 0, 0}, "Down", "Down"},
        {{0, 1, 4, 0, 2}, "Unknown", "Up"}, {{0, 0, 4, 0, 1}, "Up", "Down"},
        {{0, 1, 0, 0, 1}, "Up", "Down"},
    };
    for (const Case &c : cases) {
        for (sim::Function &f : sim.host().adapters[0].functions) f.net.link = c.link;
        // Stored afresh for each row because one row expects the text to be left alone. Without
        // this, the third row would still show the "Down" of the second.
        set_prop_val(find_node(nic_config()), "LogicalLinkStatus", "Unknown");
        EXPECT_EQ(read(nic_config() + "/LogicalLinkStatus").value, c.iscsi) << int(c.link.logical);
        EXPECT_EQ(read("Quilmar0/NICPhysicalHBA0/LogicalLinkStatus").value, c.nic) << int(c.link.logical);
    }
    // Armed only after the table, so the failure hits the next read, which must return an error
    // with status 227 and not the cached text.
    sim.fail_commands(kCommon, kLinkStatus, 1, 2);
    EXPECT_EQ(read(nic_config() + "/LogicalLinkStatus").result, 1u);
    EXPECT_EQ(last_status().code, 227u);
}

TEST_F(Link, ActivePortShowsTheDigitOrNoneAndKeepsItsValueOtherwise) {
    // 7 is neither shown as a digit nor as "None", so the stored "Port 0" must remain. This has to
    // be the first step: after the read of 1, the value kept would be "1".
    function().net.link.active_port = 7;
    EXPECT_EQ(read(nic_config() + "/ActivePort").value, "Port 0");
    function().net.link.active_port = 1;
    EXPECT_EQ(read(nic_config() + "/ActivePort").value, "1");
    function().net.link.active_port = 15;
    EXPECT_EQ(read(nic_config() + "/ActivePort").value, "None");
    const auto queries = sent(kCommon, kLinkStatus);
    // One query per read: the value is fetched anew each time, even when the text does not change.
    ASSERT_EQ(queries.size(), 3u);
    // The active port is asked with header version 0, while the speed query in PortSpeed uses
    // version 1.
    EXPECT_EQ(queries[0].header.version, 0u);
}

TEST_F(Link, IscsiPortSpeedWithoutLogicalHbaFailsWithoutStatus) {
    toka_node *lhba = find_node(phba() + "/LogicalHBA0");
    // Start-up may already have made the logical HBA. It is removed so that the QoS group the
    // speed is read from does not exist.
    if (lhba != nullptr) {
        toka_release_nhandles(lhba);
        delete_node(lhba);
    }
    const Read r = read(nic_config() + "/PortSpeed");
    EXPECT_EQ(r.result, 1u);
    // The read fails but leaves the status at 0, unlike a failed link query, which sets 227.
    EXPECT_EQ(last_status().code, 0u);
}

}  // namespace
}  // namespace toka::test

// The channel settings a profile save keeps, driven directly against a built Ferrox tree: what the save
// takes from the channels, and what the restore sends to the rebuilt ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend/tree_helpers.h"
#include "port/exports.h"
#include "port/port_fixture.h"
#include "sim/model_adapter.h"

namespace toka::test {
namespace {

// Saves a port's channel settings from the tree into a table and restores them to the channels by
// position, checking the descriptors that are written. The fixture restarts on a profile with
// three channels, builds their nodes and clears the journal, in that order, so that tests begin
// with a full tree and no traffic. The save works from stored values alone; the restore both sends
// commands and updates the tree. Table, protocols and count link the two calls and are passed by
// the test itself.
constexpr const char *kCm = "Quilmar0/PortDiscoveryAndConfiguration0/ChannelManagement";
constexpr uint8_t kCommon = 1, kWrite = 0xA5;

class McPropsTest : public PortTest {
  protected:
    McPropsTest() : PortTest("ferrox") {}
    // The base set-up has to run first, since start restarts the adapter that it provides.
    void SetUp() override {
        PortTest::SetUp();
        start(2, 2);
    }
    // Starts on a profile whose ports run the current type and are configured for the other: port 0
    // with NIC function 2, iSCSI function 3 and NIC function 4. The profile trees are built from it.
    void start(uint8_t current, uint8_t configured) {
        restart("ferrox", [&](sim::Host &h) {
            sim::ProfileState &p = sim::adapter_model(h.adapters[0]).profile;
            // Each function is a PCIe descriptor followed by its channel descriptor, 0x51 for NIC
            // and 0x52 for iSCSI. The last two numbers of a channel are its minimum and maximum
            // bandwidth, here 10 and 60, 5 and 50, 0 and 100.
            const sim::DescriptorList channels = {
                sim::pcie_descriptor(2, 1, 1, 1, false, 0), sim::channel_descriptor(0x51, 2, 0, {}, 10, 60),
                sim::pcie_descriptor(3, 2, 1, 2, false, 0), sim::channel_descriptor(0x52, 3, 0, {}, 5, 50),
                sim::pcie_descriptor(4, 1, 1, 1, false, 0), sim::channel_descriptor(0x51, 4, 0, {}, 0, 100)};
            p.built = true;
            // Both views get the same channels behind two port descriptors and differ just in the
            // type code, which lets a test vary the configured type alone.
            for (auto [view, code] : {std::pair{&p.current, current}, std::pair{&p.configured, configured}}) {
                *view = {sim::port_descriptor(0, code, 4, 2, 1, 1, 0),
                         sim::port_descriptor(1, code, 4, 2, 1, 1, 0)};
                view->insert(view->end(), channels.begin(), channels.end());
            }
        });
        // The save records type 0 for a port whose interface is Unknown, so a known one is set
        // here.
        set_prop_val(find_node(kPort0), "InterfaceType", "SFP+");
        ASSERT_EQ(refresh(kCm), 0u);
        // The third channel must exist before any test writes to channel nodes.
        ASSERT_NE(find_node(ch(2)), nullptr);
        sim.clear_journal();
    }
    // The MCType of port 0 in the active profile tree, as the save reads it.
    static void set_active_type(const char *type) {
        toka_node *active = backend::child_group(
            backend::child_group(find_node("Quilmar0"), "ProfileManagement"), "ActiveProfile");
        ASSERT_EQ(set_prop_val(backend::child_group(active, "Port0"), "MCType", "%s", type), 0u);
    }
    static std::string ch(int i) { return std::string(kCm) + "/Channel" + std::to_string(i); }
    // The type is left at 0, and a test that needs another sets it in the table.
    static mc_prop record(uint32_t bw_min, uint32_t bw_max, uint16_t vlan, const char *type, uint32_t lld) {
        mc_prop p{};
        p.bw_min = bw_min, p.bw_max = bw_max, p.vlan_id = vlan, p.lld = lld;
        snprintf(p.func_type, sizeof p.func_type, "%s", type);
        return p;
    }
    // Payloads in the order they were sent, which the restore tests depend on.
    std::vector<std::vector<uint8_t>> writes() const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto &c : sim.commands(kCommon, kWrite)) out.push_back(c.payload);
        return out;
    }

    mc_prop table[kSavedPorts][kSavedChannels] = {};
    p_protocol protocols[kSavedPorts] = {{0, nullptr, 2}, {0, nullptr, 2}, {0, nullptr, 2}, {0, nullptr, 2}};
};

TEST_F(McPropsTest, SaveTakesTheChannelsAsTheTreeHoldsThem) {
    set_prop_val(find_node(ch(0)), "LogicalLinkState", "Disabled");
    set_prop_val(find_node(ch(0)), "LPVID", "300");
    // Starts at a value the save cannot produce here, so the 3 below must have been written.
    uint32_t count = 99;
    ASSERT_EQ(TOKA_save_mc_props(find_node(kCm), table, 0, &count), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(sim.commands().empty()) << "stored values, no handler";
    const mc_prop *row = table[0];
    EXPECT_EQ(row[0].mc_type, 2u);
    EXPECT_EQ(row[0].bw_min, 10u);
    EXPECT_EQ(row[0].bw_max, 60u);
    EXPECT_EQ(row[0].vlan_id, 300u);
    // Here 1 means the link is disabled, the opposite sense of the text in the tree.
    EXPECT_EQ(row[0].lld, 1u);
    EXPECT_STREQ(row[0].func_type, "NIC");
    EXPECT_EQ(row[1].vlan_id, 0u) << "an iSCSI channel's N/A";
    EXPECT_STREQ(row[1].func_type, "iSCSI");
    EXPECT_EQ(row[1].lld, 0u);
    EXPECT_EQ(row[1].mc_type, 0u) << "only the port's first record";

    // Type names match in any case. An unknown name is saved as 0, and so is a known one when the
    // interface is Unknown; None is a type of its own, 1.
    struct Type {
        const char *interface, *text;
        uint16_t saved;
    } types[] = {
        {"SFP+", "ZQWEAVE", 3}, {"SFP+", "ZqWeAVEQBG", 8}, {"SFP+", "zfab2", 7},
        {"SFP+", "None", 1},    {"SFP+", "bogus", 0},      {"Unknown", "KVX", 0},
    };
    for (const Type &t : types) {
        SCOPED_TRACE(std::string(t.interface) + " " + t.text);
        // Cleared so that a type left by the previous row cannot pass for this one's.
        std::memset(table, 0, sizeof table);
        set_prop_val(find_node(kPort0), "InterfaceType", "%s", t.interface);
        set_active_type(t.text);
        ASSERT_EQ(TOKA_save_mc_props(find_node(kCm), table, 0, &count), 0u);
        EXPECT_EQ(table[0][0].mc_type, t.saved);
    }
}

TEST_F(McPropsTest, SaveOfAPortWithoutChannels) {
    uint32_t count = 99;
    EXPECT_EQ(TOKA_save_mc_props(find_node(std::string(kPort0) + "/BaseT10G"), table, 0, &count), 317u)
        << "a group without channels";
    // Removes the channel nodes by name prefix. An empty channel group is saved successfully with
    // a count of 0, unlike a group of another kind.
    ASSERT_EQ(purge_nodes_within(find_node(kCm), "Channel"), 0u);
    EXPECT_EQ(TOKA_save_mc_props(find_node(kCm), table, 0, &count), 0u);
    EXPECT_EQ(count, 0u);
    // Rebuilt with channels, none of which was saved: each gets QoS 0 and 0.
    ASSERT_EQ(refresh(kCm), 0u);
    sim.clear_journal();
    EXPECT_EQ(TOKA_reset_mc_props(find_node(kCm), table, 0, protocols, count), 0u);
    ASSERT_EQ(sim.commands(kCommon, kWrite).size(), 3u);
    // The descriptor begins after 8 bytes. Maximum bandwidth is at offset 52 for NIC and 40 for
    // iSCSI, and testing both spares a look at the type.
    for (const auto &c : sim.commands(kCommon, kWrite))
        EXPECT_EQ(le32(c.payload, 8 + 52) | le32(c.payload, 8 + 40), 0u);
    EXPECT_EQ(stored(ch(1) + "/MaxBandWidth"), "0");
    // kSavedPorts is one past the last row, so both calls must refuse it before they index the
    // table.
    EXPECT_EQ(TOKA_save_mc_props(find_node(kCm), table, kSavedPorts, &count), 1u) << "beyond the table";
    EXPECT_EQ(TOKA_reset_mc_props(find_node(kCm), table, kSavedPorts, protocols, 0), 1u);
}

TEST_F(McPropsTest, RestoreSendsTheSavedSettingsByPosition) {
    // Two records for three channels: the third channel has no saved settings and is given
    // bandwidth 0.
    table[0][0] = record(20, 70, 300, "NIC", 1);
    table[0][1] = record(15, 40, 9, "NIC", 0);  // the channel there is iSCSI now: no LPVID
    ASSERT_EQ(TOKA_reset_mc_props(find_node(kCm), table, 0, protocols, 2), 0u) << last_status().text;
    const auto sent = writes();
    // Six writes: bandwidth, LPVID and link state for the first channel, bandwidth and link state
    // for the iSCSI one, bandwidth alone for the third.
    ASSERT_EQ(sent.size(), 6u);
    // The bandwidth writes leave bit 7 of byte 2 clear, while the LPVID and link state writes set
    // it. The link state is bit 1 at offset 45 for NIC and 33 for iSCSI, set when the link is
    // disabled.
    struct Expected {
        uint8_t type, pf;
        bool link_edit;  // descriptor byte 2 bit 7
        uint32_t at, value;
    } expected[] = {
        {0x51, 2, false, 52, 70}, {0x51, 2, true, 36, 300}, {0x51, 2, true, 45, 0x02},
        {0x52, 3, false, 40, 40}, {0x52, 3, true, 33, 0},   {0x51, 4, false, 52, 0},
    };
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> &d = sent[i];
        ASSERT_EQ(d.size(), 184u);
        EXPECT_EQ(d[8], expected[i].type);
        EXPECT_EQ(d[8 + 6], expected[i].pf);
        EXPECT_EQ((d[8 + 2] & 0x80) != 0, expected[i].link_edit);
        const uint32_t at = 8 + expected[i].at;
        // The offset decides the width: LPVID is 16 bits, bandwidth 32, and the link state a
        // single bit in a byte that may hold others.
        const uint32_t value = expected[i].at == 36                           ? le16(d, at)
                               : expected[i].at == 40 || expected[i].at == 52 ? le32(d, at)
                                                                              : (d[at] & 0x02u);
        EXPECT_EQ(value, expected[i].value);
    }
    // The tree has to follow what was sent, as nothing is refreshed in between.
    EXPECT_EQ(stored(ch(0) + "/LPVID"), "300");
    EXPECT_EQ(stored(ch(0) + "/LogicalLinkState"), "Disabled");
    EXPECT_EQ(stored(ch(1) + "/LPVID"), "N/A");
    EXPECT_EQ(stored(ch(1) + "/MaxBandWidth"), "40");
    EXPECT_EQ(stored(ch(2) + "/MaxBandWidth"), "0");

    // An LPVID saved as 0 is stored without an edit.
    sim.clear_journal();
    table[0][0] = record(20, 70, 0, "NIC", 0);
    ASSERT_EQ(TOKA_reset_mc_props(find_node(kCm), table, 0, protocols, 1), 0u);
    const auto again = writes();
    ASSERT_EQ(again.size(), 4u) << "QoS and link state of the first, QoS 0 and 0 of the others";
    EXPECT_EQ(again[1][8 + 2] & 0x80, 0x80) << "the link state follows the QoS, no LPVID edit between";
    // The record's 0 means an enabled link, so the edit is sent with the bit clear.
    EXPECT_EQ(again[1][8 + 45] & 0x02, 0);
}

TEST_F(McPropsTest, RestoresThatSendNothing) {
    // A record that would cause three writes in the previous test, so silence here comes from the
    // types alone.
    table[0][0] = record(20, 70, 300, "NIC", 1);
    struct Row {
        const char *name;
        uint8_t configured;
        uint16_t saved_type, new_type;
    } rows[] = {
        {"configured Zfab1 ends at the first QoS", 4, 0, 2},
        {"configured Zfp ends at the first QoS", 6, 0, 2},
        {"saved None", 2, 1, 2},
        {"new profile None", 2, 0, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Restarts for each row, which also brings the channel nodes back to their initial texts.
        start(2, row.configured);
        // The port's type is taken from its first record, so setting that one is enough.
        table[0][0].mc_type = row.saved_type;
        protocols[0].mc_type = row.new_type;
        // Stopping early counts as success, not as an error, and leaves LPVID and link state in
        // the tree as built.
        EXPECT_EQ(TOKA_reset_mc_props(find_node(kCm), table, 0, protocols, 1), 0u);
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(stored(ch(0) + "/LPVID"), "0");
        EXPECT_EQ(stored(ch(0) + "/LogicalLinkState"), "Enabled");
    }
}

}  // namespace
}  // namespace toka::test

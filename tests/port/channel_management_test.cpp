// Multi-channel operation switched through the tag API, the vNIC name of a channel, and the apply-now
// bit of a Ferrox port's edits under its reboot state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/tree_helpers.h"
#include "port/port_fixture.h"
#include "sim/model_adapter.h"

namespace toka::test {
namespace {

// Drives the adapter's ConfigureChannelManagement action and the reads of a channel's vNICName
// against a simulated adapter, checking the bytes sent as well as the tag values. A test prepares
// its case by editing the model's current and configured profiles directly, then refreshes or acts
// so that the tree is rebuilt from them. Commands are counted in the simulator's journal, which is
// cleared where earlier traffic would spoil a count. The Ferrox fixture reuses the same helpers
// but sets the port type while the host is being prepared.
constexpr const char *kCm = "Quilmar0/ChannelManagement";
constexpr const char *kPortCm = "Quilmar0/PortDiscoveryAndConfiguration0/ChannelManagement";
constexpr uint8_t kCommon = 1, kWrite = 0xA5, kResetNeeded = 0x54;

// The stored MaxBandWidth of every channel of the adapter's two ports.
std::vector<std::string> channel_bandwidths() {
    std::vector<std::string> out;
    for (const char *port : {kPort0, kPort1})
        for (int i = 0; i < 64; ++i) {
            const std::string ch = std::string(port) + "/ChannelManagement/Channel" + std::to_string(i);
            // Gaps in the numbering are skipped, and a channel without a stored value still adds
            // an empty string, so the size of the result is the number of channels.
            if (find_node(ch) != nullptr) out.push_back(stored_value(ch + "/MaxBandWidth").value_or(""));
        }
    return out;
}

// The channel of a PCI function on port 0, by path; empty when there is none.
std::string channel(const std::string &function) {
    for (int i = 0; i < 64; ++i) {
        const std::string ch = std::string(kPortCm) + "/Channel" + std::to_string(i);
        // The comparison is on stored text, so the function must be given as the tree writes it,
        // for example "0x2".
        if (find_node(ch) != nullptr && stored_value(ch + "/FunctionNumber").value_or("") == function)
            return ch;
    }
    return "";
}

class ChannelManagementTest : public PortTest {
  protected:
    using PortTest::PortTest;
    sim::ProfileState &profile() { return sim::adapter_model(sim.host().adapters[0]).profile; }
    // Sets the mc_type code of every port descriptor of a view.
    static void set_type(sim::DescriptorList &view, uint8_t code) {
        // Byte 0 holds the descriptor's type; entries other than 0x55 are left as they are.
        for (sim::ProfileDescriptor &d : view)
            if (d.bytes[0] == 0x55) d.bytes[5] = code;
    }
};

TEST_F(ChannelManagementTest, SwitchingWritesOnePortDescriptorAndRebuildsEveryPort) {
    struct Row {
        std::vector<std::string> params;
        uint8_t mc_type;
    } rows[] = {{{"Disabled", kAbsent}, 1}, {{"Enabled", "Zfab1"}, 4}, {{"Enabled", "NPAR"}, 5}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.params[0] + " " + row.params[1]);
        // Counted before the action, because the last check of the row wants as many channels
        // afterwards, each reading 33.
        const size_t channels = channel_bandwidths().size();
        ASSERT_GT(channels, 1u);
        // The builder takes the stored values from the configured profile: a rebuild shows the change.
        for (sim::ProfileDescriptor &d : profile().configured)
            if (d.bytes[0] == 0x51 || d.bytes[0] == 0x52) d.bytes[d.bytes[0] == 0x51 ? 52 : 40] = 33;
        const ActionRun run = act(kCm, "ConfigureChannelManagement", row.params);
        EXPECT_EQ(run.result, 0u) << run.status.text;
        EXPECT_EQ(run.status.code, 284u) << "the simulated firmware waits for a reboot after a profile write";
        const std::vector<uint8_t> request = last_payload(kCommon, kWrite);
        ASSERT_EQ(request.size(), 184u);
        // The 184 bytes are 8 + 88 + 88: a header, one descriptor at offset 8 with type 0x55 and
        // length 88, and 88 bytes that stay zero. The descriptor's byte 5, the one set_type edits,
        // lands at 8 + 5 = 13.
        std::vector<uint8_t> expected(184, 0);
        expected[4] = 1;
        expected[8] = 0x55, expected[9] = 88, expected[13] = row.mc_type;
        EXPECT_EQ(request, expected);
        EXPECT_EQ(sent(kCommon, kResetNeeded), 1u);
        EXPECT_EQ(channel_bandwidths(), std::vector<std::string>(channels, "33")) << "every port rebuilt";
        // The reset query is expected once per row, so the journal has to be emptied before the
        // next one.
        sim.clear_journal();
    }
    // No reboot needed (asked right after the write): success without the reboot status.
    sim.before_command(2, [this](sim::Simulator &) { profile().reset_needed = false; });
    const ActionRun run = act(kCm, "ConfigureChannelManagement", {"Disabled", kAbsent});
    EXPECT_EQ(run.result, 0u);
    EXPECT_NE(run.status.code, 284u);
}

TEST_F(ChannelManagementTest, RefusalsSendNothing) {
    // The qm3 rows fail on their parameters: no type given is 293, while a type that is misspelt
    // or not covered by the capability word is 294. The other scenarios refuse even "Disabled"
    // with 289, under the same 0x19.
    struct Row {
        const char *scenario;
        uint32_t caps;
        std::vector<std::string> params;
        uint32_t status;
    } rows[] = {
        {"qm3", 0x19, {"Enabled", kAbsent}, 293},     {"qm3", 0x19, {"Enabled", "kvx"}, 294},
        {"qm3", 0x200, {"Enabled", "KVX"}, 294},      {"qm3", 0x21, {"Enabled", "KVX"}, 294},
        {"qm2", 0x19, {"Disabled", kAbsent}, 289},    {"vondrel", 0x19, {"Disabled", kAbsent}, 289},
        {"ferrox", 0x19, {"Disabled", kAbsent}, 289},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.scenario) + " " + row.params[1]);
        restart(row.scenario, [&](sim::Host &h) { h.adapters[0].ports.mc_capabilities = row.caps; });
        const ActionRun run = act(kCm, "ConfigureChannelManagement", row.params);
        EXPECT_EQ(run.result, 1u);
        EXPECT_EQ(run.status.code, row.status) << run.status.text;
        EXPECT_EQ(sent(kCommon, kWrite), 0u);
    }
    // The rows end on ferrox, which refuses the action outright, so the failures below need qm3
    // again to reach the firmware.
    restart("qm3");
    sim.fail_commands(kCommon, kWrite, 1, 2, 2);
    EXPECT_EQ(act(kCm, "ConfigureChannelManagement", {"Disabled", kAbsent}).status.code, 283u);
    // A failed write ends the action before the reset query.
    EXPECT_EQ(sent(kCommon, kResetNeeded), 0u);
    // Now the write passes and the query after it fails, which is told apart by 279 instead of
    // 283.
    sim.fail_commands(kCommon, kResetNeeded, 1, 2, 2);
    EXPECT_EQ(act(kCm, "ConfigureChannelManagement", {"Disabled", kAbsent}).status.code, 279u);
}

TEST_F(ChannelManagementTest, VnicNameOfAChannel) {
    set_type(profile().current, 4);
    set_type(profile().configured, 4);
    refresh(kPortCm);
    const std::string nic = channel(stored("Quilmar0/NICPhysicalHBA0/PCI/FunctionNumber"));
    const std::string iscsi = channel(stored("Quilmar0/iSCSIPhysicalHBA0/PCI/FunctionNumber"));
    ASSERT_FALSE(nic.empty());
    ASSERT_FALSE(iscsi.empty());
    uint32_t nic_pf = 0, iscsi_pf = 0;
    // The tree holds the function as hex text, while the model's vnics are keyed by number; %x
    // accepts the 0x prefix.
    sscanf(stored(nic + "/FunctionNumber").c_str(), "%x", &nic_pf);
    sscanf(stored(iscsi + "/FunctionNumber").c_str(), "%x", &iscsi_pf);
    auto &vnics = sim.host().adapters[0].ports.vnics;
    // The 88-character name must come back whole. The second vNIC does have a name, so its empty
    // result can come only from the false enabled flag.
    vnics[static_cast<uint8_t>(nic_pf)] = {true, std::string(88, 'n'), 0, 0, 0};
    vnics[static_cast<uint8_t>(iscsi_pf)] = {false, "hidden", 0, 0, 0};
    EXPECT_EQ(get(nic + "/vNICName").value, std::string(88, 'n'));
    EXPECT_EQ(get(iscsi + "/vNICName").value, "") << "a vNIC that is not enabled has no name";
    const auto names = sim.commands(kCommon, 0x78);
    ASSERT_EQ(names.size(), 2u);

    // Only the current profile changes and nothing is refreshed, so the read itself must notice
    // the new type. It answers "N/A" without another 0x78 query, and the count stays at 2.
    set_type(profile().current, 2);
    EXPECT_EQ(get(nic + "/vNICName").value, "N/A");
    EXPECT_EQ(sim.commands(kCommon, 0x78).size(), 2u);
}

TEST_F(ChannelManagementTest, AChannelOfNicJoinedByRoceNamesNoVnic) {
    set_type(profile().current, 4);
    set_type(profile().configured, 4);
    refresh(kPortCm);
    const std::string function = stored("Quilmar0/NICPhysicalHBA0/PCI/FunctionNumber");
    uint32_t pf = 0;
    sscanf(function.c_str(), "%x", &pf);
    // A RoCE descriptor behind the NIC function's joins it: the channel's Type becomes "NIC+RoCE".
    sim::DescriptorList &list = profile().configured;
    for (size_t i = 0; i < list.size(); ++i) {
        const auto &bytes = list[i].bytes;
        // The function number has ten bits: byte 6 is the low part and the low two bits of byte 7
        // the high part, so 0x04 and 0x01 give 0x104.
        if (bytes[0] == 0x51 && (bytes[6] | ((bytes[7] & 0x03) << 8)) == static_cast<int>(pf)) {
            list.insert(list.begin() + static_cast<long>(i) + 1,
                        sim::channel_descriptor(0x54, static_cast<uint16_t>(pf), 0, {}, 0, 0));
            // The insert may move the list's storage and leave bytes dangling, so the loop must
            // not go on after it.
            break;
        }
    }
    refresh(kPortCm);
    const std::string joined = channel(function);
    ASSERT_FALSE(joined.empty());
    ASSERT_EQ(stored(joined + "/Type"), "NIC+RoCE");
    // An enabled, named vNIC exists for the function, so the empty name below is due to the joined
    // type alone.
    sim.host().adapters[0].ports.vnics[static_cast<uint8_t>(pf)] = {true, "named", 0, 0, 0};
    sim.clear_journal();
    EXPECT_EQ(get(joined + "/vNICName").value, "");
    EXPECT_TRUE(sim.commands(kCommon, 0x78).empty()) << "no vNIC is asked for a joined channel";
}

// A Ferrox port's type state comes from the profile trees, built from a profile whose ports run KVX.
class FerroxChannelTest : public ChannelManagementTest {
  protected:
    FerroxChannelTest() : ChannelManagementTest("ferrox") {}
    void prepare(sim::Host &h) override {
        // set_type edits only descriptors that are already there, so the profile has to be filled
        // first.
        sim::ensure_profile(h.adapters[0]);
        sim::ProfileState &p = sim::adapter_model(h.adapters[0]).profile;
        set_type(p.current, 2);
        set_type(p.configured, 2);
    }
    // The refresh builds the channels from the prepared profile; its commands are then dropped
    // from the journal.
    void SetUp() override {
        ChannelManagementTest::SetUp();
        ASSERT_EQ(refresh(kPortCm), 0u);
        sim.clear_journal();
    }
};

TEST_F(FerroxChannelTest, ApplyNowFollowsTheRebootState) {
    const std::string ch = std::string(kPortCm) + "/Channel0";
    ASSERT_NE(find_node(ch), nullptr);
    for (bool reboot : {false, true}) {
        SCOPED_TRACE(reboot ? "reboot pending" : "no reboot pending");
        // Set explicitly in each round, because the profile write of the round before changes the
        // flag.
        profile().reset_needed = reboot;
        ASSERT_EQ(set(ch + "/LogicalLinkState", "Disabled"), 0u) << last_status().text;
        const std::vector<uint8_t> request = last_payload(kCommon, kWrite);
        ASSERT_EQ(request.size(), 184u);
        // Byte 3 of the descriptor at offset 8 carries the apply-now bit 0x40: set while no reboot
        // is pending, clear once one is.
        EXPECT_EQ(request[8 + 3] & 0x40, reboot ? 0 : 0x40);
    }
}

}  // namespace
}  // namespace toka::test

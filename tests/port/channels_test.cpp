// A port's channels through the tag API: which descriptors of the configured profile become channels,
// the RoCE rename, the limit of 16, the refresh and a profile that cannot be read or walked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/port_fixture.h"
#include "port/startup.h"
#include "sim/model_adapter.h"

namespace toka::test {
namespace {

// Replaces the simulated adapter's configured profile with small hand-built descriptor lists and
// checks which channels the port's tree shows after a refresh. The static helpers build the
// descriptors, and channels() turns the resulting nodes into short strings to compare. The last
// test makes the profile unreadable in two ways and expects the old channels to disappear.
constexpr const char *kCm = "Quilmar0/PortDiscoveryAndConfiguration0/ChannelManagement";

class ChannelsTest : public PortTest {
  protected:
    sim::ProfileState &profile() { return sim::adapter_model(sim.host().adapters[0]).profile; }
    // The function number doubles as the last MAC byte, so each function gets its own address; bit
    // 0x08 of byte 3 marks a virtual-function template.
    static sim::ProfileDescriptor nic(uint16_t pf, uint8_t link, uint32_t bw_max = 50, bool vf = false) {
        sim::ProfileDescriptor d =
            sim::channel_descriptor(0x51, pf, link, {0x02, 0, 0, 0, 0, static_cast<uint8_t>(pf)}, 10, bw_max);
        if (vf) d.bytes[3] |= 0x08;
        return d;
    }
    static sim::ProfileDescriptor pcie(uint16_t pf, uint8_t state) {
        return sim::pcie_descriptor(pf, 1, state, 1, false, 0);
    }
    static sim::ProfileDescriptor roce(uint16_t pf) { return sim::channel_descriptor(0x54, pf, 0, {}, 0, 0); }
    static std::vector<std::string> channels() {
        std::vector<std::string> out;
        // Looks past the limit of 16, so a seventeenth node would be counted and not missed.
        for (int i = 0; i < 20; ++i) {
            const std::string ch = std::string(kCm) + "/Channel" + std::to_string(i);
            if (find_node(ch) == nullptr) continue;
            out.push_back(stored(ch + "/FunctionNumber") + " " + stored(ch + "/Type"));
        }
        return out;
    }
};

TEST_F(ChannelsTest, DescriptorsThatBecomeChannels) {
    // A NIC needs a PCIe descriptor in state 1 for the same function and the port's own link, here
    // 0. In the second row function 0 has state 0, so only function 2 appears.
    struct Row {
        const char *name;
        std::vector<sim::ProfileDescriptor> list;
        std::vector<std::string> shown;
    } rows[] = {
        {"enabled function", {pcie(0, 1), nic(0, 0)}, {"0x0 NIC"}},
        {"function not enabled", {pcie(0, 0), nic(0, 0), pcie(2, 1), nic(2, 0)}, {"0x2 NIC"}},
        {"virtual-function template", {pcie(0, 1), nic(0, 0, 50, true)}, {}},
        {"another port's", {pcie(1, 1), nic(1, 1)}, {}},
        {"RoCE joins its NIC", {pcie(0, 1), nic(0, 0), roce(0)}, {"0x0 NIC+RoCE"}},
        {"RoCE without its NIC", {pcie(0, 1), nic(0, 0), roce(4)}, {"0x0 NIC"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The whole list is replaced, so no row inherits descriptors from the one before.
        profile().configured = row.list;
        EXPECT_EQ(refresh(kCm), 0u);
        EXPECT_EQ(channels(), row.shown);
    }
    profile().configured = {pcie(0, 1), nic(0, 0, 70)};
    refresh(kCm);
    EXPECT_EQ(stored(std::string(kCm) + "/Channel0/MACAddress"), "02-00-00-00-00-00");
    EXPECT_EQ(get(std::string(kCm) + "/Channel0/MaxBandWidth").value, "70");
    // There is no refresh after this change, so 40 shows that the get goes back to the profile and
    // does not return the 70 it gave before.
    profile().configured = {pcie(0, 1), nic(0, 0, 40)};
    EXPECT_EQ(get(std::string(kCm) + "/Channel0/MaxBandWidth").value, "40") << "read from the profile";
}

TEST_F(ChannelsTest, SeventeenthChannelIsRefused) {
    std::vector<sim::ProfileDescriptor> list;
    for (uint16_t pf = 0; pf < 17; ++pf) {
        list.push_back(pcie(pf, 1));
        list.push_back(nic(pf, 0));
    }
    profile().configured = list;
    // The builder is called directly to see its own result. It returns 1 at the seventeenth
    // function, yet the 16 channels already built stay.
    EXPECT_EQ(TOKA_get_multi_channels_info(0, find_node("Quilmar0/PortDiscoveryAndConfiguration0")), 1u);
    EXPECT_EQ(channels().size(), 16u);
}

TEST_F(ChannelsTest, UnreadableProfileLeavesNoChannels) {
    profile().configured = {pcie(0, 1), nic(0, 0)};
    refresh(kCm);
    ASSERT_EQ(channels().size(), 1u);
    sim.fail_commands(1, 0xA4, 1, 2, 2);
    // The refresh still returns 0; the failure shows only in the last status, 278.
    EXPECT_EQ(refresh(kCm), 0u);
    EXPECT_EQ(last_status().code, 278u);
    EXPECT_TRUE(channels().empty());

    // The reply has a descriptor type at byte 4 and leaves its length at byte 5 zero. A walk that
    // steps by the length would never move on, so it has to be refused like an unreadable profile.
    std::vector<uint8_t> raw(22620, 0);
    raw[0] = 3;
    raw[4] = 0x50;  // a descriptor of length 0
    profile().raw_reply = raw;
    EXPECT_EQ(refresh(kCm), 0u);
    EXPECT_EQ(last_status().code, 278u);
    EXPECT_TRUE(channels().empty());
    // Without this the canned reply would keep standing in for the descriptor lists.
    profile().raw_reply.reset();
}

}  // namespace
}  // namespace toka::test

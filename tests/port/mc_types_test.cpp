// The adapter's multi-channel types through the tag API: the supported list from the capability word,
// the current and configured types from the profile's port descriptors, and the function limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/port_fixture.h"
#include "sim/model_adapter.h"

namespace toka::test {
namespace {

// Sets the model's capability word or port descriptors and reads the resulting type names and
// function limit by path. The supported list comes from the capability word, while the current and
// configured types and the limit come from the profile. Anything an adapter cannot offer shows as
// N/A, and the tests restart on other scenarios to see where that line runs.
constexpr const char *kCm = "Quilmar0/ChannelManagement/";

class McTypesTest : public PortTest {
  protected:
    using PortTest::PortTest;
    // Each port gets a limit one above the port before it, so a test can tell which port's limit
    // is shown. The current view is a copy of the configured one.
    static void set_ports(sim::Host &h, const std::vector<uint8_t> &types, uint16_t max_pf = 4) {
        sim::ProfileState &p = sim::adapter_model(h.adapters[0]).profile;
        p.configured.clear();
        for (size_t i = 0; i < types.size(); ++i)
            p.configured.push_back(sim::port_descriptor(static_cast<uint8_t>(i), types[i],
                                                        static_cast<uint16_t>(max_pf + i), 2, 1, 1, 0));
        p.current = p.configured;
    }
};

TEST_F(McTypesTest, CapabilityWordsBecomeTheSupportedList) {
    // Names do not match bits one to one: 0x21 has two bits and gives one name, 0x19 has three
    // bits and three names. A word with no bit that yields a name, such as 0x02, gives N/A.
    struct Row {
        uint32_t caps;
        const char *list;
    } rows[] = {
        {0x21, "Zfab2"},
        {0x19, "KVX,NPAR,Zfab1"},
        {0x6C0, "Zfp,ZqKVX,ZqWeave,ZqWeaveQBG"},
        {0x02, "N/A"},
    };
    for (const Row &row : rows) {
        sim.host().adapters[0].ports.mc_capabilities = row.caps;
        EXPECT_EQ(get(std::string(kCm) + "SupportedMCTypes").value, row.list) << row.caps;
    }
}

using McTypesWithoutChannels = OnScenario<McTypesTest>;

// The capability command 0x7B must not be sent, so N/A is decided from the adapter alone.
TEST_P(McTypesWithoutChannels, SupportedListIsNA) {
    EXPECT_EQ(get(std::string(kCm) + "SupportedMCTypes").value, "N/A") << GetParam();
    EXPECT_EQ(sent(1, 0x7B), 0u);
}

INSTANTIATE_TEST_SUITE_P(QM2AndVondrel, McTypesWithoutChannels, ::testing::Values("qm2", "vondrel"),
                         scenario_test_name);

TEST_F(McTypesTest, TypesFromThePortDescriptors) {
    // Two ports with different codes still give one name, and code 3 has none to show.
    struct Row {
        std::vector<uint8_t> types;
        const char *shown;
    } rows[] = {
        {{4}, "Zfab1"}, {{3}, "N/A"}, {{2, 5}, "NPAR"}, {{7, 8}, "Zfab2"}, {{10}, "Zfab2"},
    };
    for (const Row &row : rows) {
        set_ports(sim.host(), row.types);
        EXPECT_EQ(get(std::string(kCm) + "ConfiguredManagementType").value, row.shown);
        EXPECT_EQ(get(std::string(kCm) + "CurrentManagementType").value, row.shown);
    }
    // A descriptor without length ends the walk, and the reply is refused.
    std::vector<uint8_t> raw(22620, 0);
    // The descriptor starts at byte 4 and has its length in byte 5. A walk that advanced by a
    // length of 0 would stay on it for good.
    raw[0] = 2;
    raw[4] = 0x55;
    raw[5] = 0;
    sim::adapter_model(sim.host().adapters[0]).profile.raw_reply = raw;
    const Read r = get(std::string(kCm) + "CurrentManagementType");
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(last_status().code, 278u);
    // The raw reply replaces the one built from the profile until it is reset.
    sim::adapter_model(sim.host().adapters[0]).profile.raw_reply.reset();
    vm_flag = 1;
    EXPECT_EQ(get(std::string(kCm) + "CurrentManagementType").value, "N/A");
    EXPECT_EQ(last_status().code, 256u);
}

TEST_F(McTypesTest, FerroxShowsNoQm3TypesAndItsFunctionLimit) {
    // The ports allow 6 and 7 functions, and the larger is shown. Code 4 reads as Zfab1 on the
    // default adapter but as N/A here.
    restart("ferrox", [](sim::Host &h) { set_ports(h, {4, 6}, 6); });
    EXPECT_EQ(get(std::string(kCm) + "CurrentManagementType").value, "N/A");
    EXPECT_EQ(get("Quilmar0/ProfileManagement/MaxFunctionsPerPort").value, "7");
    restart("pyx", [](sim::Host &h) { set_ports(h, {2}, 9); });
    EXPECT_EQ(get("Quilmar0/ProfileManagement/MaxFunctionsPerPort").value, "9")
        << "read on every newer generation";
    vm_flag = 1;
    EXPECT_EQ(get("Quilmar0/ProfileManagement/MaxFunctionsPerPort").value, "N/A");
    EXPECT_EQ(last_status().code, 256u);
    // Cleared so that the N/A on qm3 comes from the adapter and not from the virtual function
    // check.
    vm_flag = 0;
    restart("qm3");
    EXPECT_EQ(get("Quilmar0/ProfileManagement/MaxFunctionsPerPort").value, "N/A");
}

}  // namespace
}  // namespace toka::test

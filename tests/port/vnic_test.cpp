// The vNIC groups of the NIC and iSCSI functions through the tag API: a function without vNIC, an
// enabled one with a name that fills its field, the statistics, and the NIC side's refusals.
#include <gtest/gtest.h>

#include <string>

#include "port/port_fixture.h"

namespace toka::test {
namespace {

constexpr const char *kNicVnic = "Quilmar0/NICPhysicalHBA0/vNIC/";
constexpr uint8_t kCommon = 1;

class VnicTest : public PortTest {};

TEST_F(VnicTest, NoVnicReadsFalseAndEmptyWithoutStatistics) {
    EXPECT_EQ(get(std::string(kNicVnic) + "vNICEnabled").value, "False");
    EXPECT_EQ(get(std::string(kNicVnic) + "vNICName").value, "");
    for (const char *p : {"OuterVLANID", "MinBandwidth", "MaxBandwidth"}) {
        const Read r = get(std::string(kNicVnic) + p);
        EXPECT_EQ(r.result, 0u) << p;
        EXPECT_EQ(r.value, "") << p;
    }
    EXPECT_EQ(sent(kCommon, 0x40), 0u);
}

TEST_F(VnicTest, EnabledVnicWithAFullName) {
    // PCI function 0 is the first NIC function of the scenario.
    sim.host().adapters[0].ports.vnics[0] = {true, std::string(88, 'v'), 12, 100, 1000};
    EXPECT_EQ(get(std::string(kNicVnic) + "vNICEnabled").value, "true");
    EXPECT_EQ(get(std::string(kNicVnic) + "vNICName").value, std::string(88, 'v'));
    EXPECT_EQ(get(std::string(kNicVnic) + "OuterVLANID").value, "12");
    EXPECT_EQ(stored(std::string(kNicVnic) + "MaxBandwidth"), "1000");
    EXPECT_EQ(sent(kCommon, 0x40), 1u);
    sim.fail_commands(kCommon, 0x40, 1, 2, 2);
    EXPECT_EQ(get(std::string(kNicVnic) + "MinBandwidth").result, 1u);
    EXPECT_EQ(last_status().code, 185u);
    sim.fail_commands(kCommon, 0x78, 1, 2, 2);
    EXPECT_EQ(get(std::string(kNicVnic) + "vNICName").result, 1u);
    EXPECT_EQ(last_status().code, 186u);
}

TEST_F(VnicTest, NicSideRefusals) {
    vm_flag = 1;
    EXPECT_EQ(get(std::string(kNicVnic) + "vNICEnabled").value, "N/A");
    EXPECT_EQ(last_status().code, 256u);
    vm_flag = 0;
    restart("vondrel");
    EXPECT_EQ(get(std::string(kNicVnic) + "vNICName").result, 1u);
    EXPECT_EQ(last_status().code, 259u);
    EXPECT_TRUE(sim.commands(kCommon, 0x78).empty());
}

}  // namespace
}  // namespace toka::test

// The initiator's identity and the logical HBA's own settings: one name and alias for the whole system
// written to every function's firmware, Enabled, and the QoS limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "backend/addressing.h"
#include "engine/log.h"
#include "initiator_fixture.h"
#include "iscsi/interfaces.h"
#include "iscsi/lhba_setup.h"
#include "sim/model_adapter.h"

namespace {

using namespace toka::test;

// Two adapters with two functions each. Every function gets its own alias, alias0 to alias3
// (adapter 1, function 0 has alias2), so an alias copied from one function to another would show.
class IdentityTest : public InitiatorTest {
  protected:
    void prepare() override {
        two_adapters();
        for (size_t a = 0; a < 2; ++a)
            for (size_t f = 0; f < 2; ++f) initiator(a, f).alias = "alias" + std::to_string(2 * a + f);
    }
    // The path of the node that holds both the name and the alias; its name property carries the
    // same name as the node itself.
    static std::string names(size_t a, size_t f) { return lhba(a, f) + "/InitiatoriSCSIName"; }
};

TEST_F(IdentityTest, ANameSetOnOneFunctionIsEveryFunctionsInSmallLetters) {
    // Set through the last function, so the name has to reach functions other than the one
    // addressed.
    ASSERT_EQ(write(names(1, 1) + "/InitiatoriSCSIName", "IQN.1998-01.COM.Example:Host-7"), 0u);
    for (size_t a = 0; a < 2; ++a) {
        for (size_t f = 0; f < 2; ++f) {
            EXPECT_EQ(read(names(a, f) + "/InitiatoriSCSIName").value, "iqn.1998-01.com.example:host-7");
            EXPECT_EQ(read(names(a, f) + "/InitiatorAlias").value, "alias" + std::to_string(2 * a + f));
            EXPECT_EQ(initiator(a, f).opaque, (std::array<uint8_t, 2>{0x5A, 0xA5}));
        }
    }
    const auto saves = sim.commands(6, 0x07);
    // One save for each function. Name and alias travel in the same record, so each save must send
    // back that function's own alias and the two opaque bytes it was read with.
    ASSERT_EQ(saves.size(), 4u);
    for (const auto &s : saves) {
        EXPECT_EQ(le16(s.payload, 0), 0x0004) << "flags bit 0 cleared, the others sent back";
        EXPECT_EQ(s.payload[2], 0x5A);
        EXPECT_EQ(s.payload[3], 0xA5);
    }
    // The other way round: a new alias must leave the name set above in place on all four
    // functions.
    ASSERT_EQ(write(names(0, 0) + "/InitiatorAlias", "the-host"), 0u);
    for (size_t a = 0; a < 2; ++a)
        for (size_t f = 0; f < 2; ++f) {
            EXPECT_EQ(initiator(a, f).alias, "the-host");
            EXPECT_EQ(initiator(a, f).name, "iqn.1998-01.com.example:host-7");
        }
}

// Lines logged from inside a lambda name the function they run in, as every other line does.
TEST_F(IdentityTest, LinesLoggedInsideALambdaNameTheirFunction) {
    const int level = toka_debug_level;
    // Raised for the one write only and put back at once, as the level is global.
    toka_debug_level = 6;
    ASSERT_EQ(write(names(0, 0) + "/InitiatoriSCSIName", "iqn.1998-01.com.example:logged"), 0u);
    toka_debug_level = level;
    // The log is read back through the file, so lines still in the stream's buffer would be
    // missed.
    if (toka_log_fp) std::fflush(toka_log_fp);
    const std::string log = read_file("/tmp/toka2d.log");
    for (const char *line : {"TOKA_set_initatorIQN_alias:iscsiname=iqn.1998-01.com.example:logged",
                             "--- leaving TOKA_set_property_val ---"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // Inside a lambda `__func__` is "operator()", so that text in the log would mean a line took
    // its name there.
    EXPECT_EQ(log.find("operator()"), std::string::npos);
}

TEST_F(IdentityTest, RefusedNamesWriteNothing) {
    // One name has a space and the other an underscore.
    for (const char *bad : {"iqn.1998-01.com.example host", "iqn.1998-01.com.example_host"}) {
        EXPECT_EQ(write(names(0, 0) + "/InitiatoriSCSIName", bad), 1u) << bad;
        EXPECT_EQ(last_status().code, 30u) << bad;
    }
    EXPECT_TRUE(sim.commands(6, 0x07).empty());
    // An internal set gets no client check, and still nothing that does not fit the record is cut.
    toka_node *name = find_node(names(0, 0) + "/InitiatoriSCSIName");
    // Called directly, the function has to refuse by length itself. 224 characters are too many
    // for a name, and 32 for an alias, while 31 are still taken.
    EXPECT_NE(TOKA_set_initatorIQN_alias(name, std::string(224, 'a').c_str()), 0u);
    toka_node *alias = find_node(names(0, 0) + "/InitiatorAlias");
    EXPECT_NE(TOKA_set_initatorIQN_alias(alias, std::string(32, 'a').c_str()), 0u);
    EXPECT_EQ(TOKA_set_initatorIQN_alias(alias, std::string(31, 'a').c_str()), 0u);
    EXPECT_EQ(initiator(1, 1).alias, std::string(31, 'a'));
}

TEST_F(IdentityTest, ASaveThatFailsOnTheSecondFunctionStopsThere) {
    // Commands: fetch and save on the first function, then fetch and the failing save on the second.
    sim.before_command(3, [](toka::sim::Simulator &s) { s.fail_commands(6, 0x07, 1, 2, 0); });
    // The failure is armed only after the first function's save has gone through; armed from the
    // start it would hit that one.
    EXPECT_EQ(write(names(0, 0) + "/InitiatoriSCSIName", "iqn.1998-01.com.example:new"), 1u);
    EXPECT_EQ(last_status().code, 111u);
    // Nothing is rolled back: the first function keeps the new name and the second still has the
    // old one.
    EXPECT_EQ(initiator(0, 0).name, "iqn.1998-01.com.example:new");
    EXPECT_EQ(initiator(0, 1).name, "iqn.1998-01.com.vmware:esx-host");
    // A failing fetch has its own code, 110, against 111 for a failing save.
    sim.fail_commands(6, 0x06, 1, 2, 0);
    EXPECT_EQ(read(names(0, 0) + "/InitiatorAlias").result, 1u);
    EXPECT_EQ(last_status().code, 110u);
}

TEST_F(IdentityTest, EnabledStaysTrue) {
    EXPECT_EQ(write(lhba() + "/Enabled", "FALSE"), 1u);
    EXPECT_EQ(last_status().code, 47u);
    EXPECT_EQ(write(lhba() + "/Enabled", "True"), 0u);
    EXPECT_EQ(read(lhba() + "/Enabled").value, "True");
}

TEST_F(IdentityTest, QosLimitsTravelInTheirUnits) {
    // The property counts in units of 1024 bytes: 100 is sent as 102400 and read back as 100. The
    // first word tells which limit is being set, 0x40 here and 0x04 for the I/O limit, and the
    // word at offset 12 stays 0.
    ASSERT_EQ(write(lhba() + "/iSCSIQoS/MaxBytesPerSecond", "100"), 0u);
    const auto sets = sim.commands(1, 0x1C);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(le32(sets[0].payload, 0), 0x40u);
    EXPECT_EQ(le32(sets[0].payload, 16), 102400u);
    EXPECT_EQ(le32(sets[0].payload, 12), 0u);
    EXPECT_EQ(read(lhba() + "/iSCSIQoS/MaxBytesPerSecond").value, "100");
    ASSERT_EQ(write(lhba() + "/iSCSIQoS/MaxIosPerSecond", "200"), 0u);
    EXPECT_EQ(le32(sim.commands(1, 0x1C).back().payload, 0), 0x04u);
    EXPECT_EQ(read(lhba() + "/iSCSIQoS/MaxIosPerSecond").value, "200");
    // Setting the I/O limit must not disturb the byte limit set before.
    EXPECT_EQ(read(lhba() + "/iSCSIQoS/MaxBytesPerSecond").value, "100");
    sim.fail_commands(1, 0x1C, 1, 2, 0);
    EXPECT_NE(write(lhba() + "/iSCSIQoS/MaxIosPerSecond", "20"), 0u);
    EXPECT_EQ(last_status().code, 115u);
    // Reading the limits fails with 114, setting them with 115.
    sim.fail_commands(1, 0x1B, 1, 2, 0);
    EXPECT_EQ(read(lhba() + "/iSCSIQoS/MaxIosPerSecond").result, 1u);
    EXPECT_EQ(last_status().code, 114u);
}

// The NIC function's QoS maximum rate, which clients ask of the NIC device through get_nicphba_params.
class NicQosTest : public InitiatorTest {
  protected:
    // Gives each function of the adapter the rate 40, indexed by function number, so the test does
    // not depend on which one the NIC node belongs to.
    void prepare() override {
        for (const toka::sim::Function &f : sim.host().adapters[0].functions)
            toka::sim::adapter_model(sim.host().adapters[0]).nic.qos_max[f.function] = 40;
    }
};

TEST_F(NicQosTest, TheMaximumRateIsStoredAsMaxBitsPerSecond) {
    toka_node *nic = find_node("Quilmar0/NICPhysicalHBA0");
    ASSERT_NE(nic, nullptr);
    const uint32_t port = static_cast<uint32_t>(get_port_number(nic));
    // Looking up the node and port may have sent commands; from here on only the call under test
    // is counted.
    sim.clear_journal();
    EXPECT_EQ(get_nicphba_params(port, nic), 0u);
    EXPECT_EQ(stored_value("Quilmar0/NICPhysicalHBA0/MaxBitsPerSecond"), "40");
    const auto queries = sim.commands(1, 0x1B);
    ASSERT_EQ(queries.size(), 1u);
    // The command code is the one the iSCSI limits are read with, so the device it went to is what
    // tells the two apart.
    EXPECT_EQ(queries[0].device, toka::sim::DeviceKind::Nic);

    sim.fail_commands(1, 0x1B, 1, 2, 0);
    // The failure shares code 114 with the iSCSI read, and so the text speaks of iSCSI although a
    // NIC was asked.
    EXPECT_NE(get_nicphba_params(port, nic), 0u);
    EXPECT_EQ(last_status().code, 114u);
    EXPECT_EQ(last_status().text,
              "Failed to get iSCSI QoS properties. Application internal error occurred. Please check "
              "toka2d.log file for more information.");
    // Without a node to store the rate in, the call fails with 1.
    EXPECT_EQ(get_nicphba_params(port, nullptr), 1u);
}

}  // namespace

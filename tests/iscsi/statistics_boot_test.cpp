// The initiator's statistics and the boot configuration record through the tag API.
#include <gtest/gtest.h>

#include <string>

#include "backend/addressing.h"
#include "backend/host_services.h"
#include "backend/tree_helpers.h"
#include "firmware/codec.h"
#include "net_fixture.h"
#include "schema/constructors_iscsi.h"

namespace toka::test {
namespace {

// Plants raw bytes in the simulated firmware's records and checks the text that property reads
// make of them, along with the status codes of failed commands. The statistics tests read one
// property through the API and then look at its siblings' stored values, which shows what a single
// query filled in. The boot tests go the other way too, writing a property and inspecting the
// bytes the firmware then holds. Some cases depend on global flags or on values set in the tree
// before the read.
constexpr uint8_t kCommon = 1, kGetBoot = 0x42, kSetBoot = 0x43;

class Statistics : public IscsiNetTest {
  protected:
    void SetUp() override {
        IscsiNetTest::SetUp();
        // Some set-ups may come without the logical HBA whose statistics are read, so it is made
        // on demand. The journal is cleared afterwards so that the tests count only their own
        // commands.
        if (find_node(phba() + "/LogicalHBA0") == nullptr) make(initialize_LogicalHBA, find_node(phba()));
        sim.clear_journal();
    }
    void TearDown() override {
        // The flag is global, so it is reset here, where it happens even if the test stopped
        // early; otherwise later tests would run as if on the software stack.
        OPEN_ISCSI_DRIVER_LOADED = 0;
        IscsiNetTest::TearDown();
    }
    static std::string stat(const char *p) { return phba() + "/LogicalHBA0/iSCSIStatistics/" + p; }
    // These views lie over the simulator's own buffers, so a put changes what the next query
    // returns.
    codec::View login() { return codec::View(net().login_statistics.data(), net().login_statistics.size()); }
    codec::View instance() {
        return codec::View(net().instance_statistics.data(), net().instance_statistics.size());
    }
    codec::View node() { return codec::View(net().node_attributes.data(), net().node_attributes.size()); }
};

TEST_F(Statistics, OneReadRefreshesEverySiblingOfItsQuery) {
    login().put_u32(224, 7);
    login().put_u32(232, 4);
    login().put_text(236, 224, "iqn.2001-04.com.example:disk9");
    login().put_u8(467, 1);
    login().put_bytes(468, "\x0a\x00\x00\x05", 4);
    login().put_u32(516, 2);
    EXPECT_EQ(read(stat("LoginFailures")).value, "7");
    // The siblings are looked up with stored_value, which sends nothing; that is why the command
    // count below stays at 1.
    EXPECT_EQ(stored_value(stat("LastFailureType")), "LoginAuthorizationFailure");
    EXPECT_EQ(stored_value(stat("LastTgtFailureName")), "iqn.2001-04.com.example:disk9");
    EXPECT_EQ(stored_value(stat("LastTgtFailureAddr")), "10.0.0.5");
    EXPECT_EQ(stored_value(stat("LogoutOthers")), "2");
    EXPECT_EQ(sim.commands().size(), 1u);

    login().put_u32(232, 9);
    login().put_u8(467, 0);
    EXPECT_EQ(read(stat("LastFailureType")).value, "LoginAuthorizationFailure") << "code 9 keeps the text";
    EXPECT_EQ(stored_value(stat("LastTgtFailureAddr")), "0.0.0.0");
}

TEST_F(Statistics, FormatsOfTheNodeAndInstanceRecords) {
    node().put_u16(12, 3);
    node().put_u16(14, 10);
    node().put_u16(732, 300);
    EXPECT_EQ(read(stat("NodeRoles")).value, "3");
    // The 10 planted at offset 14 comes out as "a", while the 300 of PortalTag stays decimal.
    EXPECT_EQ(stored_value(stat("PortalCount")), "a") << "hexadecimal";
    EXPECT_EQ(stored_value(stat("PortalTag")), "300");

    struct Case {
        uint32_t code;
        const char *shown;
    };
    // Codes 3 and 4 share one text, so the code cannot be recovered from what is shown.
    for (const Case c : {Case{0, "OtherErrors"}, Case{3, "FormatErrors"}, Case{4, "FormatErrors"}}) {
        instance().put_u32(16, c.code);
        EXPECT_EQ(read(stat("LastSessionFailureType")).value, c.shown) << c.code;
    }
}

TEST_F(Statistics, FailuresHaveTheirOwnStatus) {
    struct Case {
        const char *property;
        uint8_t subsystem, opcode;
        uint32_t status;
    };
    for (const Case c : {Case{"NodeCount", 2, 0x1E, 91}, Case{"SessionCount", 6, 0x2E, 95},
                         Case{"LogoutNormals", 6, 0x2F, 96}}) {
        sim.fail_commands(c.subsystem, c.opcode, 1, 2);
        EXPECT_EQ(read(stat(c.property)).result, 1u) << c.property;
        EXPECT_EQ(last_status().code, c.status) << c.property;
    }
}

TEST_F(Statistics, TheSoftwareStackShowsNotApplicableWithoutACommand) {
    OPEN_ISCSI_DRIVER_LOADED = 1;
    for (const char *p : {"NodeRoles", "SessionFormatErrors", "LastTgtFailureAddr"})
        EXPECT_EQ(read(stat(p)).value, "N/A");
    // PortalTag was not read itself: the NodeRoles read filled it in, as a firmware query would
    // have done.
    EXPECT_EQ(stored_value(stat("PortalTag")), "N/A");
    EXPECT_TRUE(sim.commands().empty());
}

using Boot = IscsiNetTest;

TEST_F(Boot, BiosEnableIsAReadModifyWriteOfByteZero) {
    // The other seven bytes are nonzero, so a write that built the record afresh instead of
    // reading it first would show up as lost values.
    net().boot_config = {1, 7, 2, 1, 9, 8, 7, 6};
    EXPECT_EQ(read(phba() + "/iSCSIBIOSEnable").value, "Yes");
    EXPECT_EQ(write(phba() + "/iSCSIBIOSEnable", "No"), 0u);
    EXPECT_EQ(net().boot_config, (std::array<uint8_t, 8>{0, 7, 2, 1, 9, 8, 7, 6}));
    // The value is accepted in lower case as well.
    EXPECT_EQ(write(phba() + "/iSCSIBIOSEnable", "yes"), 0u);
    EXPECT_EQ(net().boot_config[0], 1u);
    const auto sets = sent(kCommon, kSetBoot);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].device, sim::DeviceKind::Iscsi);
    sim.fail_commands(kCommon, kGetBoot, 1, 2);
    EXPECT_EQ(read(phba() + "/iSCSIBIOSEnable").result, 1u);
    EXPECT_EQ(last_status().code, 141u);
    // Reading the record still works here and only the set fails, which gives the write its own
    // status, 142 and not 141.
    sim.fail_commands(kCommon, kSetBoot, 1, 2);
    EXPECT_EQ(write(phba() + "/iSCSIBIOSEnable", "No"), 1u);
    EXPECT_EQ(last_status().code, 142u);
}

struct NetworkBootCase {
    const char *scenario;
    const char *function_number;  // the NIC function's PCI FunctionNumber
    uint8_t enabled, method;
    uint32_t result;
    const char *state, *boot_method;
};

// GoogleTest prints the parameter through this operator, so a failing case is named by scenario
// and function number.
std::ostream &operator<<(std::ostream &os, const NetworkBootCase &c) {
    return os << c.scenario << " function " << c.function_number;
}

class NetworkBoot : public OnScenario<IscsiNetTest, NetworkBootCase> {
  protected:
    void prepare(sim::Host &host) override {
        // Byte 0 switches network boot on or off and byte 3 selects the method; in the cases below
        // 0 and 1 read as PXE, 2 and 3 as iBFT.
        host.adapters[0].functions[0].net.boot_config[0] = GetParam().enabled;
        host.adapters[0].functions[0].net.boot_config[3] = GetParam().method;
    }
};

// The simulated adapter enables the expansion ROM of its PCI functions 0 to 3.
TEST_P(NetworkBoot, StateFollowsTheExpansionRomOfTheFunctionAndMethodByteThree) {
    const NetworkBootCase &c = GetParam();
    const std::string boot = "Quilmar0/NICPhysicalHBA0/NetworkBootConfiguration";
    // Only the tree's text is changed, not the simulated PCI function, which also allows a case
    // with text that is not a number.
    set_prop_val(find_node("Quilmar0/NICPhysicalHBA0/PCI"), "FunctionNumber", "%s", c.function_number);
    const Read state = read(boot + "/NetworkBootState");
    EXPECT_EQ(state.result, c.result);
    // When the read fails, the case's state is only a filler. The method is still checked, since
    // it does not depend on the function number.
    if (c.result == 0) {
        EXPECT_EQ(state.value, c.state);
    }
    EXPECT_EQ(read(boot + "/NetworkBootMethod").value, c.boot_method);
}

// The same "9" separates the scenarios: qm3 reduces it to function 1, which has a ROM, while
// ferrox looks for bit 9 and shows N/A. "0x3" is taken as hexadecimal, but "3a" fails the read
// because of its trailing letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkBoot,
    ::testing::Values(NetworkBootCase{"qm3", "9", 1, 0, 0, "Enabled", "PXE"},  // 9 & 7 = bit 1
                      NetworkBootCase{"ferrox", "9", 1, 2, 0, "N/A", "iBFT"},  // bit 9: no ROM
                      NetworkBootCase{"ferrox", "0x3", 0, 1, 0, "Disabled", "PXE"},
                      NetworkBootCase{"ferrox", "3a", 1, 0, 1, "", "PXE"},
                      NetworkBootCase{"vondrel", "9", 1, 3, 0, "Enabled", "iBFT"}));

TEST_F(Boot, AvailableMethodsAndTheVirtualFunctionRefusal) {
    const std::string boot = "Quilmar0/NICPhysicalHBA0/NetworkBootConfiguration";
    EXPECT_EQ(read(boot + "/AvailableNetworkBootMethods").value, "PXE");
    vm_flag = 1;
    const Read r = read(boot + "/NetworkBootState");
    EXPECT_EQ(r.result, 1u);
    // The refused read fails and still hands back a text, so a caller must look at the result and
    // not only at the value.
    EXPECT_EQ(r.value, "N/A");
    EXPECT_EQ(last_status().code, 256u);
}

// The generations that offer iBFT beside PXE.
using IbftBoot = OnScenario<IscsiNetTest>;

TEST_P(IbftBoot, OffersIbft) {
    EXPECT_EQ(read("Quilmar0/NICPhysicalHBA0/NetworkBootConfiguration/AvailableNetworkBootMethods").value,
              "PXE,iBFT");
}

INSTANTIATE_TEST_SUITE_P(Generations, IbftBoot, ::testing::Values("vondrel"), scenario_test_name);

}  // namespace
}  // namespace toka::test

// The controller attributes as start-up publishes them: the adapter's identity, firmware state and
// capability list, and each function's PCI identity, driver and iSCSI limits.
#include "adapter/controller_attributes.h"

#include <gtest/gtest.h>

#include <string>

#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/host_services.h"
#include "support/sim_fixture.h"

namespace toka::test {
namespace {

// A started library whose simulated adapter was first changed by `adjust`.
class Attributes : public SimTest {
  protected:
    // The base installs the host first because adjust writes to its first adapter.
    void install_host() override {
        SimTest::install_host();
        adjust(sim.host().adapters[0]);
    }
    virtual void adjust(sim::Adapter &) {}
    void TearDown() override {
        SimTest::TearDown();
        vm_flag = 0;
    }
    // The placeholder keeps an absent property apart from one that holds an empty text, which the
    // capability case 0x0 expects.
    static std::string value(const std::string &path) { return stored_value(path).value_or("<missing>"); }
};

struct CapabilityCase {
    uint32_t bits;
    const char *text;
};

class Capabilities : public Attributes, public ::testing::WithParamInterface<CapabilityCase> {
    void adjust(sim::Adapter &a) override { a.capabilities = GetParam().bits; }
};

TEST_P(Capabilities, NamesOfTheSetBitsJoinedByCommas) {
    EXPECT_EQ(value("Quilmar0/Capabilities"), GetParam().text);
}

// 0x11 sets bits 0 and 4 and 0x202 bits 1 and 9, so the names follow ascending bit order. In
// 0x7C01 bits 10 to 14 have no name and are left out beside bit 0, while bit 15 in 0x8001 replaces
// the whole text with "Invalid", although bit 0 has a name. 0x3FF covers the ten named bits
// together.
INSTANTIATE_TEST_SUITE_P(
    Bits, Capabilities,
    ::testing::Values(
        CapabilityCase{0x11, "TCP offload,iSCSI Initiator"}, CapabilityCase{0x202, "Raw Ethernet,LRO"},
        CapabilityCase{0x0, ""}, CapabilityCase{0x8001, "Invalid"}, CapabilityCase{0x7C01, "TCP offload"},
        CapabilityCase{
            0x3FF,
            "TCP offload,Raw Ethernet,RDMA Protocol,Virtual Machines,iSCSI Initiator,iSCSI target plus initiator,FCoE Initiator,FCoE Target,DAL,LRO"}));

struct StatusCase {
    uint8_t byte;
    const char *text;
};

class FirmwareStatus : public Attributes, public ::testing::WithParamInterface<StatusCase> {
    void adjust(sim::Adapter &a) override { a.firmware_status = GetParam().byte; }
};

TEST_P(FirmwareStatus, StatusByteGivesItsName) {
    EXPECT_EQ(value("Quilmar0/FirmwareStatus"), GetParam().text);
}

// 7 lies outside the four named states and checks the fallback text.
INSTANTIATE_TEST_SUITE_P(Bytes, FirmwareStatus,
                         ::testing::Values(StatusCase{0, "Working"}, StatusCase{1, "Degraded"},
                                           StatusCase{2, "Critical"}, StatusCase{3, "Failed"},
                                           StatusCase{7, "Unknown"}));

class FullFields : public Attributes {
    void adjust(sim::Adapter &a) override {
        // The serial number of 32 characters must come back whole, while the description is seven
        // characters longer than the 63 its field can show, so its end is cut.
        a.serial = std::string(32, 'S');
        a.description = std::string(70, 'D');
        // One byte carries both versions: the low four bits of 0x21 give the minimum 1, the high
        // four bits the maximum 2.
        a.iscsi_versions = 0x21;
        a.ldto = 45;
        a.default_eto = 90;
        a.max_cdb_length = 12;
    }
};

TEST_F(FullFields, FullTextFieldsAreShownWholeAndIscsiLimitsAsNumbers) {
    EXPECT_EQ(value("Quilmar0/SerialNumber"), std::string(32, 'S'));
    EXPECT_EQ(value("Quilmar0/Description"), std::string(63, 'D'))
        << "the field holds 63 characters and its end";
    const std::string f = "Quilmar0/iSCSIPhysicalHBA0";
    EXPECT_EQ(value(f + "/iSCSIVersionMin"), "1");
    EXPECT_EQ(value(f + "/iSCSIVersionMax"), "2");
    EXPECT_EQ(value(f + "/LDTO"), "45");
    EXPECT_EQ(value(f + "/DefaultETO"), "90");
    EXPECT_EQ(value(f + "/MaxCDBLength"), "12");
}

// The flag is a global, so it is set before start-up publishes the limits and put back at
// teardown; otherwise later tests in the same process would run with it set.
class OpenIscsiStack : public Attributes {
    void adjust(sim::Adapter &) override { OPEN_ISCSI_DRIVER_LOADED = 1; }
    void TearDown() override {
        OPEN_ISCSI_DRIVER_LOADED = 0;
        Attributes::TearDown();
    }
};

TEST_F(OpenIscsiStack, TimeoutsReadNotAvailableAndTheCdbLimitIs16) {
    const std::string f = "Quilmar0/iSCSIPhysicalHBA0";
    EXPECT_EQ(value(f + "/LDTO"), "N/A");
    EXPECT_EQ(value(f + "/DefaultETO"), "N/A");
    EXPECT_EQ(value(f + "/MaxCDBLength"), "16");
}

class Publishers : public Attributes {};

// Each call has one thing wrong: a non-zero status, no adapter, no attributes, a group of the
// wrong kind or no output pointer. Each must return 1, and the model number must still be the one
// start-up published.
TEST_F(Publishers, FailedAttributesPublishNothingOnTheAdapter) {
    uint8_t attributes[fw::cntr_attribs::kSize] = {};
    toka_node *adapter = find_node("Quilmar0");
    EXPECT_EQ(TOKA_update_cntr_attribs(adapter, attributes, 1), 1u);
    EXPECT_EQ(TOKA_update_cntr_attribs(nullptr, attributes, 0), 1u);
    EXPECT_EQ(TOKA_update_cntr_attribs(adapter, nullptr, 0), 1u);
    EXPECT_EQ(value("Quilmar0/ModelNumber"), sim.host().adapters[0].model);
    EXPECT_EQ(TOKA_update_driver_attribs(1, adapter, 1, attributes, 0), 1u) << "an adapter has no PCI group";
    EXPECT_EQ(TOKA_get_cntr_attribs(1, 0, 0, 1, nullptr), 1u);
}

// The first call finds the mode bit clear, so it queries the configuration with opcode 0x3A and
// sends no 0x7C. After the simulated answer sets the bit, the same call sends one.
TEST_F(Publishers, SwitchTypeIsSetOnlyInTheFunctionModeThatNeedsIt) {
    toka_node *adapter = find_node("Quilmar0");
    EXPECT_EQ(TOKA_update_switch_type(adapter, 1, 0, 0), 0u);
    EXPECT_EQ(sim.commands(1, 0x3A).size(), 1u);
    EXPECT_TRUE(sim.commands(1, 0x7C).empty());

    sim.answer(1, 0x3A, sim::kAnyVersion, [](sim::Command &c) -> sim::Answer {
        // The word is little-endian, so 0x02 in byte 14, its third byte, is 0x02 << 16 = 0x20000.
        c.payload[14] = 0x02;  // function-mode bit 0x20000 of the word at 12
        return {};
    });
    EXPECT_EQ(TOKA_update_switch_type(adapter, 1, 0, 0), 0u);
    const auto sets = sim.commands(1, 0x7C);
    ASSERT_EQ(sets.size(), 1u);
    // The set request is eight zero bytes, sent over the iSCSI device.
    EXPECT_EQ(sets[0].payload, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(sets[0].device, sim::DeviceKind::Iscsi);
}

}  // namespace
}  // namespace toka::test

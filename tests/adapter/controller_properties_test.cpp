// The adapter properties a client read fetches again: firmware versions and state, the on-die
// temperature and the controller status, read through the tag API against the simulated adapter.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "backend/addressing.h"
#include "firmware/status_map.h"
#include "schema/constructors_adapter.h"
#include "support/scenario_suite.h"
#include "support/sim_fixture.h"

namespace toka::test {
namespace {

// The subsystem and opcode pairs these tests look for in the journal: 1 with 0x20 or 0x79, and 11
// with 0x15.
constexpr uint8_t kCommon = 1, kControllerAttributes = 0x20, kAdditionalAttributes = 0x79;
constexpr uint8_t kDiagnostics = 11, kCoredumpProps = 0x15;

// The five properties that one controller attributes command refreshes together.
const char *const kFirmwareProperties[] = {"ActiveFirmwareVersion", "FirmwareVersionOnFlash", "BIOSVersion",
                                           "BootCodeVersion", "FirmwareStatus"};

// What a client's read returns; the last status is not part of it, so tests ask for that
// separately and before making another call.
struct Read {
    uint32_t result = 0;
    std::string value;
};

// A started library on a scenario whose simulated host `prepare` may change first; the journal holds
// only what the test itself caused.
class ControllerRead : public SimTest {
  protected:
    explicit ControllerRead(std::string scenario = "qm3") : SimTest(std::move(scenario)) {}

    // The change goes in after the base has installed the host, as prepare works on its adapters,
    // and before the library starts, so start-up already sees it.
    void install_host() override {
        SimTest::install_host();
        prepare(sim.host());
    }
    virtual void prepare(sim::Host &) {}
    void SetUp() override {
        SimTest::SetUp();
        sim.clear_journal();
    }
    void TearDown() override {
        SimTest::TearDown();
        vm_flag = 0;  // a virtual-function start-up sets it for the life of the process
    }

    sim::Adapter &adapter() { return sim.host().adapters[0]; }

    // A client's read of a property of an adapter group.
    static Read read(const std::string &property, const std::string &group = "Quilmar0") {
        // The client call takes the group's tag and the property's tag, so both are looked up; a
        // missing one is reported here under its path.
        const int32_t g = find_tag(group), p = find_tag(group + "/" + property);
        EXPECT_GE(g, 0) << group;
        EXPECT_GE(p, 0) << property;
        // The filler tells a buffer the call never wrote from one it emptied, which the
        // virtual-function test relies on.
        char value[256] = "junk";
        Read r;
        r.result = TOKA_get_property_val(static_cast<uint32_t>(g), p, value, sizeof value);
        r.value = value;
        return r;
    }
    // Looks at the value in the tree without a client read, so it triggers no refresh and adds no
    // command to the journal counts.
    static std::string stored(const std::string &property) {
        return stored_value("Quilmar0/" + property).value_or("<missing>");
    }
    size_t sent(uint8_t subsystem, uint8_t opcode) const { return sim.commands(subsystem, opcode).size(); }

    // New firmware as a flash update and a restart of the adapter's firmware would leave it.
    void change_firmware() {
        // The library is not told of the change, so the tree keeps the old values until something
        // fetches again. The four versions differ from one another, so a value stored under the
        // wrong property would show.
        sim::Adapter &a = adapter();
        a.firmware_version = "10.7.110.4";
        a.flash_firmware_version = "10.7.110.9";
        a.bios_version = "10.7.110.5";
        a.boot_code_version = "10.7.100.0";
        a.firmware_status = 1;
    }
    // Checks the whole set, since reading one property is expected to update the other four as
    // well; status byte 1 reads as "Degraded".
    void expect_new_firmware_stored() {
        EXPECT_EQ(stored("ActiveFirmwareVersion"), "10.7.110.4");
        EXPECT_EQ(stored("FirmwareVersionOnFlash"), "10.7.110.9");
        EXPECT_EQ(stored("BIOSVersion"), "10.7.110.5");
        EXPECT_EQ(stored("BootCodeVersion"), "10.7.100.0");
        EXPECT_EQ(stored("FirmwareStatus"), "Degraded");
    }
};

// ---- firmware versions and state -------------------------------------------------------------------

using Qm3Firmware = ControllerRead;

// FirmwareVersionOnFlash is left out of the loop because reading it on this generation would
// refresh the others.
TEST_F(Qm3Firmware, VersionsOtherThanTheFlashOneAreServedAsStartUpStoredThem) {
    const std::string started_with = adapter().bios_version;
    change_firmware();
    for (const char *name : {"ActiveFirmwareVersion", "BIOSVersion", "BootCodeVersion", "FirmwareStatus"}) {
        const Read r = read(name);
        EXPECT_EQ(r.result, 0u) << name;
        EXPECT_EQ(r.value, stored(name)) << name;
    }
    // Comparing a read with the stored value would also hold after a refresh; comparing it with
    // the version noted before the change proves that the old one is served.
    EXPECT_EQ(read("BIOSVersion").value, started_with);
    EXPECT_EQ(sent(kCommon, kControllerAttributes), 0u);
}

// The adapter already reports new versions and status 1 when the command fails, so an unchanged
// flash version and "Working" show that the failed answer did not reach the tree.
TEST_F(Qm3Firmware, FailedRefreshKeepsTheStoredValuesAndTellsWhy) {
    const std::string before = stored("FirmwareVersionOnFlash");
    change_firmware();
    sim.fail_commands(kCommon, kControllerAttributes, 1, 2);
    const Read r = read("FirmwareVersionOnFlash");
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(last_status().code, 109u);
    EXPECT_EQ(
        last_status().text,
        "Failed to obtain controller attributes. Application internal error occurred. Please check toka2d.log file for more information.");
    EXPECT_EQ(stored("FirmwareVersionOnFlash"), before);
    EXPECT_EQ(stored("FirmwareStatus"), "Working");
}

// The refresh goes through the adapter's first function: its first iSCSI function, else its first NIC
// function; `function` is that function's place in the simulated adapter.
struct RefreshRoute {
    const char *scenario;
    sim::DeviceKind device;
    size_t function;
};

// GoogleTest prints parameters through this operator, so a failure names the scenario instead of
// dumping the struct's bytes.
std::ostream &operator<<(std::ostream &os, const RefreshRoute &c) {
    return os << c.scenario;
}

using FlashRefresh = OnScenario<ControllerRead, RefreshRoute>;

TEST_P(FlashRefresh, FlashVersionReadRefreshesAllFiveWithOneCommandThroughTheFirstFunction) {
    change_firmware();
    const Read r = read("FirmwareVersionOnFlash");
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.value, "10.7.110.9");
    expect_new_firmware_stored();

    // Taken after the read and the five stored checks, so the single entry also shows that the
    // stored lookups send nothing.
    const auto commands = sim.commands();
    ASSERT_EQ(commands.size(), 1u) << "one command refreshes the whole set";
    EXPECT_EQ(commands[0].header.subsystem, kCommon);
    EXPECT_EQ(commands[0].header.opcode, kControllerAttributes);
    const sim::Function &first = adapter().functions[GetParam().function];
    EXPECT_EQ(commands[0].device, GetParam().device);
    // An iSCSI request is matched by its device number, a NIC request by its PCI function number.
    if (GetParam().device == sim::DeviceKind::Iscsi) {
        EXPECT_EQ(commands[0].device_number, first.iscsi_device) << "iSCSIPhysicalHBA0";
    } else {
        EXPECT_EQ(commands[0].pci_function, first.function) << "NICPhysicalHBA0";
    }
    EXPECT_EQ(commands[0].header.port, 0);
    EXPECT_EQ(commands[0].header.domain, 0);
    EXPECT_EQ(commands[0].payload, std::vector<uint8_t>(540, 0)) << "the request is sent zeroed";

    // This read comes after the refresh, so it returns the new BIOS version while the command
    // count stays at 1.
    EXPECT_EQ(read("BIOSVersion").value, "10.7.110.5") << "later reads serve the refreshed values";
    EXPECT_EQ(sent(kCommon, kControllerAttributes), 1u);
}

// On qm3 the first iSCSI function is entry 2 of the adapter's function list; nic-only has no iSCSI
// function, so the route falls back to the NIC function at entry 0.
INSTANTIATE_TEST_SUITE_P(Scenarios, FlashRefresh,
                         ::testing::Values(RefreshRoute{"qm3", sim::DeviceKind::Iscsi, 2},
                                           RefreshRoute{"nic-only", sim::DeviceKind::Nic, 0}));

// Scenarios whose firmware may change its versions without a restart, with each firmware property.
struct FirmwareRead {
    const char *scenario;
    const char *property;
};

std::ostream &operator<<(std::ostream &os, const FirmwareRead &c) {
    return os << c.property << " on " << c.scenario;
}

// Gives five cases, one for each firmware property, on the Vondrel scenario.
std::vector<FirmwareRead> reads_fetching_again() {
    std::vector<FirmwareRead> reads;
    for (const char *property : kFirmwareProperties) reads.push_back({"vondrel", property});
    return reads;
}

using FetchEveryRead = OnScenario<ControllerRead, FirmwareRead>;

// On this generation a read of any of the five sends the command, not just one of the flash
// version. The second read of the same property makes the count 2, so the first answer was not
// reused.
TEST_P(FetchEveryRead, EveryReadFetchesTheAttributesAgain) {
    const char *property = GetParam().property;
    change_firmware();
    const Read r = read(property);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.value, stored(property));
    expect_new_firmware_stored();
    read(property);
    EXPECT_EQ(sent(kCommon, kControllerAttributes), 2u);
}

INSTANTIATE_TEST_SUITE_P(Properties, FetchEveryRead, ::testing::ValuesIn(reads_fetching_again()));

// ---- on-die temperature ------------------------------------------------------------------------------

struct TemperatureCase {
    int32_t degrees;
    const char *shown;
};

std::ostream &operator<<(std::ostream &os, const TemperatureCase &c) {
    return os << c.degrees << " shown as " << c.shown;
}

class Temperature : public ControllerRead, public ::testing::WithParamInterface<TemperatureCase> {
    void prepare(sim::Host &host) override { host.adapters[0].additional.temperature = GetParam().degrees; }
};

// Two reads must leave two commands, which shows that the first answer is not served again. Each
// request is 612 zero bytes over the iSCSI device.
TEST_P(Temperature, EveryReadAsksTheFirmwareAndShowsItsNumberUnconverted) {
    for (int i = 0; i < 2; ++i) {
        const Read r = read("QuilmarOnDieTemperature");
        EXPECT_EQ(r.result, 0u);
        EXPECT_EQ(r.value, GetParam().shown);
    }
    EXPECT_EQ(stored("QuilmarOnDieTemperature"), GetParam().shown);
    const auto commands = sim.commands(kCommon, kAdditionalAttributes);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].device, sim::DeviceKind::Iscsi);
    EXPECT_EQ(commands[0].payload, std::vector<uint8_t>(612, 0));
}

// 0 is shown as "N/A" and not as a temperature. -5 checks that the sign survives, and 131 that the
// number is not cut to a signed byte, where it would read -125.
INSTANTIATE_TEST_SUITE_P(Readings, Temperature,
                         ::testing::Values(TemperatureCase{47, "47"}, TemperatureCase{0, "N/A"},
                                           TemperatureCase{-5, "-5"}, TemperatureCase{131, "131"}));

using TemperatureFailure = ControllerRead;

// The read's result and the last status differ here: the result is the code mapped from the
// command's failure, while the last status is 192 with the property's own message.
TEST_F(TemperatureFailure, FailedReadReturnsTheCommandsStatusWithItsOwnMessage) {
    const uint32_t mapped = TokaStatusFromIOCTLResponse(2, 0, kAdditionalAttributes, kCommon);
    // Were the mapped code 0, the comparison below would also pass for a read that succeeded.
    ASSERT_NE(mapped, 0u);
    const std::string before = stored("QuilmarOnDieTemperature");
    sim.fail_commands(kCommon, kAdditionalAttributes, 1, 2);
    EXPECT_EQ(read("QuilmarOnDieTemperature").result, mapped);
    EXPECT_EQ(last_status().code, 192u);
    EXPECT_EQ(
        last_status().text,
        "Failed to obtain additional controller attributes. Application internal error occurred. Please check toka2d.log file for more information.");
    EXPECT_EQ(stored("QuilmarOnDieTemperature"), before);
}

// ---- controller status -------------------------------------------------------------------------------

struct ChipCase {
    uint8_t chip_state;
    const char *shown;
};

std::ostream &operator<<(std::ostream &os, const ChipCase &c) {
    return os << "chip state " << int{c.chip_state} << " shown as " << c.shown;
}

class ChipState : public ControllerRead, public ::testing::WithParamInterface<ChipCase> {
    void prepare(sim::Host &host) override { host.adapters[0].chip_state = GetParam().chip_state; }
};

// The journal must hold this one command and nothing else: a request of 20 zero bytes to PCI
// function 0, sent over the NIC device.
TEST_P(ChipState, AskedOfTheFirstNicFunctionOverTheNicDevice) {
    const Read r = read("ControllerStatus");
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.value, GetParam().shown);
    EXPECT_EQ(stored("ControllerStatus"), GetParam().shown);
    const auto commands = sim.commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].header.subsystem, kDiagnostics);
    EXPECT_EQ(commands[0].header.opcode, kCoredumpProps);
    EXPECT_EQ(commands[0].device, sim::DeviceKind::Nic) << "even though the adapter has iSCSI functions";
    EXPECT_EQ(commands[0].pci_function, 0);
    EXPECT_EQ(commands[0].payload, std::vector<uint8_t>(20, 0));
}

// 2 is neither of the two named states and checks the fallback.
INSTANTIATE_TEST_SUITE_P(States, ChipState,
                         ::testing::Values(ChipCase{0, "Alive"}, ChipCase{1, "Dead"}, ChipCase{2, "N/A"}));

// Adapters whose controller status needs no command: Vondrel shows none, and without a NIC function the
// read fails with the status that says so. `value` is the answer of a read that succeeds.
struct StatusWithoutCommand {
    const char *scenario;
    uint32_t result;
    const char *value;
    uint32_t status;
};

std::ostream &operator<<(std::ostream &os, const StatusWithoutCommand &c) {
    return os << c.scenario;
}

using NoStatusCommand = OnScenario<ControllerRead, StatusWithoutCommand>;

TEST_P(NoStatusCommand, ReadSendsNothing) {
    const Read r = read("ControllerStatus");
    EXPECT_EQ(r.result, GetParam().result);
    // A null value marks a case whose read fails, where just the result and the status are
    // compared.
    if (GetParam().value != nullptr) {
        EXPECT_EQ(r.value, GetParam().value);
    }
    EXPECT_EQ(last_status().code, GetParam().status);
    EXPECT_TRUE(sim.commands().empty());
}

// Vondrel's read succeeds with "N/A" and leaves status 0; without a NIC function the read returns
// 1 and leaves status 259.
INSTANTIATE_TEST_SUITE_P(Scenarios, NoStatusCommand,
                         ::testing::Values(StatusWithoutCommand{"vondrel", 0, "N/A", 0},
                                           StatusWithoutCommand{"iscsi-only", 1, nullptr, 259}));

class VirtualFunctionStatus : public ControllerRead {
    void prepare(sim::Host &host) override {
        // Marks the NIC functions alone as virtual; functions of other kinds stay as the scenario
        // has them.
        for (sim::Function &f : host.adapters[0].functions)
            if (f.kind == sim::Kind::Nic) f.virtual_function = true;
    }
};

TEST_F(VirtualFunctionStatus, IsRefusedOnAVirtualFunctionBeforeAnyCommand) {
    // Guards the precondition: without the flag from start-up the read would take the ordinary
    // path and the refusal would go untested.
    ASSERT_EQ(vm_flag, 1) << "start-up found the virtual function";
    const Read r = read("ControllerStatus");
    EXPECT_EQ(r.result, 1u);
    // Empty and not "junk", so the refused read did clear the caller's buffer.
    EXPECT_EQ(r.value, "");
    EXPECT_EQ(last_status().code, 256u);
    EXPECT_EQ(last_status().text, "Performed operation is not supported on a SR-IOV virtual function.");
    EXPECT_TRUE(sim.commands().empty());
}

using StatusFailure = ControllerRead;

// Unlike the temperature read, a failed command gives the plain result 1 here, and the reason is
// in last status 265.
TEST_F(StatusFailure, FailedCoreDumpPropertiesReadTellsWhy) {
    sim.fail_commands(kDiagnostics, kCoredumpProps, 1, 2);
    EXPECT_EQ(read("ControllerStatus").result, 1u);
    EXPECT_EQ(last_status().code, 265u);
    EXPECT_EQ(last_status().text,
              "Failed to get core dump properties. Please check toka2d.log file for more information.");
}

// ---- an adapter group without physical functions ---------------------------------------------------

using NoFunctions = ControllerRead;

TEST_F(NoFunctions, OnDemandReadsFailWithAStatusAndNoCommand) {
    // Adds a second adapter group under ROOT. It becomes Quilmar1 beside the scenario's Quilmar0
    // and has no functions below it, so no request has a function to go through.
    ASSERT_NE(initialize_Quilmar(find_node(""), nullptr, nullptr, nullptr), nullptr);
    const struct {
        const char *name;
        uint32_t status;
    } cases[] = {
        {"QuilmarOnDieTemperature", 192}, {"ControllerStatus", 163}, {"FirmwareVersionOnFlash", 163}};
    // The temperature keeps its own status 192, the same as when its command fails, while the
    // other two reads report 163. The status is checked straight after each read, before the next
    // one can replace it.
    for (const auto &c : cases) {
        EXPECT_EQ(read(c.name, "Quilmar1").result, 1u) << c.name;
        EXPECT_EQ(last_status().code, c.status) << c.name;
    }
    EXPECT_TRUE(sim.commands().empty());
}

}  // namespace
}  // namespace toka::test

// The simulator's start-up answers as the drivers carry them: the DCBX configuration views, the PCI
// function mapping a virtual function is refused, and a function added while a command is answered.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "sim/sim.h"
#include "support/raw_devices.h"
#include "support/raw_requests.h"

namespace toka::test {
namespace {

// Sends raw command buffers to the simulated drivers. The flag is set in the constructor, so it is
// already in force when the base fixture's SetUp runs.
class StartupAnswers : public RawDeviceTest {
  protected:
    StartupAnswers() { expect_no_complaints = true; }
};

// Asks for the three views in turn and counts the valid entries in each answer. The status is byte
// 4 of the header and the payload starts at byte 16.
TEST_F(StartupAnswers, DcbxViewsReportTheirApplicationTlvs) {
    const size_t expected[] = {2, 2, 1};
    for (uint8_t view = 0; view < 3; ++view) {
        auto b = command(0x01, 16, 312);
        b[16] = view;
        ASSERT_EQ(send_iscsi(b), 0);
        EXPECT_EQ(b[4], 0);
        size_t valid = 0;
        // Fifteen 16-byte slots start at payload offset 72 and fill it exactly: 72 + 15 * 16 =
        // 312, the length asked for. Byte 3 of a slot is 1 when it is valid, so slot 2 is judged
        // by byte 16 + 72 + 32 + 3 = 123.
        for (size_t k = 0; k < 15; ++k) valid += b[16 + 72 + 16 * k + 3] == 1;
        EXPECT_EQ(valid, expected[view]) << "view " << int(view);
    }
    auto v1 = command(0x01, 16, 368, 1);
    ASSERT_EQ(send_iscsi(v1), 0);
    EXPECT_EQ(v1[4], 0) << "the version-1 record is answered from the same records";
    EXPECT_EQ(v1[16 + 72 + 3], 1);
}

TEST_F(StartupAnswers, PciFunctionMappingIsRefusedOnAVirtualFunction) {
    // The NIC driver's wrapper puts 21 bytes before the command, so the status is at 21 + 4 and
    // the payload at 21 + 16.
    auto w = wrapped(command(0x53, 1, 68), 5, 0, 0);
    ASSERT_EQ(send_nic(w), 0);
    EXPECT_EQ(w[21 + 4], 0);
    EXPECT_EQ(w[21 + 16 + 32], 0x0F) << "PCI functions 0 to 3";
    sim.host().adapters[0].functions[0].virtual_function = true;
    auto refused = wrapped(command(0x53, 1, 68), 5, 0, 0);
    // The driver call itself still succeeds; the refusal travels in the command's header, as
    // status 5 with 96 beside it.
    ASSERT_EQ(send_nic(refused), 0);
    EXPECT_EQ(refused[21 + 4], 5);
    EXPECT_EQ(refused[21 + 5], 96);
}

TEST_F(StartupAnswers, CommandWhoseFunctionIsAddedToMeanwhileIsAnsweredForItsFunction) {
    sim::Function added = sim.host().adapters[0].functions[1];
    added.function = 6;
    sim.before_command(1, [&](sim::Simulator &s) {
        // Sixteen additions are enough to make a growing array move its elements, so a reference
        // to the function taken before the hook ran would no longer be valid when the answer is
        // written.
        for (int i = 0; i < 16; ++i) s.add_nic_function(0, added);
    });
    auto w = wrapped(command(0x20, 1, 540), 5, 0, 1);
    ASSERT_EQ(send_nic(w), 0);
    EXPECT_EQ(w[21 + 4], 0);
    EXPECT_EQ(w[21 + 16 + 510], 1) << "the attributes of PCI function 1";

    // Here the function leaves its address for PCI function 7 before the answer. Nothing is left
    // at 5:0.1, so the driver call fails with errno instead of returning a command status.
    sim.before_command(1, [](sim::Simulator &s) { s.move_nic_function(0, 1, 5, 0, 7); });
    auto moved = wrapped(command(0x20, 1, 540), 5, 0, 1);
    EXPECT_EQ(send_nic(moved), -1);
    EXPECT_EQ(errno, ENODEV) << "the function moved away before its command was answered";
}

}  // namespace
}  // namespace toka::test

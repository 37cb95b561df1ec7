// The firmware status mapping: library codes, the messages left as the last status, and the rows whose
// outcome depends on the opcode or the subsystem.
#include "firmware/status_map.h"

#include <gtest/gtest.h>

#include "engine/status.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "support/sim_fixture.h"

namespace toka::test {
namespace {

struct Case {
    uint32_t status;
    uint32_t additional;
    uint8_t opcode;
    uint8_t subsystem;
    uint32_t result;
    uint32_t text_code;  // 0: the last status stays untouched
    const char *text_start;
};

class StatusMapTest : public LibraryTest, public ::testing::WithParamInterface<Case> {
  protected:
    StatusMapTest() { defer_init(); }
};

TEST_P(StatusMapTest, MapsToCodeAndMessage) {
    const Case &c = GetParam();
    toka_set_last_status(7777, "untouched");
    EXPECT_EQ(TokaStatusFromIOCTLResponse(c.status, c.additional, c.opcode, c.subsystem), c.result);
    const Status s = last_status();
    if (c.text_code == 0) {
        EXPECT_EQ(s.code, 7777u);
        EXPECT_EQ(s.text, "untouched");
    } else {
        EXPECT_EQ(s.code, c.text_code);
        EXPECT_EQ(s.text.rfind(c.text_start, 0), 0u) << s.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    FirmwareStatus, StatusMapTest,
    ::testing::Values(
        Case{0, 99, 0x20, 1, 0, 0, ""}, Case{3, 0, 0x39, 1, 229, 0, ""},  // set port speed
        Case{3, 0, 0x46, 1, 1, 0, ""}, Case{4, 0, 0x20, 1, 31, 0, ""},
        Case{5, 0, 0x48, 1, 196, 196, "IOCTL is not supported for the VF at all."},
        Case{5, 96, 0x15, 11, 195, 195, "IOCTL is not supported with the current privilege level."},
        Case{5, 97, 0x15, 11, 5, 0, ""},
        Case{20, 0, 0x17, 6, 1, 175, "The Target count exceeded the configured maximum limit."},
        // The same opcode in the network subsystem (default gateway) gets the same text.
        Case{20, 0, 0x17, 2, 1, 175, "The Target count exceeded"}, Case{20, 0, 0x18, 6, 1, 0, ""},
        Case{30, 0, 0xA9, 1, 55, 0, ""}, Case{30, 0, 0xA8, 1, 5, 0, ""}, Case{44, 0, 0x07, 1, 55, 0, ""},
        Case{46, 0, 0x17, 6, 1, 45, "The Quilmar iSCSI initiator TCP/IP settings are not configured."},
        Case{46, 1, 0x17, 6, 5, 0, ""},
        Case{49, 0, 0x18, 6, 1, 117, "The target logout request did not complete because IOs were pending."},
        Case{66, 103, 0x45, 1, 236, 0, ""}, Case{66, 0, 0x45, 1, 149, 0, ""},
        Case{66, 0, 0x46, 1, 149, 0, ""}, Case{66, 0, 0x49, 1, 149, 0, ""}, Case{66, 0, 0x0C, 18, 149, 0, ""},
        Case{66, 0, 0x08, 2, 149, 0, ""}, Case{66, 103, 0x46, 1, 149, 0, ""},
        Case{66, 0, 0x20, 1, 149, 149, "This Operation is not supported."}, Case{67, 0, 0x20, 1, 1, 0, ""},
        Case{255, 0, 0x20, 1, 1, 0, ""}, Case{9, 0, 0x20, 1, 1, 0, ""}));

INSTANTIATE_TEST_SUITE_P(
    AdditionalStatus, StatusMapTest,
    ::testing::Values(
        Case{1, 0, 0x20, 1, 116, 0, ""}, Case{2, 16, 0x20, 6, 1, 41, "Active session(s) present."},
        Case{1, 17, 0x17, 6, 1, 27, "Session already opened."},
        Case{1, 18, 0x30, 6, 35, 35, "Failed to get session related info"}, Case{1, 19, 0x1D, 6, 32, 0, ""},
        Case{1, 19, 0x06, 2, 32, 32, "Destination host not reachable."},
        Case{2, 21, 0x17, 6, 1, 23, "TCP Connect Failure."}, Case{1, 22, 0x0B, 2, 245, 0, ""},
        Case{1, 23, 0x46, 1, 1, 52, "The Link Status is Down. Please check the cable."},
        Case{1, 24, 0x11, 2, 0, 33, "An error occurred changing the DHCP setting."},
        Case{2, 24, 0x12, 2, 0, 33, "An error occurred changing the DHCP setting."},
        Case{1, 30, 0xA4, 1, 213, 0, ""}, Case{1, 43, 0x17, 6, 1, 24, "Initiator error."},
        Case{1, 44, 0x17, 6, 25, 0, ""}, Case{1, 44, 0x1B, 6, 25, 0, ""},
        Case{1, 44, 0x1D, 2, 1, 25, "Authentication failure."},
        Case{1, 45, 0x17, 6, 1, 26, "Authorization failure."},
        Case{1, 46, 0x17, 6, 144, 144, "The requested target does not exist at this address."},
        Case{1, 56, 0x17, 6, 1, 164, "Login Service not available."},
        Case{1, 58, 0x07, 6, 1, 38, "Initiator CHAP secret is same as target CHAP secret."},
        Case{1, 59, 0x07, 6, 1, 37, "Invalid Secret Length."}, Case{1, 75, 0x39, 1, 229, 0, ""},
        Case{1, 75, 0x01, 1, 213, 0, ""}, Case{1, 75, 0x19, 2, 327, 0, ""},
        Case{1, 77, 0x07, 1, 1, 136, "Unable to flash the firmware image as there is a CRC mismatch."},
        Case{1, 79, 0x72, 1, 151, 0, ""}, Case{1, 81, 0x72, 1, 151, 0, ""},
        Case{1, 83, 0x13, 11, 153, 153, "This LoopBack type is not supported on this Quilmar controller."},
        Case{1, 84, 0x13, 11, 154, 154, "The given port is already in loopback state"},
        Case{1, 85, 0x12, 11, 155, 0, ""}, Case{1, 99, 0x12, 11, 198, 0, ""},
        Case{1, 100, 0x17, 6, 243, 0, ""}, Case{1, 104, 0xA5, 1, 253, 0, ""},
        Case{1, 105, 0x01, 1, 213, 0, ""}, Case{1, 105, 0x02, 1, 5, 0, ""}, Case{1, 162, 0x20, 1, 262, 0, ""},
        Case{2, 163, 0x20, 1, 5, 0, ""}, Case{1, 50, 0x20, 1, 5, 0, ""}));

// Rows that count a failure as done are kept to the commands they were made for: the same opcode in
// another subsystem reads a record the firmware did not fill.
INSTANTIATE_TEST_SUITE_P(
    KeyedOnSubsystem, StatusMapTest,
    ::testing::Values(Case{31, 0, 0x1C, 6, 0, 0, ""},   // delete persistent target: already gone
                      Case{31, 0, 0x18, 6, 0, 0, ""},   // target logout: already logged out
                      Case{31, 0, 0x1C, 2, 28, 0, ""},  // discovery-parameter read
                      Case{31, 0, 0x18, 2, 28, 0, ""},  // interface-id list
                      Case{31, 0, 0x21, 6, 28, 0, ""},
                      Case{1, 24, 0x11, 1, 5, 0, ""},  // the DHCP warning outside the network subsystem
                      Case{1, 24, 0x20, 6, 5, 0, ""}));

// The same mapping end to end: a command's failing status reaches the client as code and message.
class StatusThroughChannelTest : public SimTest {
  protected:
    StatusThroughChannelTest() : SimTest("qm3") { defer_init(); }
};

TEST_F(StatusThroughChannelTest, FailingCommandLeavesItsMessageAsTheLastStatus) {
    open_devices();
    sim.fail_commands(6, 0x17, 1, 1, 46);
    fw::target_params target{};
    EXPECT_EQ(ioctl_login_target(1, target, 0, 0), 144u);
    EXPECT_EQ(last_status().code, 144u);
    EXPECT_EQ(last_status().text, "The requested target does not exist at this address.");

    sim.fail_commands(2, 0x1C, 1, 31, 0);
    fw::discovery_params params{};
    EXPECT_EQ(ioctl_get_discoveryparams(1, params, 0, 0), 28u) << "an unfilled record is no success";
}

}  // namespace
}  // namespace toka::test

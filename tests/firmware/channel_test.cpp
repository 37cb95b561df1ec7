// The command channel against the simulated adapter: header bytes, the two transports, copy-back, size
// queries and every way a command fails before or after it reaches the firmware.
#include "firmware/channel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/node.h"
#include "engine/status.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "support/sim_fixture.h"

namespace toka::test {
namespace {

using sim::Answer;
using sim::Command;
using sim::DeviceKind;

// The qm3 scenario: NIC functions 1 and 2 at 5:0.0 and 5:0.1, iSCSI port devices 0 and 1 (device
// indexes 1 and 2) for ports 0 and 1.
class ChannelTest : public SimTest {
  protected:
    // With the fixture's own start-up deferred, SetUp opens the devices itself and can check their
    // counts before a test runs.
    ChannelTest() : SimTest("qm3") { defer_init(); }

    void SetUp() override {
        SimTest::SetUp();
        open_devices();
        ASSERT_EQ(toka_glob.iscsi_valid_hba, 2);
        ASSERT_EQ(toka_glob.nic_valid_hba, 2);
        mark_protocol(0, TRANSPORT_ISCSI);
        // A command the firmware answers by writing 0xA5 over the first byte of the payload.
        sim.answer(1, 0x46, sim::kAnyVersion, [](Command &c) {
            if (!c.payload.empty()) c.payload[0] = 0xA5;
            return Answer{};
        });
        // Clearing comes last, so that nothing recorded while the devices were opened counts
        // towards a test's commands or its last status.
        sim.clear_journal();
        toka_reset_last_status();
    }

    // Expects exactly one command since the journal was last cleared and returns the latest. The
    // entry is copied into last_ because the vector from sim.commands() dies with this call; a
    // reference held by a test is therefore overwritten by the next call. With no command the
    // blank entry is returned, since back() on an empty vector is undefined.
    const sim::JournalEntry &only_command() {
        static const sim::JournalEntry none;
        auto commands = sim.commands();
        EXPECT_EQ(commands.size(), 1u);
        last_ = commands.empty() ? none : commands.back();
        return last_;
    }

    sim::JournalEntry last_;
};

// Ports count from 1 and device numbers from 0, so port 2 must reach device 1. The length of 20 is
// the 16-byte header and the 4-byte record.
TEST_F(ChannelTest, RequestHeaderCarriesEveryFieldOnTheIscsiDevice) {
    fw::beacon_state record{{1, 0, 0, 0}};
    EXPECT_EQ(ioctl_get_beacon_state(2, record, 3, 1, TRANSPORT_ISCSI), 0u);
    const sim::JournalEntry &e = only_command();
    EXPECT_EQ(e.device, DeviceKind::Iscsi);
    EXPECT_EQ(e.device_number, 1);
    EXPECT_EQ(e.length, 20u);
    // Bytes 1 and 2 are the subsystem and the fourth argument, both 1 here; byte 3 is the third
    // argument, 3. The timeout 120 and the payload length 4 follow as little-endian 32-bit values.
    const std::vector<uint8_t> header = {0x46, 1, 1, 3, 120, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(e.raw_header, header);
    EXPECT_EQ(e.payload, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(record.bytes[0], 0xA5) << "the reply replaces the payload";
}

// Opcode 0x46 takes its timeout from the transport, 120 on iSCSI and 30 on the NIC. Opcode 0x12
// takes it from the subsystem instead, 20 for 2 and 11 for 11, on either transport.
TEST_F(ChannelTest, TimeoutFollowsTransportAndTheTwoOpcode0x12Commands) {
    struct Case {
        uint32_t transport;
        uint8_t opcode, subsystem;
        uint32_t timeout;
    } cases[] = {
        {TRANSPORT_ISCSI, 0x46, 1, 120}, {TRANSPORT_NIC, 0x46, 1, 30},  {TRANSPORT_ISCSI, 0x12, 2, 20},
        {TRANSPORT_NIC, 0x12, 2, 20},    {TRANSPORT_NIC, 0x12, 11, 11}, {TRANSPORT_ISCSI, 0x12, 11, 11},
    };
    sim.answer(2, 0x12, sim::kAnyVersion, [](Command &) { return Answer{}; });
    sim.answer(11, 0x12, sim::kAnyVersion, [](Command &) { return Answer{}; });
    for (const Case &c : cases) {
        // only_command() expects a single entry, so each case needs an empty journal.
        sim.clear_journal();
        uint8_t payload[8] = {};
        EXPECT_EQ(TOKA_prepare_mailbox_cmd(1, c.opcode, c.subsystem, sizeof payload, sizeof payload + 16,
                                           payload, 1, 0, 0, c.transport),
                  0u);
        // The unary plus in the message turns the uint8_t values into int; without it they would
        // print as characters.
        EXPECT_EQ(only_command().header.timeout, c.timeout)
            << "opcode 0x" << std::hex << +c.opcode << " subsystem " << std::dec << +c.subsystem
            << " transport " << c.transport;
    }
}

TEST_F(ChannelTest, NicCommandTravelsInsideTheSignatureWrapperAndClosesTheDevice) {
    fw::beacon_state record{};
    // Taken before the command because the NIC device is open at this point and the command closes
    // it, which leaves one descriptor fewer.
    const int open_before = sim.open_descriptors();
    EXPECT_EQ(ioctl_get_beacon_state(2, record, 0, 1, TRANSPORT_NIC), 0u);
    const sim::JournalEntry &e = only_command();
    ASSERT_EQ(e.device, DeviceKind::Nic);
    // The wrapper is 16 signature bytes, two fixed bytes and the bus, device and function of the
    // target. Port 2 is the second NIC function, 5:0.1, hence 5, 0, 1.
    ASSERT_EQ(e.wrapper.size(), 21u);
    EXPECT_EQ(std::string(e.wrapper.begin(), e.wrapper.begin() + 16), "PELLINGWORTHS CO");
    EXPECT_EQ(e.wrapper[16], 0x52);
    EXPECT_EQ(e.wrapper[17], 0x50);
    EXPECT_EQ((std::vector<uint8_t>(e.wrapper.begin() + 18, e.wrapper.end())),
              (std::vector<uint8_t>{5, 0, 1}));
    // Payload 4, header 16 and wrapper 21 make 41 bytes.
    EXPECT_EQ(e.length, 4u + 16 + 21);
    EXPECT_EQ(e.header.timeout, 30u);
    EXPECT_EQ(record.bytes[0], 0xA5);
    // The NIC functions were listed again just before the command, and the device is closed after it.
    ASSERT_GE(sim.journal().size(), 2u);
    EXPECT_EQ(sim.journal().front().request, 6u);
    EXPECT_EQ(sim.open_descriptors(), open_before - 1);
    EXPECT_EQ(toka_glob.nic_oshandle[0], -1);
}

// The header holds the function argument plus one: 4 travels as 5 and 300 as 301. The call in
// between takes no function number and must send 0, which shows that the number set for the first
// call does not leak into the next command.
TEST_F(ChannelTest, PciFunctionNumberTravelsOnlyWhileItsWrapperRuns) {
    fw::mac_list list{{9, 1}};
    ASSERT_EQ(ioctl_get_macaddress_list(1, list, 0, 0, TRANSPORT_ISCSI, 4), 0u);
    ASSERT_EQ(ioctl_get_mac_list(1, list, 0, 0, TRANSPORT_ISCSI), 0u);
    // Function numbers past a signed byte reach the header too.
    ASSERT_EQ(ioctl_get_macaddress_list(1, list, 0, 0, TRANSPORT_ISCSI, 300), 0u);
    auto commands = sim.commands(1, 0x93);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].header.pfnumber, 5);
    // Bytes 14 and 15 hold the number with its low byte first, so 301 needs both of them.
    EXPECT_EQ(commands[0].raw_header[14], 5);
    EXPECT_EQ(commands[0].raw_header[15], 0);
    EXPECT_EQ(commands[1].header.pfnumber, 0);
    EXPECT_EQ(commands[2].header.pfnumber, 301);
    EXPECT_EQ(toka_glob.pf_number, 0);
    // The answer is the list of the function named in the header.
    const sim::Adapter &adapter = sim.host().adapters[0];
    // 44 is 300 less 256, the low byte of the number passed last. The compared address starts two
    // bytes into the record.
    EXPECT_EQ(0, std::memcmp(list.bytes + 2, sim::function_mac(adapter, 44).data(), 6));

    // An empty journal afterwards then proves that the call was refused before anything was sent.
    sim.clear_journal();
    EXPECT_EQ(ioctl_get_macaddress_list(1, list, 0, 0, TRANSPORT_ISCSI, TOKA_MAX_PF_NUMBER), 1u)
        << "a number the header's 10 bits cannot hold";
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(ChannelTest, FailedReadStillCopiesTheReplyAreaBack) {
    sim.answer(1, 0x47, sim::kAnyVersion, [](Command &c) {
        c.payload[1] = 0x77;
        return Answer{1, 0, std::nullopt};
    });
    fw::port_state record{{1, 2, 3, 4}};
    // Status 1 comes back as 116, yet the reply area is still copied: byte 1 changes from 2 to
    // 0x77 while the other three keep the values that were sent. A caller cannot take an unchanged
    // record as the sign of a failure.
    EXPECT_EQ(ioctl_get_port_state(1, record, 0, 0, TRANSPORT_ISCSI), 116u);
    EXPECT_EQ((std::vector<uint8_t>(record.bytes, record.bytes + 4)), (std::vector<uint8_t>{1, 0x77, 3, 4}))
        << "the firmware's bytes where it wrote any, the request's own elsewhere";
}

TEST_F(ChannelTest, WriteCommandLeavesTheFirmwareReplyInTheRecord) {
    sim.answer(1, 0x45, sim::kAnyVersion, [](Command &c) {
        c.payload[3] = 0x3C;
        return Answer{};
    });
    // Byte 3 goes out as 0 and comes back as 0x3C. The record is both request and reply, so a
    // caller that needs the values it sent must keep its own copy.
    fw::beacon_state record{{0, 1, 0, 0}};
    EXPECT_EQ(ioctl_set_beacon_state(1, record, 0, 0, TRANSPORT_ISCSI), 0u);
    EXPECT_EQ(record.bytes[3], 0x3C);
}

// The 16 bytes are the header alone, with a request length of 0. No answer is scripted here, so
// the simulator carries the command out, and its effect shows on functions[2], the function behind
// iSCSI port 1.
TEST_F(ChannelTest, ZeroLengthPayloadIsABareHeader) {
    fw::no_payload none;
    EXPECT_EQ(ioctl_start_management_service(1, none, 0, 0, TRANSPORT_ISCSI), 0u);
    const sim::JournalEntry &e = only_command();
    EXPECT_EQ(e.length, 16u);
    EXPECT_EQ(e.header.request_length, 0u);
    EXPECT_TRUE(e.payload.empty());
    EXPECT_TRUE(sim.host().adapters[0].functions[2].management_started);
}

// Status 4 counts as success, since the full length is reported even though the probe is shorter.
// 65519 is the largest length accepted, as 65519 + 16 header bytes is 65535; 70000 does not fit
// the 16-bit result and gives 1. Status 2 is a real failure and gives 116, with the length left at
// 0.
TEST_F(ChannelTest, SizeQueryReportsTheFullLengthOnStatusZeroOrFour) {
    struct Case {
        uint8_t status;
        uint32_t length;
        uint32_t result;
        uint16_t reported;
    } cases[] = {
        {4, 5000, 0, 5000}, {0, 72, 0, 72}, {4, 65519, 0, 65519}, {4, 70000, 1, 0}, {2, 100, 116, 0}};
    for (const Case &c : cases) {
        // The case is captured by value because the simulator keeps the handler after this round's
        // reference is gone.
        sim.answer(2, 0x3F, sim::kAnyVersion, [c](Command &cmd) {
            cmd.payload[0] = 0x11;
            return Answer{c.status, 0, c.length};
        });
        fw::event_log_probe probe{};
        // Starting from 0 in each round keeps a length from the previous case from passing as this
        // one's.
        uint16_t length = 0;
        EXPECT_EQ(ioctl_get_eventlogbuffersize(1, probe, &length, 0, 0, 0), c.result)
            << "length " << c.length;
        EXPECT_EQ(length, c.reported) << "length " << c.length;
        if (c.result == 0) {
            EXPECT_EQ(probe.bytes[0], 0x11) << "the probe receives the reply";
        }
    }
}

// Additional status 23 turns the result into 1, where a bare status 1 gives 116. The cause is then
// found in the last status, as code 52 with its text.
TEST_F(ChannelTest, QuietAdditionalStatusIsStillMapped) {
    sim.fail_commands(1, 0x46, 1, 1, 23);
    fw::beacon_state record{};
    EXPECT_EQ(ioctl_get_beacon_state(1, record, 0, 0, TRANSPORT_ISCSI), 1u);
    EXPECT_EQ(last_status().code, 52u);
    EXPECT_EQ(last_status().text, "The Link Status is Down. Please check the cable.");
}

// The two layers report a driver error differently. TOKA_IssueIOCTL returns 295 for EIO and 1 for
// the other errors tried, while the command function above it returns 1 for all of them.
TEST_F(ChannelTest, DriverFailuresAreFailuresAndEioKeepsItsCode) {
    struct Case {
        DeviceKind device;
        uint32_t transport;
        int error;
        uint32_t issue_result;
    } cases[] = {
        {DeviceKind::Iscsi, TRANSPORT_ISCSI, EIO, 295},
        {DeviceKind::Iscsi, TRANSPORT_ISCSI, EINVAL, 1},
        {DeviceKind::Nic, TRANSPORT_NIC, EIO, 295},
        {DeviceKind::Nic, TRANSPORT_NIC, EFAULT, 1},
    };
    for (const Case &c : cases) {
        // The NIC command is request 5. Failing that one, and not the listing request 6 that goes
        // before it, lets the command get as far as the driver.
        sim.fail_driver(c.device, c.transport == TRANSPORT_NIC ? 5 : 0x4580, 1, c.error);
        uint8_t buffer[20] = {};
        // Byte 16 is the first payload byte behind the header, so the marker shows whether the
        // payload was touched.
        buffer[16] = 0x42;
        const int32_t fd = c.transport == TRANSPORT_NIC ? -1 : toka_glob.iscsi_oshandle[0];
        EXPECT_EQ(TOKA_IssueIOCTL(fd, 0x46, 1, 4, buffer, 0, 0, c.transport, 1), c.issue_result);
        // Each comparison is 0 or 1 and so picks one term, 120 for iSCSI or 30 for the NIC. Byte 4
        // is the low byte of the timeout.
        EXPECT_EQ(buffer[4], 120u * (c.transport == TRANSPORT_ISCSI) + 30u * (c.transport == TRANSPORT_NIC))
            << "the header the driver did not write stays the request's";
        EXPECT_EQ(buffer[16], 0x42);

        // The failure is armed for one request and the call above has used it, so it is armed
        // again for the command function.
        sim.fail_driver(c.device, c.transport == TRANSPORT_NIC ? 5 : 0x4580, 1, c.error);
        fw::beacon_state record{{7, 7, 7, 7}};
        EXPECT_EQ(ioctl_get_beacon_state(1, record, 0, 0, c.transport), 1u);
        EXPECT_EQ(record.bytes[0], 7) << "nothing is copied back from a command the driver refused";
    }
}

// The first three rows pair a valid port with a transport that has no device. The others use a
// valid transport with a port outside 1 to 2, the range of both device kinds in this scenario.
TEST_F(ChannelTest, CommandsWithoutADeviceAreRefusedBeforeAnythingIsSent) {
    struct Case {
        uint32_t qm_port_number;
        uint32_t transport;
    } cases[] = {
        {1, TRANSPORT_THIRD}, {1, TRANSPORT_NO_PHBA}, {1, 0},
        {0, TRANSPORT_ISCSI}, {3, TRANSPORT_ISCSI},   {129, TRANSPORT_ISCSI},
        {0, TRANSPORT_NIC},   {3, TRANSPORT_NIC},
    };
    for (const Case &c : cases) {
        fw::beacon_state record{{9, 9, 9, 9}};
        EXPECT_EQ(ioctl_get_beacon_state(c.qm_port_number, record, 0, 0, c.transport), 1u)
            << "device " << c.qm_port_number << " transport " << c.transport;
        EXPECT_EQ(record.bytes[0], 9);
        uint8_t buffer[20] = {};
        // The descriptor passed is a valid one, so the refusal must come from the transport or the
        // port number.
        EXPECT_EQ(TOKA_IssueIOCTL(toka_glob.iscsi_oshandle[0], 0x46, 1, 4, buffer, 0, 0, c.transport,
                                  c.qm_port_number),
                  1u);
    }
    // The whole journal is checked, not just the commands, so even the NIC function listing must
    // not have been requested. These refusals also leave the last status at 0.
    EXPECT_TRUE(sim.journal().empty());
    EXPECT_EQ(last_status().code, 0u);
}

// Header and payload together must fit a 16-bit length: 65519 + 16 is 65535 and goes, 65520 + 16
// is 65536 and does not. In the first call the cast cuts 65530 + 16 = 65546 down to 10, less than
// the payload it should cover.
TEST_F(ChannelTest, PayloadsBeyondWhatACommandCarriesAreRefused) {
    std::vector<uint8_t> big(70000);
    // A buffer length that wrapped around 16 bits no longer covers the payload.
    EXPECT_EQ(TOKA_prepare_mailbox_cmd(1, 0x3F, 2, 65530, static_cast<uint16_t>(65530 + 16), big.data(), 1, 0,
                                       0, TRANSPORT_ISCSI),
              1u);
    EXPECT_EQ(ioctl_get_eventlog_entries(1, big.data(), 65520, 0, 0, 0), 1u);
    EXPECT_EQ(ioctl_get_eventlog_entries(1, big.data(), 70000, 0, 0, 0), 1u);
    EXPECT_TRUE(sim.journal().empty());

    // The answer is installed after the refusals, so that the largest payload has a reply to
    // succeed with.
    sim.answer(2, 0x3F, sim::kAnyVersion, [](Command &) { return Answer{}; });
    EXPECT_EQ(ioctl_get_eventlog_entries(1, big.data(), 65519, 0, 0, 0), 0u) << "the largest payload goes";
    EXPECT_EQ(only_command().header.request_length, 65519u);
}

// A payload buffer travels in place: the firmware receives the same header, wrapper and payload as from a
// payload of the caller's own, and the caller finds the same reply, whatever the device and the status.
TEST_F(ChannelTest, PayloadBufferTravelsInPlaceAsAnyPayloadWould) {
    struct Case {
        uint32_t transport;
        uint8_t status;
        uint32_t result;
    } cases[] = {
        {TRANSPORT_ISCSI, 0, 0}, {TRANSPORT_NIC, 0, 0}, {TRANSPORT_ISCSI, 1, 116}, {TRANSPORT_NIC, 1, 116}};
    for (const Case &c : cases) {
        sim.answer(1, 0x46, sim::kAnyVersion, [c](Command &cmd) {
            cmd.payload[0] = 0xA5;
            cmd.payload[3] = 0x5A;
            return Answer{c.status, 0, std::nullopt};
        });
        uint8_t own[4] = {1, 2, 3, 4};
        uint8_t *buffer = channel::payload_buffer(4);
        // A fatal check, because the next lines write through the pointer.
        ASSERT_NE(buffer, nullptr);
        std::memcpy(buffer, own, 4);
        sim.clear_journal();
        // The caller's own array goes first and the payload buffer second, so sent[0] and sent[1]
        // below stand for them in that order. The length of 20 is the payload and the 16-byte
        // header.
        EXPECT_EQ(TOKA_prepare_mailbox_cmd(1, 0x46, 1, 4, 20, own, 1, 0, 0, c.transport), c.result);
        EXPECT_EQ(TOKA_prepare_mailbox_cmd(1, 0x46, 1, 4, 20, buffer, 1, 0, 0, c.transport), c.result);
        const auto sent = sim.commands();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].raw_header, sent[1].raw_header) << c.transport;
        EXPECT_EQ(sent[0].wrapper, sent[1].wrapper) << c.transport;
        EXPECT_EQ(sent[0].payload, sent[1].payload) << c.transport;
        EXPECT_EQ(sent[1].length, sent[0].length) << c.transport;
        // The handler writes bytes 0 and 3, and 2 and 3 remain from the request between them. The
        // same result is expected for status 1, so copy-back does not depend on success.
        EXPECT_EQ((std::vector<uint8_t>(buffer, buffer + 4)), (std::vector<uint8_t>{0xA5, 2, 3, 0x5A}));
        EXPECT_EQ((std::vector<uint8_t>(own, own + 4)), (std::vector<uint8_t>(buffer, buffer + 4)));
        channel::release_payload_buffer(buffer);
    }
}

// A size query leaves its probe as it was when the firmware fails it, a payload buffer too.
TEST_F(ChannelTest, FailedSizeQueryLeavesAPayloadBufferUntouched) {
    // The handler writes into the payload before it fails, so a copy-back would show as 0x11. This
    // differs from an ordinary read, which hands the reply over even on failure.
    sim.answer(2, 0x3F, sim::kAnyVersion, [](Command &cmd) {
        cmd.payload[0] = 0x11;
        return Answer{2, 0, 100};
    });
    uint8_t *bytes = channel::payload_buffer(fw::event_log_probe::kSize);
    ASSERT_NE(bytes, nullptr);
    // The fill differs from the handler's 0x11, so an untouched probe can be told from an
    // overwritten one.
    std::memset(bytes, 0x33, fw::event_log_probe::kSize);
    uint16_t length = 0;
    EXPECT_EQ(
        ioctl_get_eventlogbuffersize(1, *reinterpret_cast<fw::event_log_probe *>(bytes), &length, 0, 0, 0),
        116u);
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(length, 0u);
    channel::release_payload_buffer(bytes);
}

TEST_F(ChannelTest, AllocationFailureSendsNothing) {
    fw::beacon_state record{};
    // Armed before each of the two calls, since one armed failure covers one allocation.
    toka_fail_allocation(1);
    EXPECT_EQ(ioctl_get_beacon_state(1, record, 0, 0, TRANSPORT_ISCSI), 1u);
    toka_fail_allocation(1);  // the command buffer, with the NIC wrapper's room in front
    EXPECT_EQ(ioctl_get_beacon_state(1, record, 0, 0, TRANSPORT_NIC), 1u);
    // Commands are counted and not the whole journal, because a NIC request may list the functions
    // before the command is built.
    EXPECT_TRUE(sim.commands().empty());
}

// Each change leaves the addressed function, 5:0.0, as it was: one adds a function, the others
// alter 5:0.1. A difference anywhere in the listing therefore stops NIC commands, not just one in
// the target.
TEST_F(ChannelTest, ChangedNicFunctionsFailTheCommandAndMarkTheTreeForARebuild) {
    struct Case {
        const char *what;
        std::function<void(sim::Simulator &)> change;
    } cases[] = {
        {"a function appears",
         [](sim::Simulator &s) {
             sim::Function f = s.host().adapters[0].functions[0];
             f.function = 4;
             f.ifname = "vmnic9";
             s.add_nic_function(0, f);
         }},
        {"a function moves", [](sim::Simulator &s) { s.move_nic_function(0, 1, 5, 0, 6); }},
        {"a function is renamed",
         [](sim::Simulator &s) {
             // Names are read from the host's configuration file, so the change takes effect once
             // the files are written again.
             s.host().adapters[0].functions[1].ifname = "vmnic7";
             s.write_host_files();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reloading keeps one case's change out of the next. The files are written before the
        // devices are reopened, so that the stored state describes the unchanged tree when the
        // change comes.
        ASSERT_TRUE(sim.load("qm3"));
        sim.write_host_files();
        close_devices();
        open_devices();
        mark_protocol(0, TRANSPORT_ISCSI);
        sim.clear_journal();
        c.change(sim);

        fw::beacon_state record{};
        EXPECT_EQ(ioctl_get_beacon_state(1, record, 0, 0, TRANSPORT_NIC), 1u);
        EXPECT_TRUE(sim.commands().empty()) << "the command is not sent";
        EXPECT_EQ(toka_glob.nic_change_pending, 1);
        EXPECT_EQ(toka_glob.nic_valid_hba, 2) << "the state keeps describing the tree until it is rebuilt";
        // Locations are indexed from 1 and names from 0, so [2] here and [1] below are the same
        // function. Both must still show the values from before the change.
        EXPECT_EQ(toka_glob.nic_pci_location[2].function, 1);
        EXPECT_STREQ(toka_glob.nic_ifname[1], "vmnic1");
        EXPECT_EQ(toka_glob.nic_oshandle[0], -1);
        // Every NIC request fails until the rebuild; iSCSI commands are not affected.
        EXPECT_EQ(ioctl_get_beacon_state(2, record, 0, 0, TRANSPORT_NIC), 1u);
        EXPECT_EQ(ioctl_get_beacon_state(1, record, 0, 0, TRANSPORT_ISCSI), 0u);
    }
}

}  // namespace
}  // namespace toka::test

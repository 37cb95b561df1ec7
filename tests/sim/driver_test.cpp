// The simulated drivers as the library meets them: request checking, strict mode, the journal and the
// injected faults.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "sim/sim.h"
#include "support/raw_devices.h"
#include "support/raw_requests.h"

namespace toka::test {
namespace {

using sim::Answer;
using sim::Command;
using sim::DeviceKind;

// Raw requests are built as byte buffers, sent to the simulated iSCSI and NIC drivers, and checked
// in place, since the answer overwrites the request. A command is a 16-byte header and its
// payload; on the NIC a 21-byte wrapper precedes both. Failure shows on two levels: the call
// returns -1 with errno set, or it returns 0 and header byte 4 holds a nonzero status. Tests set
// answers and faults on the shared simulator first, then read its journal and complaints.
class DriverTest : public RawDeviceTest {
  protected:
};

TEST_F(DriverTest, AnswersAreDispatchedOnSubsystemOpcodeAndVersion) {
    sim.answer(1, 0x05, 0, [](Command &c) {
        c.payload[0] = 0;
        return Answer{};
    });
    sim.answer(1, 0x05, 1, [](Command &c) {
        c.payload[0] = 1;
        return Answer{};
    });
    sim.answer(16, 0x05, sim::kAnyVersion, [](Command &c) {
        c.payload[0] = 16;
        return Answer{};
    });
    // The first element spells out the tuple type, which the bare braces after it take on.
    // Subsystem 16 gets the same answer for versions 0 and 1 because its handler is registered for
    // any version.
    for (auto [subsystem, version, expected] : {std::tuple{1, 0, 0}, {1, 1, 1}, {16, 0, 16}, {16, 1, 16}}) {
        auto b = command(0x05, static_cast<uint8_t>(subsystem), 12, static_cast<uint8_t>(version));
        // The marker differs from each expected value, so a handler that never ran cannot pass,
        // not even in the case that expects 0.
        b[16] = 0xFF;
        ASSERT_EQ(send(iscsi, 0x4580, b), 0);
        EXPECT_EQ(b[4], 0) << "status";
        EXPECT_EQ(b[16], expected) << subsystem << "/" << version;
    }
}

TEST_F(DriverTest, ResponseHeaderReplacesTheRequestFields) {
    sim.answer(6, 0x20, sim::kAnyVersion, [](Command &) { return Answer{4, 0x1234, 4096}; });
    auto b = command(0x20, 6, 816);
    ASSERT_EQ(send(iscsi, 0x4580, b), 0);
    EXPECT_EQ(b[4], 4);
    // The low byte comes first: 0x1234 arrives as 0x34 in byte 5 and 0x12 in byte 6.
    EXPECT_EQ(b[5] | (b[6] << 8), 0x1234) << "the additional status at its odd offset";
    EXPECT_EQ(b[12] | (b[13] << 8), 4096);
    const sim::JournalEntry &e = sim.journal().back();
    EXPECT_EQ(e.header.timeout, 120u) << "the journal keeps the request as it came";
    EXPECT_EQ(e.header.request_length, 816u);
    EXPECT_EQ(e.status, 4);
    EXPECT_EQ(e.additional_status, 0x1234);
}

TEST_F(DriverTest, StrictModeRefusesAnUnknownCommandLoudly) {
    auto b = command(0xEE, 9, 4);
    // The call itself succeeds; the refusal is the status in the header, with one complaint
    // recorded beside it.
    ASSERT_EQ(send(iscsi, 0x4580, b), 0);
    EXPECT_EQ(b[4], 3);
    ASSERT_EQ(sim.complaints().size(), 1u);
    EXPECT_NE(sim.complaints()[0].find("subsystem 9 opcode 0xEE"), std::string::npos) << sim.complaints()[0];

    sim.set_strict(false);
    // The complaint from the strict half is still listed and would fail the check for an empty
    // list below.
    sim.clear_complaints();
    auto c = command(0xEE, 9, 4);
    c[16] = 0x42;
    ASSERT_EQ(send(iscsi, 0x4580, c), 0);
    EXPECT_EQ(c[4], 0);
    EXPECT_EQ(c[16], 0x42);
    EXPECT_TRUE(sim.complaints().empty());
}

TEST_F(DriverTest, MalformedRequestsAreRefusedAsTheDriverWould) {
    struct Case {
        const char *what;
        int *fd;
        unsigned long request;
        std::vector<uint8_t> buffer;
    };
    auto cmd = command(0x20, 1, 540);
    auto short_cmd = cmd;
    // Only the buffer shrinks; the header was written before and keeps its claim, so 100 bytes are
    // sent for a 540-byte payload.
    short_cmd.resize(100);  // the header claims 540 bytes
    auto bad_signature = wrapped(cmd, 5, 0, 0);
    bad_signature[3] = 'x';
    auto bad_word = wrapped(cmd, 5, 0, 0);
    bad_word[16] = 0;
    auto nobody = wrapped(cmd, 9, 0, 0);
    std::vector<Case> cases = {
        {"a payload beyond the buffer", &iscsi, 0x4580, short_cmd},
        {"less than a header", &iscsi, 0x4580, std::vector<uint8_t>(10)},
        {"a wrong signature", &nic, 5, bad_signature},
        {"a wrong wrapper word", &nic, 5, bad_word},
        {"no NIC function at the location", &nic, 5, nobody},
        {"a chip information of the wrong size", &nic, 6, std::vector<uint8_t>(88)},
        {"an unknown request", &iscsi, 77, std::vector<uint8_t>(64)},
    };
    for (Case &c : cases) {
        // Both resets tie the checks to this case: exactly one complaint, and an errno that this
        // call set.
        sim.clear_complaints();
        errno = 0;
        EXPECT_EQ(send(*c.fd, c.request, c.buffer), -1) << c.what;
        EXPECT_NE(errno, 0) << c.what;
        EXPECT_EQ(sim.complaints().size(), 1u) << c.what;
        // A refused request is journalled too, with its error, so the last entry belongs to this
        // case.
        EXPECT_NE(sim.journal().back().error, 0) << c.what;
    }
    sim.clear_complaints();
}

TEST_F(DriverTest, NicCommandReachesTheFunctionAtTheWrappersLocation) {
    auto w = wrapped(command(0x20, 1, 540), 5, 0, 1);
    ASSERT_EQ(send(nic, 5, w), 0);
    EXPECT_EQ(w[21 + 4], 0);
    // The payload starts at byte 37, behind the 21-byte wrapper and the 16-byte header; the
    // offsets below count from there.
    const uint8_t *attributes = w.data() + 21 + 16;
    EXPECT_EQ(attributes[510], 1) << "PCI function of the answering function";
    EXPECT_EQ(attributes[447], 1) << "its port";
    EXPECT_STREQ(reinterpret_cast<const char *>(attributes + 32), "Trivanta");
    const sim::JournalEntry &e = sim.journal().back();
    EXPECT_EQ(e.device, DeviceKind::Nic);
    EXPECT_EQ(e.pci_function, 1);
    EXPECT_EQ(e.payload.size(), 540u);
}

TEST_F(DriverTest, CommandFaultsLastForTheirCountAndMatchTheirKind) {
    sim.fail_commands(1, 0x20, 2, 5, 96);
    std::vector<int> statuses;
    for (int i = 0; i < 3; ++i) {
        auto b = command(0x20, 1, 540);
        // The marker sits inside the payload, at its byte 100, to show whether an answer was
        // written over it.
        b[16 + 100] = 0x33;
        ASSERT_EQ(send(iscsi, 0x4580, b), 0);
        statuses.push_back(b[4]);
        if (i < 2) {
            EXPECT_EQ(b[16 + 100], 0x33) << "a faulted command leaves the payload as received";
        }
    }
    EXPECT_EQ(statuses, (std::vector<int>{5, 5, 0}));
    auto other = command(0x58, 1, 0);
    ASSERT_EQ(send(iscsi, 0x4580, other), 0);
    EXPECT_EQ(other[4], 0);
}

TEST_F(DriverTest, DriverFaultsDevicesThatGoAwayAndCallbacks) {
    sim.fail_driver(DeviceKind::Iscsi, 0x4580, 1, EIO);
    auto b = command(0x58, 1, 0);
    errno = 0;
    EXPECT_EQ(send(iscsi, 0x4580, b), -1);
    EXPECT_EQ(errno, EIO);
    // The fault was set for a count of one, so the same request now gets through on the same
    // descriptor.
    EXPECT_EQ(send(iscsi, 0x4580, b), 0) << "one failure only";

    sim.remove_iscsi_device(0);
    // The descriptor opened before the removal fails as well as a new open, and it works again
    // after the restore without being reopened.
    EXPECT_EQ(send(iscsi, 0x4580, b), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(host::devices().open("/vmfs/devices/char/vmkdriver/qm2iscsi_0", O_RDWR), -1);
    sim.restore_iscsi_device(0);
    EXPECT_EQ(send(iscsi, 0x4580, b), 0);

    int called_at = 0;
    // The count starts at this registration. With N commands recorded before the loop, the
    // callback runs when N+1 are recorded and the loop ends at N+3, hence the difference of 2.
    sim.before_command(2, [&](sim::Simulator &s) { called_at = static_cast<int>(s.commands().size()); });
    for (int i = 0; i < 3; ++i) ASSERT_EQ(send(iscsi, 0x4580, b), 0);
    EXPECT_EQ(called_at, static_cast<int>(sim.commands().size()) - 2)
        << "before the second command from then";
}

TEST_F(DriverTest, DriverInformationRequests) {
    std::vector<uint8_t> chip(89);
    ASSERT_EQ(send(nic, 6, chip), 0);
    EXPECT_EQ(chip[0], 1) << "one record: bus 5, device 0";
    EXPECT_EQ(chip[1], 5);
    EXPECT_EQ(chip[3], 2);
    EXPECT_EQ(chip[4], 0);
    EXPECT_EQ(chip[5], 1);

    std::vector<uint8_t> info(980);
    // The same buffer carries the input in bytes 0 and 2 and takes the reply, read here from byte
    // 12, low byte first.
    info[0] = 5;
    info[2] = 1;
    ASSERT_EQ(send(nic, 4, info), 0);
    EXPECT_EQ(info[4 + 8] | (info[4 + 9] << 8), 1500);

    std::vector<uint8_t> name(32);
    ASSERT_EQ(send(iscsi, 1, name), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(name.data()), "vmhba32");
}

}  // namespace
}  // namespace toka::test

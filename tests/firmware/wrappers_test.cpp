// The command wrappers: every row of the command table reaches the firmware as its row says, and the
// wrappers whose arguments differ from the pattern keep their special rules.
#include "firmware/wrappers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

#include "engine/status.h"
#include "firmware/channel.h"
#include "firmware/ioctl_descriptors.h"
#include "firmware/state.h"
#include "support/sim_fixture.h"

namespace toka::test {
namespace {

using ioctl::Descriptor;
using ioctl::Route;
using ioctl::Shape;
using sim::Answer;
using sim::Command;
using sim::DeviceKind;

// Short enough that the bytes sent are all from the 1 to 64 pattern the test puts at the start of
// the record, so the last byte sent is expected to be 40.
constexpr uint32_t kCallerLength = 40;

// One generated entry point called with a record (as the row's record type where it has one), the caller
// length where it takes one, domain 2, port 1 and, where it decides, the iSCSI transport or adapter 0.
struct Call {
    ioctl::Id id;
    // The second argument is used by the SIZEQ rows alone; the lambdas of the other shapes ignore
    // it and leave it at 0.
    std::function<uint32_t(uint8_t *record, uint16_t *response_length)> run;
};

// clang-format off
#define AS(record) (*reinterpret_cast<fw::record *>(r))
#define CALL_FIXED_CALLER(name, record) [](uint8_t *r, uint16_t *) { return name(1, AS(record), 2, 1, TRANSPORT_ISCSI); }
#define CALL_FIXED_ADAPTER(name, record) [](uint8_t *r, uint16_t *) { return name(1, AS(record), 2, 1, 0); }
#define CALL_FIXED_ISCSI(name, record) [](uint8_t *r, uint16_t *) { return name(1, AS(record), 2, 1); }
#define CALL_FIXED_NIC(name, record) [](uint8_t *r, uint16_t *) { return name(1, AS(record), 2, 1); }
// A SIZED wrapper takes the raw byte pointer and a length from the caller, so the record type of
// the row is not used here.
#define CALL_SIZED_CALLER(name, record) [](uint8_t *r, uint16_t *) { return name(1, r, kCallerLength, 2, 1, TRANSPORT_ISCSI); }
#define CALL_SIZED_ADAPTER(name, record) [](uint8_t *r, uint16_t *) { return name(1, r, kCallerLength, 2, 1, 0); }
#define CALL_SIZED_ISCSI(name, record) [](uint8_t *r, uint16_t *) { return name(1, r, kCallerLength, 2, 1); }
#define CALL_SIZED_NIC(name, record) [](uint8_t *r, uint16_t *) { return name(1, r, kCallerLength, 2, 1); }
#define CALL_SIZEQ_ISCSI(name, record) [](uint8_t *r, uint16_t *n) { return name(1, AS(record), n, 2, 1); }
#define CALL_SIZEQ_ADAPTER(name, record) [](uint8_t *r, uint16_t *n) { return name(1, AS(record), n, 2, 1, 0); }
#define CALL_ROW_FIXED(name, record, route) Call{ioctl::Id::name, CALL_FIXED_##route(name, record)},
#define CALL_ROW_SIZED(name, record, route) Call{ioctl::Id::name, CALL_SIZED_##route(name, record)},
#define CALL_ROW_SIZEQ(name, record, route) Call{ioctl::Id::name, CALL_SIZEQ_##route(name, record)},
// SPECIAL and DIRECT rows expand to nothing. The other shapes bring their own trailing comma, so a
// skipped row leaves no stray comma in the initializer list; skipped rows need tests of their own.
#define CALL_ROW_SPECIAL(name, record, route)
#define CALL_ROW_DIRECT(name, record, route)
// The macro name is pasted together in two steps, first by shape and then by route: a SIZED row
// with route NIC ends at CALL_SIZED_NIC. A pair without a macro, such as SIZEQ with NIC, does not
// build until one is added.
#define CALL_ROW(name, opcode, subsystem, shape, length, record, copy_back, route, version) CALL_ROW_##shape(name, record, route)
// clang-format on

const std::vector<Call> &generated_calls() {
    static const std::vector<Call> calls = {TOKA_IOCTL_COMMANDS(CALL_ROW)};
    return calls;
}

// Tests start with open devices, adapter 0 marked as iSCSI, an empty journal and no last status.
// Whatever a test then finds in the journal was sent by its own calls.
class WrapperTest : public SimTest {
  protected:
    WrapperTest() : SimTest("qm3") { defer_init(); }

    void SetUp() override {
        SimTest::SetUp();
        open_devices();
        mark_protocol(0, TRANSPORT_ISCSI);
        // Clearing comes after opening and marking, so that nothing recorded during setup is
        // counted by only_command().
        sim.clear_journal();
        toka_reset_last_status();
    }

    // Answers every command of the table by writing 0xEE over the payload's last byte.
    void answer_every_command() {
        for (const Descriptor &d : ioctl::kDescriptors)
            sim.answer(d.subsystem, d.opcode, sim::kAnyVersion, [](Command &c) {
                // Some rows send no payload, and back() on an empty vector is undefined.
                if (!c.payload.empty()) c.payload.back() = 0xEE;
                // Status 4 tells the shapes apart: a size query takes it as success and reports
                // the 1000, while a plain command maps it to 31.
                return Answer{4, 0, 1000};
            });
    }

    // A wrong count is reported without stopping the test; with no command at all a default entry
    // is returned, so the caller's comparisons fail instead of reading past an empty vector.
    sim::JournalEntry only_command() {
        auto commands = sim.commands();
        EXPECT_EQ(commands.size(), 1u);
        return commands.empty() ? sim::JournalEntry{} : commands.back();
    }
};

TEST_F(WrapperTest, EveryGeneratedWrapperSendsItsRow) {
    answer_every_command();
    size_t checked = 0;
    for (const Call &call : generated_calls()) {
        const Descriptor &d = ioctl::descriptor(call.id);
        SCOPED_TRACE(d.name);
        sim.clear_journal();
        // The record must be at least as long as the longest row, because the payload comparison
        // and the last-byte check below index it by the row's length. Bytes 0 to 63 get the values
        // 1 to 64, the rest stay 0.
        std::vector<uint8_t> record(70000, 0);
        std::iota(record.begin(), record.begin() + 64, 1);
        // The wrapper may overwrite the record with the reply, so the sent payload is compared
        // with this copy.
        const std::vector<uint8_t> original = record;
        uint16_t response_length = 0;
        const uint32_t result = call.run(record.data(), &response_length);
        const sim::JournalEntry e = only_command();
        // Only SIZED rows send the caller's 40 bytes; the other shapes send the length fixed in
        // the table, whatever the size of the buffer.
        const uint32_t length = d.shape == Shape::SIZED ? kCallerLength : d.length;
        EXPECT_EQ(e.header.opcode, d.opcode);
        EXPECT_EQ(e.header.subsystem, d.subsystem);
        EXPECT_EQ(e.header.request_length, length);
        EXPECT_EQ(e.header.version, d.version);
        EXPECT_EQ(e.header.domain, 2);
        EXPECT_EQ(e.header.port, 1);
        EXPECT_EQ(e.device, d.route == Route::NIC ? DeviceKind::Nic : DeviceKind::Iscsi);
        // The journal keeps the payload as it was sent: the answer has already put 0xEE into the
        // last byte, yet the original bytes are expected here.
        EXPECT_EQ(e.payload, std::vector<uint8_t>(original.begin(), original.begin() + length));
        EXPECT_EQ(toka_glob.cmd_version, 0);
        if (d.shape == Shape::SIZEQ) {
            EXPECT_EQ(result, 0u) << "status 4 is the size query's success";
            EXPECT_EQ(response_length, 1000);
        } else {
            EXPECT_EQ(result, 31u) << "status 4 maps to 31 for a plain command";
        }
        // A copy-back flag leaves the reply in the record, whatever the status.
        if (length > 0) {
            const bool copied = d.shape == Shape::SIZEQ || d.copy_back != 0;
            // Without copy-back the last byte keeps its fill: 40 for a length of 40, 0 for a
            // length of 100. With copy-back it is the 0xEE of the answer.
            EXPECT_EQ(record[length - 1], copied ? 0xEE : (length <= 64 ? length : 0));
        }
        ++checked;
    }
    // Guards against a table or macro change that drops rows, which would otherwise let the loop
    // pass with little or nothing checked.
    EXPECT_GT(checked, 135u);
}

// The version flag is global, so a value left behind by one call would go out with the next
// command. The three calls end in turn at a missing device, a driver error and a firmware error.
TEST_F(WrapperTest, VersionFlagIsClearedOnEveryPath) {
    fw::link_status status_record{};
    EXPECT_EQ(ioctl_get_link_status_v1(1, status_record, 0, 0, TRANSPORT_NO_PHBA), 1u);
    EXPECT_EQ(toka_glob.cmd_version, 0);
    sim.fail_driver(DeviceKind::Iscsi, 0x4580, 1, EIO);
    EXPECT_EQ(ioctl_get_link_status_v1(1, status_record, 0, 0, TRANSPORT_ISCSI), 1u);
    EXPECT_EQ(toka_glob.cmd_version, 0);
    // Status 1 with additional status 30 maps to 213, which shows that this call got as far as the
    // firmware's answer.
    sim.fail_commands(1, 0x05, 1, 1, 30);
    EXPECT_EQ(ioctl_get_link_status_v1(1, status_record, 0, 0, TRANSPORT_ISCSI), 213u);
    EXPECT_EQ(toka_glob.cmd_version, 0);
    auto sent = sim.commands(1, 0x05);
    // Of the three calls only the last is in the journal. Its header has version 1 although the
    // flag is back at 0 after the call.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header.version, 1);
}

// The last argument is the adapter index, and the protocol marked for that adapter decides whether
// a command is sent. Adapter 0 was marked as iSCSI in SetUp.
TEST_F(WrapperTest, ConfigurationSignatureFollowsTheAdapterProtocol) {
    fw::config_signature signature{{3}};
    // iSCSI adapter: written and read back through the iSCSI device.
    EXPECT_EQ(ioctl_set_config_sign(1, signature, 0, 0, 0), 0u);
    fw::config_signature read_back{};
    EXPECT_EQ(ioctl_get_config_sign(1, read_back, 0, 0, 0), 0u);
    EXPECT_EQ(read_back.bytes[0], 3);
    EXPECT_EQ(sim.host().adapters[0].config_signature[0], 3);
    for (const auto &e : sim.commands()) EXPECT_EQ(e.device, DeviceKind::Iscsi);

    // NIC-only adapter: nothing is sent and the record stays as the caller filled it.
    sim.clear_journal();
    mark_protocol(1, TRANSPORT_NIC);
    fw::config_signature untouched{{0x5A}};
    // A result of 0 does not prove that the record was filled: on a NIC-only adapter the get
    // succeeds and leaves the 0x5A in place.
    EXPECT_EQ(ioctl_get_config_sign(1, untouched, 0, 0, 1), 0u);
    EXPECT_EQ(ioctl_set_config_sign(1, untouched, 0, 0, 1), 0u);
    EXPECT_EQ(untouched.bytes[0], 0x5A);
    // An adapter of the third protocol, or none: the set is refused.
    mark_protocol(2, TRANSPORT_THIRD);
    EXPECT_EQ(ioctl_set_config_sign(1, untouched, 0, 0, 2), 1u);
    // Adapter 3 has no protocol marked by this test, and 99 stands for an index far above the ones
    // used here; both get the same refusal as the third protocol.
    EXPECT_EQ(ioctl_set_config_sign(1, untouched, 0, 0, 3), 1u);
    EXPECT_EQ(ioctl_set_config_sign(1, untouched, 0, 0, 99), 1u);
    // Covers the NIC-only calls as well as the refused ones, as the journal was last cleared
    // before both.
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(WrapperTest, EventLogClearSendsSixteenZeroBytesAndCopiesNothing) {
    sim.answer(2, 0x3E, sim::kAnyVersion, [](Command &c) {
        // The reply differs from the request on purpose. The wrapper takes no record, so this byte
        // has nowhere to go, and the journal still shows the sixteen zeros that were sent.
        c.payload[0] = 0xFF;
        return Answer{};
    });
    EXPECT_EQ(ioctl_clear_event_log(1, 0, 0, 0), 0u);
    const sim::JournalEntry e = only_command();
    EXPECT_EQ(e.header.request_length, 16u);
    EXPECT_EQ(e.payload, std::vector<uint8_t>(16, 0));
    EXPECT_EQ(e.device, DeviceKind::Iscsi);
}

// Payload byte n lies at record byte 16 + n, in both directions. The common record sends bytes 16
// to 19 and the management record bytes 16 to 23, so reply byte 7 comes back at index 23.
TEST_F(WrapperTest, FlowControlPayloadSitsBehindRoomForAHeader) {
    sim.answer(1, 0x25, sim::kAnyVersion, [](Command &c) {
        c.payload[0] = 0x81;
        return Answer{};
    });
    sim.answer(1, 0xCD, sim::kAnyVersion, [](Command &c) {
        c.payload[7] = 0x82;
        return Answer{};
    });
    fw::common_flow_control common{};
    // Fills the header room with a marker, which must neither be sent nor be changed by the reply.
    std::memset(common.bytes, 0xC1, fw::kPayloadOffset);
    common.bytes[16] = 1;
    common.bytes[19] = 4;
    EXPECT_EQ(ioctl_common_get_flow_control(1, common, 0, 0, TRANSPORT_ISCSI), 0u);
    fw::mgmt_flow_control mgmt{};
    mgmt.bytes[16] = 9;
    EXPECT_EQ(ioctl_mgmt_flow_control(1, mgmt, 0, 0), 0u);
    auto sent = sim.commands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{1, 0, 0, 4}));
    EXPECT_EQ(sent[1].payload, (std::vector<uint8_t>{9, 0, 0, 0, 0, 0, 0, 0}));
    // The management wrapper has no transport argument and goes to the NIC device even though
    // adapter 0 is marked as iSCSI.
    EXPECT_EQ(sent[1].device, DeviceKind::Nic);
    EXPECT_EQ(common.bytes[16], 0x81);
    EXPECT_EQ(common.bytes[0], 0xC1) << "the header room is the caller's";
    EXPECT_EQ(mgmt.bytes[23], 0x82);
}

TEST_F(WrapperTest, FatRetrieveLengthComesFromTheRequestAndMustFitTheRecord) {
    sim.host().adapters[0].fat.assign(300, 0);
    // Each byte holds its own offset modulo 256, so a returned value tells where it was read:
    // offset 50 gives 50, and the last of 100 bytes, at offset 149, gives 149.
    std::iota(sim.host().adapters[0].fat.begin(), sim.host().adapters[0].fat.end(), 0);
    std::vector<uint8_t> record(20 + 100, 0);
    const uint32_t request[3] = {0, 50, 100};  // retrieve 100 bytes from offset 50
    std::memcpy(record.data(), request, sizeof request);
    EXPECT_EQ(ioctl_retrieve_fat(1, record.data(), static_cast<uint32_t>(record.size()), 0, 0, 0), 0u);
    // The command length is 20 plus the requested 100 bytes, while the returned data starts at
    // byte 16 of the record.
    EXPECT_EQ(only_command().header.request_length, 120u);
    EXPECT_EQ(record[16], 50);
    EXPECT_EQ(record[16 + 99], 149);

    sim.clear_journal();
    // One byte less than the 120 the request needs.
    EXPECT_EQ(ioctl_retrieve_fat(1, record.data(), 119, 0, 0, 0), 1u);
    // Added to 20 in 32 bits this length wraps round to 4, which would seem to fit the 120-byte
    // record. The check has to refuse it before anything is sent.
    const uint32_t huge[3] = {0, 0, 0xFFFFFFF0u};
    std::memcpy(record.data(), huge, sizeof huge);
    EXPECT_EQ(ioctl_retrieve_fat(1, record.data(), static_cast<uint32_t>(record.size()), 0, 0, 0), 1u);
    EXPECT_TRUE(sim.commands().empty());
}

// The caller passes only a place for the length; the wrapper supplies the 40 zero bytes itself.
// Status 4 counts as success, and the reply length of 4000 is the result.
TEST_F(WrapperTest, PersistentLoginSizeQuerySendsFortyZeroBytes) {
    sim.answer(6, 0x3C, sim::kAnyVersion, [](Command &) { return Answer{4, 0, 4000}; });
    uint16_t length = 0;
    EXPECT_EQ(ioctl_get_plogintgtidbuffersize(1, &length, 0, 0), 0u);
    EXPECT_EQ(length, 4000);
    EXPECT_EQ(only_command().payload, std::vector<uint8_t>(40, 0));
}

TEST_F(WrapperTest, PersonalityQueriesRunOnTheCallersBuffer) {
    sim.answer(1, 0x71, sim::kAnyVersion, [](Command &c) {
        // Ten bytes are nine characters and the terminating zero, which the string comparison
        // below relies on.
        std::memcpy(c.payload.data(), "NIC,iSCSI", 10);
        return Answer{0, 0, 10};
    });
    fw::personality_list buffer{};
    EXPECT_EQ(ioctl_get_available_personalities(1, buffer, 0, 0, TRANSPORT_ISCSI), 0u);
    EXPECT_STREQ(reinterpret_cast<char *>(buffer.bytes + 16), "NIC,iSCSI");
    EXPECT_EQ(buffer.bytes[12], 10) << "the reply length stays in the response header";

    sim.fail_commands(1, 0x72, 1, 1, 23);
    // The buffer needs 16 bytes of header room in front of the payload, but the length passed to
    // the wrapper counts the 8 payload bytes alone.
    uint8_t configured[16 + 8] = {};
    // Result and last status differ here: status 1 with additional status 23 returns 1, while the
    // more exact code 52 is left as the last status.
    EXPECT_EQ(ioctl_get_configured_personality(1, configured, 8, 0, 0, TRANSPORT_ISCSI), 1u);
    EXPECT_EQ(last_status().code, 52u);
    EXPECT_EQ(ioctl_get_available_personalities(1, buffer, 0, 0, TRANSPORT_NO_PHBA), 1u)
        << "no device is a failure, not an unwritten header read as success";
}

// This wrapper passes the firmware status through unmapped: a 9 comes back as 9, where the status
// mapping would give 1. The value at byte 16 is replaced only on success.
TEST_F(WrapperTest, FlashComponentReportReturnsTheRawStatus) {
    std::vector<uint8_t> image(64, 0);
    image[8] = 0xCE;
    sim.host().adapters[0].flash[5] = image;
    auto words = [](std::initializer_list<uint32_t> w) {
        fw::flash_component record{};
        size_t at = 0;
        // Word n goes to byte 4n, so the fifth word is the one at byte 16, where the data is
        // returned.
        for (uint32_t v : w) record.view().put_u32(4 * at++, v);
        return record;
    };
    // Asks for component 5 at offset 8, where the image holds 0xCE followed by zeros; read as a
    // little-endian u32 that is 0xCE.
    fw::flash_component record = words({4, 5, 4, 8, 0, 0});
    EXPECT_EQ(ioctl_get_flash_component_details(1, record, 0, 0, TRANSPORT_ISCSI), 0u);
    EXPECT_EQ(record.view().u32(16), 0xCEu);

    fw::flash_component kept = words({4, 5, 4, 8, 77, 0});
    sim.fail_commands(1, 0x06, 1, 9, 0);
    EXPECT_EQ(ioctl_get_flash_component_details(1, kept, 0, 0, TRANSPORT_ISCSI), 9u);
    EXPECT_EQ(kept.view().u32(16), 77u);
    EXPECT_EQ(ioctl_get_flash_component_details(1, kept, 0, 0, TRANSPORT_THIRD), 1u);
    EXPECT_EQ(kept.view().u32(16), 77u);
}

// The flash write request: u32 operation, operation type, total length, start offset, then the data.
std::vector<uint8_t> flash_request(uint32_t type, uint32_t length, uint32_t offset) {
    std::vector<uint8_t> r(16 + length);
    const uint32_t words[4] = {1, type, length, offset};
    std::memcpy(r.data(), words, sizeof words);
    // The pattern repeats only every 256 bytes, because 7 is odd, so data shifted by fewer bytes
    // than that does not compare equal.
    for (uint32_t i = 0; i < length; ++i) r[16 + i] = static_cast<uint8_t>(i * 7);
    return r;
}

TEST_F(WrapperTest, FlashWriteGoesInChunksOfAtMost32KiB) {
    for (uint8_t offset_flag : {0, 1}) {
        SCOPED_TRACE(offset_flag);
        sim.clear_journal();
        // 65537 is two full chunks of 32768 and one byte, the smallest total that needs a third
        // chunk.
        std::vector<uint8_t> request = flash_request(9, 65537, 0x1000);
        EXPECT_EQ(ioctl_upgrade_flash(1, request.data(), static_cast<uint32_t>(request.size()), 0, 0,
                                      TRANSPORT_ISCSI, offset_flag),
                  0u);
        auto chunks = sim.commands(1, 0x07);
        ASSERT_EQ(chunks.size(), 3u);
        const uint32_t lengths[3] = {32768, 32768, 1};
        const uint32_t operations[3] = {2, 2, 1};
        for (int i = 0; i < 3; ++i) {
            // The command keeps its full size of 20 + 32768 bytes even for the last chunk, which
            // carries one byte; the real amount is in the length word.
            EXPECT_EQ(chunks[i].header.request_length, 32788u);
            // Operation 2 marks a chunk with more to follow, operation 1 the last one.
            EXPECT_EQ(le32(chunks[i].payload, 0), operations[i]);
            EXPECT_EQ(le32(chunks[i].payload, 4), 9u);
            EXPECT_EQ(le32(chunks[i].payload, 8), lengths[i]);
            // With the flag set the offset moves on with the data: 0x1000, 0x9000, 0x11000.
            // Without it each chunk repeats the caller's 0x1000.
            EXPECT_EQ(le32(chunks[i].payload, 12), offset_flag ? 0x1000u + 32768u * i : 0x1000u);
        }
        EXPECT_EQ(sim.host().adapters[0].flash[9], std::vector<uint8_t>(request.begin() + 16, request.end()));
    }
}

// A request of 40000 bytes makes two chunks, 32768 and 7232. Writing stops at the first chunk that
// fails, so chunks_sent shows how far it got. Additional status 77 is taken as success only for
// type 23 and only on the last chunk.
TEST_F(WrapperTest, FlashWriteResults) {
    struct Case {
        const char *what;
        uint32_t type;
        int failing_chunk;  // 1-based; 0 none
        uint8_t status;
        uint16_t additional;
        uint32_t result;
        size_t chunks_sent;
    } cases[] = {
        {"accepted", 9, 0, 0, 0, 0, 2},
        {"image refused (87)", 9, 1, 23, 87, 337, 1},
        {"image refused (86)", 9, 2, 23, 86, 336, 2},
        {"accepted with a warning on the last chunk", 23, 2, 1, 77, 0, 2},
        {"the warning before the last chunk is no success", 23, 1, 1, 77, 1, 1},
        {"the warning on another operation type", 9, 2, 1, 77, 1, 2},
        {"any other status comes back raw", 9, 2, 23, 5, 23, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.clear_journal();
        if (c.failing_chunk) {
            // The failure is set up just before the chosen chunk; set up earlier, it would hit the
            // first flash command instead of the second.
            sim.before_command(c.failing_chunk, [c](sim::Simulator &s) {
                s.fail_commands(1, 0x07, 1, c.status, c.additional);
            });
        }
        std::vector<uint8_t> request = flash_request(c.type, 40000, 0);
        EXPECT_EQ(ioctl_upgrade_flash(1, request.data(), static_cast<uint32_t>(request.size()), 0, 0,
                                      TRANSPORT_NIC, 1),
                  c.result);
        EXPECT_EQ(sim.commands(1, 0x07).size(), c.chunks_sent);
    }
}

TEST_F(WrapperTest, FlashWriteThatSendsNothing) {
    std::vector<uint8_t> empty = flash_request(9, 0, 0);
    // Sixteen bytes are the four header words alone, so there is no data to send and the result is
    // still success.
    EXPECT_EQ(ioctl_upgrade_flash(1, empty.data(), 16, 0, 0, TRANSPORT_ISCSI, 0), 0u)
        << "a component of length 0";
    std::vector<uint8_t> request = flash_request(9, 100, 0);
    EXPECT_EQ(ioctl_upgrade_flash(1, request.data(), 16 + 99, 0, 0, TRANSPORT_ISCSI, 0), 1u)
        << "a total beyond the request";
    EXPECT_EQ(ioctl_upgrade_flash(1, request.data(), 16 + 100, 0, 0, TRANSPORT_NO_PHBA, 0), 1u)
        << "no device is a failure";
    sim.fail_driver(DeviceKind::Iscsi, 0x4580, 1, EIO);
    // A driver error gives 295 here, unlike the link status wrapper, which returns 1 for the same
    // error.
    EXPECT_EQ(ioctl_upgrade_flash(1, request.data(), 16 + 100, 0, 0, TRANSPORT_ISCSI, 0), 295u);
    EXPECT_TRUE(sim.host().adapters[0].flash.empty());
}

}  // namespace
}  // namespace toka::test

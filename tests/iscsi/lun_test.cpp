// The LUNs behind a target's sessions: the scan and what it sends, capacity and identity read from the
// units, the write action, and the scans that logins, logouts, refreshes and start-up run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "initiator_fixture.h"
#include "iscsi/handlers.h"
#include "iscsi/luns.h"
#include "iscsi/sessions.h"
#include "support/alloc_sweep.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;
namespace sim = toka::sim;

constexpr char kName[] = "iqn.2001-05.com.example:disk";

// SCSI command blocks store numbers with the high byte first, unlike the request around them,
// which is read with le16 and le32. The casts come before the shifts, so that a high byte of 0x80
// or more does not overflow a signed int. A payload that is too short makes at() throw.
uint32_t be32(const std::vector<uint8_t> &b, size_t offset) {
    return static_cast<uint32_t>(b.at(offset)) << 24 | static_cast<uint32_t>(b.at(offset + 1)) << 16 |
           static_cast<uint32_t>(b.at(offset + 2)) << 8 | b.at(offset + 3);
}

// Unit i gets the entry for LUN i. The number is cut to 16 bits, so more than 65536 units would
// repeat.
std::vector<sim::LogicalUnit> units(size_t n) {
    std::vector<sim::LogicalUnit> out(n);
    for (size_t i = 0; i < n; ++i) out[i].entry = sim::lun_entry(static_cast<uint16_t>(i));
    return out;
}

class LunTest : public InitiatorTest {
  protected:
    LunTest() : InitiatorTest("ferrox") {}
    static std::string target() { return lhba() + "/Target0"; }
    static std::string lun(uint32_t n) { return target() + "/LUN" + std::to_string(n); }
    void add_target() {
        ASSERT_EQ(act(lhba(), "AddTarget", {kName, "10.4.4.4"}).result, 0u) << last_status().text;
    }
    sim::ScsiTarget &storage() { return iscsi().scsi.by_name[kName]; }
    // Clears the journal first, so sent() and report_allocations() then show this scan alone.
    // Whoever wants the requests of other calls has to clear the journal separately.
    ActionRun rescan() {
        sim.clear_journal();
        return act(target(), "ReScanLUNS");
    }
    // The pass-through requests sent, as received.
    std::vector<std::vector<uint8_t>> sent() const {
        // In these payloads the session is at byte 0, the eight LUN bytes start at 4, the
        // direction is at 12 (1 for reading, 2 for writing), the SCSI command starts at 16, and
        // the data length is at 34, low byte first.
        std::vector<std::vector<uint8_t>> out;
        for (const sim::JournalEntry &e : sim.commands(6, 0x3B)) out.push_back(e.payload);
        return out;
    }
    // The REPORT LUNS allocation lengths sent.
    std::vector<uint32_t> report_allocations() const {
        // Opcode 0xA0 is REPORT LUNS. The allocation length is at byte 6 of the command, hence
        // payload byte 16 + 6 = 22.
        std::vector<uint32_t> out;
        for (const auto &p : sent())
            if (p.at(16) == 0xA0) {
                EXPECT_EQ(le16(p, 34), be32(p, 22)) << "data length and allocation length";
                out.push_back(be32(p, 22));
            }
        return out;
    }
};

TEST_F(LunTest, ListLengthsDecideTheSecondRequestAndTheInstances) {
    add_target();
    // The first request has room for the 8-byte header and one 8-byte entry, 16 bytes. The length
    // in that header sizes the second: 300 units need 8 + 300 * 8 = 8 * 301 bytes. An empty list
    // needs no second request. One session shows at most 255 of its units.
    struct Case {
        size_t units;
        std::vector<uint32_t> allocations;
        size_t instances;
    } cases[] = {{0, {16}, 0}, {1, {16, 16}, 1}, {300, {16, 8 * 301}, 255}};
    for (const Case &c : cases) {
        storage().units = units(c.units);
        const ActionRun run = rescan();
        EXPECT_EQ(run.result, 0u) << c.units << ": " << run.status.text;
        EXPECT_EQ(report_allocations(), c.allocations) << c.units;
        EXPECT_EQ(instances_of(target(), "LUN"), upto(static_cast<uint32_t>(c.instances))) << c.units;
    }
    // REPORT LUNS goes to the session without a LUN address.
    for (const auto &p : sent()) {
        // The journal now holds the last case only, since each rescan clears it. Just the low 16
        // bits of the session handle are sent.
        EXPECT_EQ(le32(p, 0), initiator().sessions.at(0).handle & 0xFFFF);
        EXPECT_EQ(std::vector<uint8_t>(p.begin() + 4, p.begin() + 12), std::vector<uint8_t>(8, 0));
        EXPECT_EQ(p.at(12), 1);
    }
}

TEST_F(LunTest, TwoSessionsShowEachLunTwiceAndTheTemplatesLimitEndsTheScan) {
    add_target();
    ASSERT_EQ(act(target(), "Login").result, 0u) << last_status().text;
    // Checked in the adapter model, since the doubled counts below depend on a second open
    // session.
    ASSERT_EQ(initiator().sessions.size(), 2u);
    storage().units = units(2);
    EXPECT_EQ(rescan().result, 0u);
    EXPECT_EQ(instances_of(target(), "LUN"), upto(4));
    storage().units = units(300);
    // The first session supplies 255 LUNs, so the second can add only one before the limit of 256
    // is reached. Unlike the limit for one session, this one makes the action fail.
    EXPECT_EQ(rescan().result, 1u);
    EXPECT_EQ(instances_of(target(), "LUN"), upto(256));
}

TEST_F(LunTest, DeadOrMissingSessionsAndFailedReports) {
    add_target();
    storage().units = units(2);
    ASSERT_EQ(rescan().result, 0u);
    ASSERT_EQ(instances_of(target(), "LUN"), upto(2));
    // A failed REPORT LUNS is a warning; the LUNs it could not see are gone.
    storage().failing_reports = 1;
    ActionRun run = rescan();
    EXPECT_EQ(run.result, 0u);
    EXPECT_EQ(run.status.code, 90u);
    EXPECT_EQ(
        run.status.text,
        "Failed to get LUN info for some sessions. Please check toka2d.log for the actual sessions failed.");
    EXPECT_EQ(instances_of(target(), "LUN"), Numbers{});
    // A closed session is not asked.
    initiator().sessions.at(0).state = 0x020 | 0x100;
    // Brings the closed state from the adapter model into the tree, where the next line checks it
    // before the scan is tried.
    TOKA_refresh_group(tag_at(target()));
    ASSERT_EQ(read(target() + "/Session0/SessionStatus").value, "Closed");
    run = rescan();
    EXPECT_EQ(run.result, 0u);
    // A session that exists but is closed is passed over without a warning; only a target with no
    // session at all gives status 42 below.
    EXPECT_EQ(run.status.code, 0u);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(instances_of(target(), "LUN"), Numbers{});
    // No session at all: a warning too.
    initiator().sessions.at(0).state = 1;
    // With the session open again, the refresh scans and brings both LUNs back. They have to be
    // there first, or the empty list after the cleanup would prove nothing.
    TOKA_refresh_group(tag_at(target()));
    ASSERT_EQ(instances_of(target(), "LUN"), upto(2));
    ASSERT_EQ(TOKA_cleanup_sessions(node_at(target()), node_at(target() + "/Session0"), 0, 0), 0u);
    EXPECT_EQ(instances_of(target(), "LUN"), Numbers{});
    run = rescan();
    EXPECT_EQ(run.result, 0u);
    EXPECT_EQ(run.status.code, 42u);
    EXPECT_EQ(run.status.text, "No session available to this target.");
}

TEST_F(LunTest, CapacityTextsAndNumbers) {
    add_target();
    struct Case {
        // This is the address of the last block, so the size is (last_block + 1) * block_length:
        // 0x200000 blocks of 512 bytes are 1.00 GB, counted in steps of 1024. A last block of 0
        // still means one block, 512 bytes.
        uint64_t last_block;
        uint32_t block_length;
        const char *size;
        const char *block;
        // Whether the 16-byte form of the command must follow. The short form has 32 bits for the
        // last block, and 0xFFFFFFFF there means that the address does not fit. The long form is
        // therefore needed from that value on, even for the unit of only 4 GB with one-byte
        // blocks.
        bool sixteen;
    } cases[] = {
        {0x001FFFFF, 512, "1.00 GB", "512", false}, {0x7FF, 512, "1.00 MB", "512", false},
        {1, 512, "1.00 KB", "512", false},          {0, 512, "512 Bytes", "512", false},
        {0xFFFFFFFF, 512, "2.00 TB", "512", true},  {0x1FFFFFFFF, 4096, "32.00 TB", "4096", true},
        {0xFFFFFFFF, 1, "4.00 GB", "1", true},
    };
    for (const Case &c : cases) {
        sim::LogicalUnit u;
        u.entry = {0x00, 0x01, 0, 0, 0, 0, 0, 0};
        u.last_block = c.last_block;
        u.block_length = c.block_length;
        storage().units = {u};
        ASSERT_EQ(rescan().result, 0u);
        // The scan's own requests are dropped here; reading the size sends the capacity request
        // that is checked below.
        sim.clear_journal();
        EXPECT_EQ(read(lun(0) + "/LUNSize").value, c.size) << c.last_block;
        EXPECT_EQ(read(lun(0) + "/BlockSize").value, c.block) << c.last_block;
        const auto p = sent();
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.at(0).at(16), 0x25);
        // The LUN goes out as its entry's first four bytes and four zeros.
        EXPECT_EQ(std::vector<uint8_t>(p.at(0).begin() + 4, p.at(0).begin() + 12),
                  (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0}));
        // Opcode 0x9E with service action 0x10 is READ CAPACITY(16). Its allocation length is at
        // byte 10 of the command, payload byte 26. Twelve bytes cover the 8-byte last block and
        // the 4-byte block length.
        const bool sixteen = p.size() > 1 && p.at(1).at(16) == 0x9E && p.at(1).at(17) == 0x10 &&
                             be32(p.at(1), 26) == 12 && le16(p.at(1), 34) == 12;
        EXPECT_EQ(sixteen, c.sixteen) << c.last_block;
    }
    struct Number {
        std::array<uint8_t, 8> entry;
        const char *text;
    } numbers[] = {{{0, 1, 0, 0, 0, 0, 0, 0}, "0000000000000100"},
                   {{0, 5, 0, 0, 0, 0, 0, 0}, "0000000000000500"},
                   {{0x40, 0x12, 0, 0, 0xAA, 0, 0, 0}, "0000000000001240"}};
    // The text is the entry's first four bytes, read low byte first and written as 16 hex digits:
    // 40 12 00 00 becomes 0x1240. The 0xAA in the fifth byte does not show up.
    for (const Number &n : numbers) {
        storage().units.assign(1, sim::LogicalUnit{});
        storage().units[0].entry = n.entry;
        ASSERT_EQ(rescan().result, 0u);
        EXPECT_EQ(read(lun(0) + "/LUNNumber").value, n.text);
    }
}

TEST_F(LunTest, IdentityFromTheInquiryData) {
    add_target();
    sim::LogicalUnit u;
    u.device_type = 0x25;  // qualifier bits above the type are not the type
    u.vendor = "ACME";
    u.model = "ARRAY-9000";
    u.serial = "XYZ-42";
    storage().units = {u};
    ASSERT_EQ(rescan().result, 0u);
    // Inquiry fields have fixed widths, 8 characters for the vendor and 16 for the model, and the
    // padding blanks stay in the value.
    EXPECT_EQ(read(lun(0) + "/DeviceVendorName").value, "ACME    ");
    EXPECT_EQ(read(lun(0) + "/DeviceModelNumber").value, "ARRAY-9000      ");
    // 0x25 is 0x20 from the qualifier bits plus type 5; only the low five bits are shown.
    EXPECT_EQ(read(lun(0) + "/LUNType").value, "0x5");
    sim.clear_journal();
    EXPECT_EQ(read(lun(0) + "/LUNSerialNumber").value, "XYZ-42");
    const auto p = sent();
    // Reading the serial number sends the standard inquiry first and then the one for page 0x80,
    // which holds the serial number.
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(p[0].begin() + 16, p[0].begin() + 21),
              (std::vector<uint8_t>{0x12, 0, 0, 0, 36}));
    EXPECT_EQ(le16(p[0], 34), 36u);
    EXPECT_EQ(std::vector<uint8_t>(p[1].begin() + 16, p[1].begin() + 21),
              (std::vector<uint8_t>{0x12, 1, 0x80, 0, 0xFF}));
    // The command has one byte for its allocation length here and asks for 255, while the data
    // length of the request is 256.
    EXPECT_EQ(le16(p[1], 34), 256u);
    // A unit that answers CHECK CONDITION twice gives no identity.
    storage().check_conditions = 2;
    EXPECT_EQ(read(lun(0) + "/DeviceVendorName").result, 1u);
    storage().check_conditions = 2;
    EXPECT_NE(act(lun(0), "StdInquiry").result, 0u);
    // The two refusals were used up by the call before, so the same action now succeeds.
    EXPECT_EQ(act(lun(0), "StdInquiry").result, 0u);
    // The composed host name: the adapter's name and the two numbers of the session configuration.
    char name[256] = {};
    // The handler is called directly rather than through a property read.
    EXPECT_EQ(handle_LUNName(node_at(lun(0) + "/LUNName"), name, TOKA_OP_GET), 0u);
    // Position 0 means that the text begins with the adapter's name and a colon; what follows is
    // not checked.
    EXPECT_EQ(std::string(name).find(read(lhba() + "/IfName").value + ":"), 0u) << name;
}

TEST_F(LunTest, WriteSendsZeroBlocksWithinOneRequest) {
    add_target();
    storage().units = units(1);
    ASSERT_EQ(rescan().result, 0u);
    sim.clear_journal();
    ASSERT_EQ(act(lun(0), "SCSIWrite", {"7", "127"}).result, 0u) << last_status().text;
    ASSERT_EQ(storage().writes.size(), 1u);
    EXPECT_EQ(storage().writes[0].block, 7u);
    EXPECT_EQ(storage().writes[0].blocks, 127u);
    // 127 blocks of 512 bytes are 65024 bytes. With 128 it would be 65536, one more than the
    // 16-bit data length at byte 34 can hold, which is why the range ends at 127.
    EXPECT_EQ(storage().writes[0].bytes, 65024u);
    EXPECT_TRUE(storage().writes[0].all_zero);
    const auto p = sent();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].at(12), 2);
    EXPECT_EQ(p[0].at(16), 0x2A);
    EXPECT_EQ(le16(p[0], 34), 65024u);
    // More than one request holds: refused, nothing sent.
    sim.clear_journal();
    const ActionRun big = act(lun(0), "SCSIWrite", {"0", "128"});
    EXPECT_EQ(big.result, 1u);
    EXPECT_EQ(big.status.code, 7u);
    EXPECT_EQ(big.status.text, "Count: Value out of range. Valid range is from 1 to 127.");
    EXPECT_TRUE(sent().empty());
    // A unit that refuses the data has not been written.
    storage().check_conditions = 2;
    EXPECT_NE(act(lun(0), "SCSIWrite", {"0", "1"}).result, 0u);
    // The one write recorded is still the first; neither the refused count nor the refused data
    // added another.
    EXPECT_EQ(storage().writes.size(), 1u);
}

TEST_F(LunTest, AListLongerThanTheDataAreaIsAskedForAsFarAsItHolds) {
    add_target();
    storage().units = units(9000);
    ASSERT_EQ(rescan().result, 0u);
    // The full list would take 8 * 9001 = 72008 bytes. The second request is cut to 65227, which
    // also fits the 16-bit data length.
    EXPECT_EQ(report_allocations(), (std::vector<uint32_t>{16, 65227}));
    EXPECT_EQ(instances_of(target(), "LUN").size(), 255u);
    // A header that claims more than the reply holds: only entries within it are read.
    storage().units = units(3);
    // The header now claims 72000 bytes of entries although there are three units, so the claimed
    // length alone must not decide how far the scan reads.
    storage().claimed_list_length = 8 * 9000;
    ASSERT_EQ(rescan().result, 0u);
    EXPECT_EQ(instances_of(target(), "LUN").size(), 255u);
}

TEST_F(LunTest, LoginLogoutAndRefreshScan) {
    add_target();
    storage().units = units(2);
    sim.clear_journal();
    ASSERT_EQ(act(target(), "Login").result, 0u) << last_status().text;
    // Nobody called ReScanLUNS: the login itself scanned, and two sessions with two units each
    // give four LUNs.
    EXPECT_EQ(instances_of(target(), "LUN"), upto(4));
    EXPECT_EQ(read(lun(0) + "/DeviceVendorName").value, "TRIVANTA");
    EXPECT_EQ(read(lun(0) + "/LUNSize").value, "1.00 GB");
    ASSERT_EQ(act(target(), "Logout", {"1"}).result, 0u) << last_status().text;
    // The LUNs that remain are numbered from 0 again, without gaps.
    EXPECT_EQ(instances_of(target(), "LUN"), upto(2));
    // A refresh of the target finds the units the storage now has.
    storage().units = units(3);
    TOKA_refresh_group(tag_at(target()));
    EXPECT_EQ(instances_of(target(), "LUN"), upto(3));
    EXPECT_EQ(TOKA_refresh_group(tag_at(lun(0))), 0u);
    ASSERT_EQ(act(target(), "Logout", {"0"}).result, 0u) << last_status().text;
    // Session 0 was the last one, and without a session no LUN is left.
    EXPECT_EQ(instances_of(target(), "LUN"), Numbers{});
}

// A session the adapter holds at start-up, to a target it knows.
class StartupLunTest : public LunTest {
  protected:
    // Both the session and its units are placed in the adapter model ahead of start-up; the test
    // itself adds no target and starts no scan.
    void prepare() override {
        held_session(kName, 0x3001);
        storage().units = units(2);
    }
};

TEST_F(StartupLunTest, StartUpReadsTheLunsOfEverySession) {
    EXPECT_EQ(instances_of(target(), "LUN"), upto(2));
    // Unit 1 has the entry 00 01 00 00, which reads as 0x100 in this text.
    EXPECT_EQ(read(lun(1) + "/LUNNumber").value, "0000000000000100");
}

}  // namespace

// The DCBX actions and QCN through the tag API: priority-group membership and bandwidth, adding and
// deleting application TLVs in both record versions, a restore that replays the adds, and the QCN flags.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "backend/tree_helpers.h"
#include "engine/save_restore.h"
#include "port/port_fixture.h"

namespace toka::test {
namespace {

// Runs the DCBX actions on port 0 and compares three things: the command sent, the simulated
// administrator record and the tree. Adding a TLV is a read, compare and write cycle, so the tests
// look both at what a new entry writes and at when an add must write nothing. The restore test
// relies on that second rule, since it replays adds the firmware already holds. QCN is tested
// last, refused on the earlier scenarios and working on ferrox.
constexpr uint8_t kDcbx = 16, kWrite = 0x02;

std::string dcbx(const std::string &path) {
    return std::string(kPort0) + "/DCBX/" + path;
}
const std::string kAdminPg = dcbx("PriorityGroups/AdministratorPGSetting");
const std::string kAdminTlv = dcbx("ApplicationTLVGroups/AdministratorTLVSetting");
const std::string kQcn = dcbx("QCN/");

class DcbxActionTest : public PortTest {
  protected:
    using PortTest::PortTest;
    // Returns the live record, so it shows each write at once; a test that needs the state before
    // a write must copy it.
    sim::DcbxRecord &admin() { return port(0).dcbx[0]; }
    size_t valid_entries() {
        size_t n = 0;
        // The record has 15 entry slots and free ones may lie between used ones, so the valid
        // flags are counted.
        for (size_t k = 0; k < 15; ++k) n += admin().tlv(k).valid ? 1 : 0;
        return n;
    }
};

TEST_F(DcbxActionTest, ConfigurePgSettingsMovesPrioritiesAndChecksBandwidth) {
    const ActionRun run = act(kAdminPg + "/PG2", "ConfigurePGSettings", {"0x05", "0"});
    EXPECT_EQ(run.result, 0u) << run.status.text;
    const auto w = last_payload(kDcbx, kWrite);
    ASSERT_EQ(w.size(), 312u);
    // The mask 0x05 names priorities 0 and 2, which move to group 2; the others keep their group.
    // That leaves priorities 1, 5, 6 and 7 in group 0: 0x02 + 0x20 + 0x40 + 0x80 = 0xe2.
    const uint8_t expected[8] = {2, 0, 2, 1, 1, 0, 0, 0};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(w[32 + 4 * i], expected[i]) << "priority " << i;
    // The group bandwidths are one byte each from offset 24, so this is group 2's.
    EXPECT_EQ(w[24 + 2], 0u);
    EXPECT_EQ(stored(kAdminPg + "/PG0/PriorityMembership"), "0xe2");
    EXPECT_EQ(stored(kAdminPg + "/PG2/PriorityMembership"), "0x05");

    sim.clear_journal();
    // Ten more on top of what the other groups hold breaks the bandwidth sum, and the refusal
    // comes before any write.
    const ActionRun over = act(kAdminPg + "/PG3", "ConfigurePGSettings", {"0x80", "10"});
    EXPECT_EQ(over.result, 1u);
    EXPECT_EQ(over.status.code, 51u);
    EXPECT_EQ(sent(kDcbx, kWrite), 0u);
    EXPECT_EQ(act(kAdminPg + "/PG3", "ConfigurePGSettings", {"0x80", "255"}).result, 0u)
        << "255 skips the sum";
    EXPECT_EQ(act(kAdminPg + "/PG3", "ConfigurePGSettings", {"8x", "0"}).status.code, 6u);
}

TEST_F(DcbxActionTest, AddApplicationTlvInVersionOne) {
    restart("ferrox");
    const ActionRun run = act(kAdminTlv, "AddApplicationTLV", {"0", "0x8914", "0x20", kAbsent});
    EXPECT_EQ(run.result, 0u) << run.status.text;
    const auto writes = sim.commands(kDcbx, kWrite);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].header.version, 1);
    EXPECT_EQ(writes[0].payload[1], 3u) << "one entry more";
    // Slots 0 and 1 are taken at the start, so the new entry goes to slot 2.
    const sim::DcbxTlv t = admin().tlv(2);
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.protocol_id, 0x8914);
    // No OUI was given, so the default is written: 6945, which the tree shows as 0x1b21.
    EXPECT_EQ(t.oui, 6945u);
    EXPECT_EQ(t.priorities, 0x20);
    EXPECT_EQ(stored(kAdminTlv + "/ApplicationTLV2/OUI"), "0x1b21");
    EXPECT_EQ(stored(kAdminTlv + "/ApplicationTLV2/PriorityBitMap"), "0x20");
    EXPECT_EQ(get(kQcn + "AdministratorQCNSetting/CNPVBitMap").value, "0x20");

    // The same selector and protocol again: nothing written, no second instance.
    sim.clear_journal();
    EXPECT_EQ(act(kAdminTlv, "AddApplicationTLV", {"0", "0x8914", "0x20", kAbsent}).result, 0u);
    EXPECT_EQ(sent(kDcbx, kWrite), 0u);
    EXPECT_EQ(find_node(kAdminTlv + "/ApplicationTLV3"), nullptr);

    sim.clear_journal();
    // An id beyond the entry's 16 bits would configure another protocol: refused, nothing sent.
    const ActionRun wide = act(kAdminTlv, "AddApplicationTLV", {"1", "70000", "1", kAbsent});
    // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464.
    EXPECT_EQ(wide.status.code, 6u);
    EXPECT_EQ(wide.status.text, "Invalid value.");
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_EQ(act(kAdminTlv, "AddApplicationTLV", {"1", "3260", "9z", kAbsent}).status.code, 6u);
}

TEST_F(DcbxActionTest, AnAddOverAnEntryWithAnotherBitmapOrOuiIsWritten) {
    restart("ferrox");
    const sim::DcbxTlv held = admin().tlv(0);
    // These checks pin down the entry the simulator starts with, because the adds below are chosen
    // to differ from it in one field at a time.
    ASSERT_TRUE(held.valid);
    ASSERT_EQ(held.selector, 1u);
    ASSERT_EQ(held.protocol_id, 3260u);
    ASSERT_EQ(held.priorities, 0x10u);
    // The text is made from the record's own OUI, so the first add matches the entry exactly
    // whatever OUI the model holds.
    const std::string oui = "0x" + [&] {
        char text[16];
        std::snprintf(text, sizeof text, "%x", held.oui);
        return std::string(text);
    }();

    // Exactly what the entry holds: the replay of an add the firmware has, nothing written.
    sim.clear_journal();
    EXPECT_EQ(act(kAdminTlv, "AddApplicationTLV", {"1", "3260", "0x10", oui}).result, 0u);
    EXPECT_EQ(sent(kDcbx, kWrite), 0u);

    // Another bitmap over the same selector and protocol: the add is written to the first free entry.
    const ActionRun run = act(kAdminTlv, "AddApplicationTLV", {"1", "3260", "0x40", oui});
    // Selector, protocol and OUI match slot 0, but the bitmap is 0x40 and not 0x10. It therefore
    // counts as a new entry in slot 2, and slot 0 is not changed.
    EXPECT_EQ(run.result, 0u) << run.status.text;
    EXPECT_EQ(sent(kDcbx, kWrite), 1u);
    const sim::DcbxTlv added = admin().tlv(2);
    EXPECT_TRUE(added.valid);
    EXPECT_EQ(added.protocol_id, 3260u);
    EXPECT_EQ(added.priorities, 0x40u);
    EXPECT_EQ(admin().tlv(0).priorities, 0x10u) << "the entry that was there stays";
    EXPECT_EQ(stored(kAdminTlv + "/ApplicationTLV2/PriorityBitMap"), "0x40");

    // Another OUI with the same bitmap is another entry too.
    sim.clear_journal();
    EXPECT_EQ(act(kAdminTlv, "AddApplicationTLV", {"1", "3260", "0x10", "0x1234"}).result, 0u);
    // Together with the adds above this shows that a given OUI takes part in the duplicate check,
    // as the bitmap does.
    EXPECT_EQ(sent(kDcbx, kWrite), 1u);
}

TEST_F(DcbxActionTest, AddAndDeleteFallBackToVersionZero) {
    // The firmware is made to lack the version 1 record, which the add must find out before it
    // writes: the single write below already has version 0.
    restart("qm3", [](sim::Host &h) { h.adapters[0].ports.dcbx_v1 = false; });
    const ActionRun run = act(kAdminTlv, "AddApplicationTLV", {"1", "860", "0x02", "0x8906"});
    EXPECT_EQ(run.result, 0u) << run.status.text;
    const auto writes = sim.commands(kDcbx, kWrite);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].header.version, 0);
    EXPECT_EQ(admin().tlv(2).protocol_id, 860);
    EXPECT_EQ(admin().tlv(2).oui, 0x8906u);
    EXPECT_EQ(stored(kAdminTlv + "/ApplicationTLV2/OUI"), "0x8906");
    EXPECT_EQ(act(kAdminTlv, "DeleteApplicationTLV", {"0"}).result, 0u);
    EXPECT_FALSE(admin().tlv(0).valid);
    EXPECT_EQ(find_node(kAdminTlv + "/ApplicationTLV0"), nullptr);
}

TEST_F(DcbxActionTest, SixteenthAddIsRefused) {
    // Two entries exist already, so 13 adds fill all 15 slots. Each uses its own protocol id, 5000
    // to 5012, since a repeated one would be taken as a duplicate and fill nothing.
    for (int i = 0; i < 13; ++i) {
        const ActionRun r =
            act(kAdminTlv, "AddApplicationTLV", {"1", std::to_string(5000 + i), "1", kAbsent});
        ASSERT_EQ(r.result, 0u) << i << ": " << r.status.text;
    }
    EXPECT_EQ(valid_entries(), 15u);
    sim.clear_journal();
    const ActionRun r = act(kAdminTlv, "AddApplicationTLV", {"1", "6000", "1", kAbsent});
    // With no free slot left the add fails with 158, and nothing is sent that could overwrite an
    // entry.
    EXPECT_EQ(r.status.code, 158u);
    EXPECT_EQ(sent(kDcbx, kWrite), 0u);
}

TEST_F(DcbxActionTest, RestoreReplaysAddsWithoutDuplicates) {
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    save_node(find_node("ROOT"), f, 2);
    rewind(f);
    while (toka_client_count() > 0) TOKA_exit();
    // The library is shut down until no client is left and then started again, so the restore
    // meets a new tree while the simulated firmware keeps its entries.
    ASSERT_EQ(TOKA_init(), 0u);
    sim.clear_journal();
    // A copy, not a reference: the restore may write to the live record.
    const sim::DcbxRecord before = admin();
    restore_hm(f);
    fclose(f);
    for (size_t k = 0; k < 15; ++k) {
        EXPECT_EQ(admin().tlv(k).valid, before.tlv(k).valid) << k;
        EXPECT_EQ(admin().tlv(k).protocol_id, before.tlv(k).protocol_id) << k;
    }
    // The saved adds match entries the record still has, so the count stays at 2 and no third node
    // appears.
    EXPECT_EQ(valid_entries(), 2u);
    EXPECT_NE(find_node(kAdminTlv + "/ApplicationTLV1"), nullptr);
    EXPECT_EQ(find_node(kAdminTlv + "/ApplicationTLV2"), nullptr);
}

using QcnBeforeFerrox = OnScenario<DcbxActionTest>;

// Both the read and the write are turned down before a command is sent, so the empty journal is
// part of the rule.
TEST_P(QcnBeforeFerrox, IsRefused) {
    EXPECT_EQ(get(kQcn + "AdministratorQCNSetting/Enabled").result, 1u);
    EXPECT_EQ(last_status().code, 326u);
    EXPECT_EQ(set(kQcn + "AdministratorQCNSetting/Willing", "Yes"), 1u);
    EXPECT_EQ(last_status().code, 326u);
    EXPECT_TRUE(sim.commands().empty());
}

INSTANTIATE_TEST_SUITE_P(EarlierGenerations, QcnBeforeFerrox, ::testing::Values("qm2", "qm3", "vondrel"),
                         scenario_test_name);

TEST_F(DcbxActionTest, QcnOnlyFromFerrox) {
    restart("ferrox", [](sim::Host &h) {
        // The QCN state word is at offset 12, where bit 30 turns the operational mode into "N/A"
        // and bit 31 reports an error. The administrator's bitmap is at byte 312 and the peer's
        // ready bitmap at byte 316.
        sim::PortModel &p = h.adapters[0].ports.port[0];
        p.dcbx[0].bytes[312] = 0x05;
        p.dcbx[1].put_u32(12, 0x40000001);
        p.dcbx[2].put_u32(12, 0x80000004);
        p.dcbx[2].bytes[316] = 0x18;
    });
    EXPECT_EQ(get(kQcn + "AdministratorQCNSetting/CNPVBitMap").value, "0x5");
    EXPECT_EQ(get(kQcn + "OperationalQCNSettings/OperationalMode").value, "N/A");
    EXPECT_EQ(get(kQcn + "PeerQCNSetting/Error").value, "Yes");
    EXPECT_EQ(stored(kQcn + "PeerQCNSetting/ReadyBitMap"), "0x18");
    EXPECT_EQ(sim.commands(kDcbx, 0x01).back().header.version, 1);

    const sim::DcbxRecord before = admin();
    EXPECT_EQ(set(kQcn + "AdministratorQCNSetting/Willing", "yes"), 0u);
    EXPECT_EQ(admin().u32(12) & 0x4, 0x4u);
    // Willing is bit 0x4 of the word at 12, so byte 12 alone may differ; the rest of the first 312
    // bytes must be written back as read.
    for (size_t i = 0; i < 312; ++i) {
        if (i != 12) {
            EXPECT_EQ(admin().bytes[i], before.bytes[i]) << i;
        }
    }
    // The value is stored as the caller spelt it, in lower case.
    EXPECT_EQ(stored(kQcn + "AdministratorQCNSetting/Willing"), "yes");

    // Unlike the TLV add, QCN has no fallback to version 0: without the newer record the read
    // fails.
    sim.host().adapters[0].ports.dcbx_v1 = false;
    EXPECT_EQ(get(kQcn + "PeerQCNSetting/Enabled").result, 213u);
    EXPECT_EQ(last_status().code, 101u);
}

}  // namespace
}  // namespace toka::test

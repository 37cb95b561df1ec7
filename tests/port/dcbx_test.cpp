// DCBX through the tag API: the settings read from the three records, the administrator writes with the
// bytes they change, DCBX state and mode, the counters, the TLV groups' refresh and the sparse entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/tree_helpers.h"
#include "port/port_fixture.h"
#include "sim/model_adapter.h"

namespace toka::test {
namespace {

// Exercises DCBX through tag reads, writes, refreshes and deletes, with three simulated records
// per port behind them: kind 0 for the administrator, 1 for the operational state and 2 for the
// peer. A read fetches the record of its group, while a write sends the administrator record back
// with only the affected bytes changed. Most tests edit the live record first and then compare the
// tree, the payload and the number of commands. The counters and the DCBX mode travel in commands
// of their own.
constexpr uint8_t kDcbx = 16, kRead = 0x01, kWrite = 0x02;

std::string dcbx(const std::string &path, const std::string &port = kPort0) {
    return port + "/DCBX/" + path;
}
const std::string kAdminPfc = "PFC/AdministratorPFCSetting/";
const std::string kPeerPfc = "PFC/PeerPFCSetting/";
const std::string kOperPfc = "PFC/OperationalPFCSettings/";
const std::string kAdminPg = "PriorityGroups/AdministratorPGSetting/";
const std::string kOperPg = "PriorityGroups/OperationalPGSettings/";
const std::string kAdminTlv = "ApplicationTLVGroups/AdministratorTLVSetting";
const std::string kPeerTlv = "ApplicationTLVGroups/PeerTLVSetting";
const std::string kOperTlv = "ApplicationTLVGroups/OperationalTLVSettings";

class DcbxTest : public PortTest {
  protected:
    // Gives the live record of the simulated port; assigning to it changes what the next read
    // returns.
    sim::DcbxRecord &record(uint8_t kind, size_t p = 0) { return port(p).dcbx[kind]; }
    // The bytes of the last administrator write that differ from the record before it, by offset.
    std::vector<std::pair<size_t, uint8_t>> written_changes(const sim::DcbxRecord &before) const {
        // Each pair is an offset and the new byte. If byte 8 was 0x07 and 0x03 is sent, the result
        // is {8, 0x03}.
        std::vector<std::pair<size_t, uint8_t>> out;
        const auto w = last_payload(kDcbx, kWrite);
        for (size_t i = 0; i < w.size() && i < 312; ++i) {
            // Bytes the write carries differently by rule: its count in byte 1, 2 and 3 zero.
            if (i == 1 || i == 2 || i == 3) continue;
            if (w[i] != before.bytes[i]) out.emplace_back(i, w[i]);
        }
        return out;
    }
};

TEST_F(DcbxTest, SettingsReadFromTheirRecords) {
    // In these state words bit 0 means enabled or operational, bit 2 willing and bit 31 error.
    record(1).put_u32(8, 0x80000001);  // operational PFC: on, error
    record(2).put_u32(8, 0x4);         // peer PFC: willing only
    // Group 9 is outside PG0 to PG7, so priority 7 drops out of the memberships: PG0 reads 0x67,
    // priorities 0, 1, 2, 5 and 6, without 0x80.
    record(0).bytes[32 + 4 * 7] = 9;   // priority 7 in a group no PG shows
    struct Row {
        std::string path;
        const char *value;
    } rows[] = {
        {kAdminPfc + "Enabled", "Yes"},
        {kAdminPfc + "Willing", "Yes"},
        {kAdminPfc + "PriorityBitMap", "0x18"},
        {kPeerPfc + "Enabled", "No"},
        {kPeerPfc + "Willing", "Yes"},
        {kPeerPfc + "Error", "No"},
        {kOperPfc + "OperationalMode", "True"},
        {kOperPfc + "Error", "Yes"},
        {kOperPfc + "PriorityBitMap", "0x18"},
        {kAdminPg + "NumPGSupported", "8"},
        {kAdminPg + "PG0/PriorityMembership", "0x67"},
        {kAdminPg + "PG1/PriorityMembership", "0x18"},
        {kAdminPg + "PG1/Bandwidth", "60"},
        {kAdminPg + "PG7/PriorityMembership", "0x00"},
        {kAdminTlv + "/Advertise", "Yes"},
        {kOperTlv + "/Synced", "Yes"},
        {kAdminTlv + "/ApplicationTLV0/ProtocolID", "0xcbc"},
        {kAdminTlv + "/ApplicationTLV0/ProtocolSelector", "1"},
        {kAdminTlv + "/ApplicationTLV0/PriorityBitMap", "0x10"},
        {kAdminTlv + "/ApplicationTLV1/ProtocolID", "0x8906"},
        {kAdminTlv + "/ApplicationTLV1/OUI", "0x00"},
        {kPeerTlv + "/ApplicationTLV0/PriorityBitMap", "0x10"},
        {"DCBXPortVars/DCBXState", "Enabled"},
    };
    for (const Row &row : rows) {
        const Read r = get(dcbx(row.path));
        EXPECT_EQ(r.result, 0u) << row.path << ": " << last_status().text;
        EXPECT_EQ(r.value, row.value) << row.path;
    }
    // Each read is one record read of its group's kind.
    const auto reads = sim.commands(kDcbx, kRead);
    // One read per row also proves that no value is answered from an earlier read.
    ASSERT_EQ(reads.size(), sizeof rows / sizeof rows[0]);
    EXPECT_EQ(reads.back().payload[0], 1u) << "DCBXState reads the operational record";
    // Index 3 is the fourth row, the peer's Enabled; adding or moving rows before it shifts this
    // index.
    EXPECT_EQ(reads[3].payload[0], 2u) << "the peer's record";

    // Bit 0 is clear here, so the bitmap is not shown although the record still has one.
    record(1).put_u32(8, 0x8);  // PFC not operational
    EXPECT_EQ(get(dcbx(kOperPfc + "PriorityBitMap")).value, "N/A");
}

TEST_F(DcbxTest, OperationalPriorityGroupMode) {
    // Bit 0 of the state gives "True" or "False", but three things override it with "N/A": bit 30
    // of the state, a configured type of KVX, and an operating-parameter mode of 2. Mode 1 leaves
    // the state's answer alone.
    struct Row {
        uint32_t pg_state;
        const char *configured;  // ChannelManagement/ConfiguredManagementType
        uint8_t opg_mode;        // 255: no operating-parameter descriptor
        const char *mode;
    } rows[] = {
        {0x1, "N/A", 255, "True"}, {0x0, "N/A", 255, "False"}, {0x40000001, "N/A", 255, "N/A"},
        {0x1, "KVX", 255, "N/A"},  {0x1, "N/A", 2, "N/A"},     {0x1, "N/A", 1, "True"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.pg_state) + row.configured + std::to_string(row.opg_mode));
        record(1).put_u32(4, row.pg_state);
        // The configured profile's port descriptors decide ConfiguredManagementType.
        for (sim::ProfileDescriptor &d : sim::adapter_model(sim.host().adapters[0]).profile.configured)
            if (d.bytes[0] == 0x55) d.bytes[5] = std::string(row.configured) == "KVX" ? 2 : 1;
        auto &opg = sim.host().adapters[0].ports.opg_descriptors;
        opg.clear();
        // Six bytes, with the length 6 in bytes 2 and 3 and the mode last.
        if (row.opg_mode != 255) opg.push_back({1, 0, 6, 0, 0, row.opg_mode});
        EXPECT_EQ(get(dcbx(kOperPg + "OperationalMode")).value, row.mode);
    }
    // A descriptor whose length would pass the reply ends the walk.
    sim.host().adapters[0].ports.opg_descriptors = {{1, 0, 0xFF, 0xFF, 0, 0}};
    // The count claims 500 descriptors and the only one has length 0xFFFF, so the walk must be
    // bounded by the reply's size. It then finds no mode, and the state word decides: "True".
    sim.host().adapters[0].ports.opg_count = 500;
    record(1).put_u32(4, 0x1);
    EXPECT_EQ(get(dcbx(kOperPg + "OperationalMode")).value, "True");
}

TEST_F(DcbxTest, AdministratorWritesChangeOnlyTheirBytes) {
    // Each row lists every byte that may differ. For PFC, 511 sets the flags at 64 + priority; 67
    // and 68 were set already, and the ninth bit has no priority to go to. For PG15, 0x81 means
    // priorities 0 and 7, at 32 and 32 + 4 * 7 = 60. For the TLV, 0x09 means priorities 0 and 3,
    // but 3 is set already, so only entry 1's first flag at 72 + 16 + 8 = 96 changes.
    struct Row {
        std::string path;
        const char *value;
        std::vector<std::pair<size_t, uint8_t>> changes;
    } rows[] = {
        {kAdminPfc + "Willing", "No", {{8, 0x03}}},
        {kAdminPfc + "Willing", "Yes", {}},
        {kAdminPfc + "Advertise", "No", {{8, 0x05}}},
        {kAdminPfc + "PriorityBitMap", "511", {{64, 1}, {65, 1}, {66, 1}, {69, 1}, {70, 1}, {71, 1}}},
        {kAdminPg + "PG15PriorityMemberShip", "0", {}},
        {kAdminPg + "PG15PriorityMemberShip", "0x81", {{32, 15}, {60, 15}}},
        {kAdminPg + "Enabled", "No", {{4, 0x06}}},
        {"DCBXPortVars/DCBXState", "Disabled", {{0, 0}}},
        {kAdminTlv + "/ApplicationTLV1/PriorityBitMap", "0x09", {{72 + 16 + 8, 1}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path + " = " + row.value);
        // A copy, needed for the comparison and for putting the record back at the end of the row.
        const sim::DcbxRecord before = record(0);
        sim.clear_journal();
        EXPECT_EQ(set(dcbx(row.path), row.value), 0u) << last_status().text;
        // A write is sent even when the value is unchanged, as in the row that sets Willing to
        // "Yes".
        ASSERT_EQ(sent(kDcbx, kWrite), 1u);
        EXPECT_EQ(last_payload(kDcbx, kWrite).size(), 312u);
        EXPECT_EQ(written_changes(before), row.changes);
        EXPECT_EQ(last_payload(kDcbx, kWrite)[1], before.bytes[2]) << "the count as read";
        EXPECT_EQ(stored(dcbx(row.path)), row.value);
        record(0) = before;
    }
    // Trailing characters and negative numbers are refused as invalid before anything is written.
    for (const char *bad : {"5x", "-1"}) {
        sim.clear_journal();
        EXPECT_EQ(set(dcbx(kAdminPfc + "PriorityBitMap"), bad), 1u) << bad;
        EXPECT_EQ(last_status().code, 6u);
        EXPECT_EQ(sent(kDcbx, kWrite), 0u);
    }
    sim.fail_commands(kDcbx, kWrite, 1, 2, 2);
    EXPECT_NE(set(dcbx(kAdminPfc + "Willing"), "No"), 0u);
    EXPECT_EQ(last_status().code, 102u);
    // The tree takes the new value only after the firmware has accepted it.
    EXPECT_EQ(stored(dcbx(kAdminPfc + "Willing")), "Yes");
}

TEST_F(DcbxTest, StateCapabilitiesAndVondrelCounters) {
    // Bit 6 of every function's function_caps.
    for (const sim::Function &f : sim.host().adapters[0].functions)
        sim::adapter_model(sim.host().adapters[0]).functions.sriov_not_applicable.push_back(f.function);
    // With bit 6 set for every function the state is "N/A", decided without reading a DCBX record.
    EXPECT_EQ(get(dcbx("DCBXPortVars/DCBXState")).value, "N/A");
    EXPECT_EQ(sent(kDcbx, kRead), 0u);
    EXPECT_EQ(get(dcbx(kAdminPg + "PG15PriorityMemberShip")).value, "N/A") << "off Ferrox";
    EXPECT_EQ(sent(kDcbx, kRead), 0u);

    restart("vondrel", [](sim::Host &h) {
        auto &mib = h.adapters[0].ports.port[0].dcbx_mib;
        // The offsets are bytes of the counter reply, so these values must come back under the
        // matching tags.
        mib[2] = 255;
        mib[20] = 7;                                                     // application feature sequence
        // Little-endian, the four bytes make 0x80000000. The tag shows the counter as a signed
        // 32-bit number, hence -2147483648.
        mib[32] = 0x00, mib[33] = 0x00, mib[34] = 0x00, mib[35] = 0x80;  // transmitted, above 2^31
        mib[36] = 9;
    });
    EXPECT_EQ(get(dcbx("DCBXPortVars/DCBXState")).value, "Enabled");
    EXPECT_EQ(sent(1, 0x3A), 0u) << "Vondrel never asks the firmware configuration";
    EXPECT_EQ(get(dcbx("DCBXPortVars/OperatingVersion")).value, "255");
    EXPECT_EQ(stored(dcbx("DCBXPortVars/AppFeatureSequenceNumber")), "7");
    EXPECT_EQ(get(dcbx("DCBXStatistics/TxPacketCount")).value, "-2147483648");
    EXPECT_EQ(stored(dcbx("DCBXStatistics/RxPacketCount")), "9");
    EXPECT_EQ(sim.commands(kDcbx, 0x03).back().payload.size(), 60u);
}

TEST_F(DcbxTest, ModeWrites) {
    struct Row {
        const char *value;
        uint8_t sent_mode;
    } rows[] = {{"CIN", 1}, {"Auto-CEE", 2}, {"auto-ieee", 3}, {"CEE", 0}};
    port(0).dcbx_mode = 0;
    EXPECT_EQ(get(dcbx("DCBXPortVars/DCBXMode")).value, "CEE");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value);
        // Writing the mode already in force sends nothing, as the end of this test shows, so the
        // CEE row must start from another mode.
        if (row.sent_mode == 0) port(0).dcbx_mode = 1;
        sim.clear_journal();
        EXPECT_EQ(set(dcbx("DCBXPortVars/DCBXMode"), row.value), 0u);
        // A changed mode succeeds but leaves status 152; setting the same mode again leaves 0.
        EXPECT_EQ(last_status().code, 152u);
        EXPECT_EQ(last_payload(kDcbx, 0x05), (std::vector<uint8_t>{0, row.sent_mode, 0, 0}));
        EXPECT_EQ(port(0).dcbx_mode, row.sent_mode);
    }
    sim.clear_journal();
    // Mode 0 is in force after the last row, and "cee" matches it regardless of case, so no
    // command is sent.
    EXPECT_EQ(set(dcbx("DCBXPortVars/DCBXMode"), "cee"), 0u);
    EXPECT_EQ(last_status().code, 0u);
    EXPECT_EQ(sent(kDcbx, 0x05), 0u);
}

TEST_F(DcbxTest, SparseEntriesKeepTheirIndex) {
    restart("qm3", [](sim::Host &h) {
        sim::DcbxRecord &admin = h.adapters[0].ports.port[0].dcbx[0];
        // Slot 1 is emptied and slot 2 filled. The tree numbers its nodes without gaps, so
        // ApplicationTLV1 now stands for slot 2, and reads and deletes must map the one to the
        // other.
        admin.set_tlv(1, {});
        admin.set_tlv(2, {0x0CBD, 1, true, 0x1b21, 0x40});
    });
    const std::string second = kAdminTlv + "/ApplicationTLV1";
    EXPECT_EQ(get(dcbx(kAdminTlv + "/ApplicationTLV0/ProtocolID")).value, "0xcbc");
    EXPECT_EQ(get(dcbx(second + "/ProtocolID")).value, "0xcbd");
    EXPECT_EQ(stored(dcbx(second + "/PriorityBitMap")), "0x40");
    EXPECT_EQ(act(dcbx(kAdminTlv), "DeleteApplicationTLV", {"1"}).result, 0u);
    // Deleting by node number 1 has to free slot 2; freeing slot 1 would leave the entry in place.
    EXPECT_FALSE(record(0).tlv(2).valid);
    EXPECT_TRUE(record(0).tlv(0).valid);
    EXPECT_EQ(find_node(dcbx(second)), nullptr);
    // "03" is refused, with a status of its own.
    EXPECT_EQ(act(dcbx(kAdminTlv), "DeleteApplicationTLV", {"03"}).status.code, 20u);
}

TEST_F(DcbxTest, RefreshRebuildsTheTlvGroups) {
    // One entry is added to the peer's record, one removed from the operational record and one
    // added to the administrator's. The slots are 3 and 4, but the nodes follow on from the
    // existing ones as 1 and 2.
    record(2).set_tlv(3, {0x0801, 0, true, 0, 0x01});
    record(1).set_tlv(1, {});
    record(0).set_tlv(4, {0x88F7, 0, true, 0, 0x80});
    EXPECT_EQ(refresh(dcbx(kPeerTlv)), 0u);
    EXPECT_EQ(refresh(dcbx(kOperTlv)), 0u);
    EXPECT_EQ(refresh(dcbx(kAdminTlv)), 0u);
    EXPECT_NE(find_node(dcbx(kPeerTlv + "/ApplicationTLV1")), nullptr);
    EXPECT_EQ(get(dcbx(kPeerTlv + "/ApplicationTLV1/ProtocolID")).value, "0x801");
    EXPECT_EQ(find_node(dcbx(kOperTlv + "/ApplicationTLV1")), nullptr);
    EXPECT_EQ(get(dcbx(kAdminTlv + "/ApplicationTLV2/ProtocolID")).value, "0x88f7");

    // With vm_flag set the refresh still returns 0 but leaves the groups alone, so both nodes
    // survive although their entries are gone from the records.
    vm_flag = 1;
    record(2).set_tlv(3, {});
    record(1).set_tlv(0, {});
    EXPECT_EQ(refresh(dcbx(kPeerTlv)), 0u);
    EXPECT_EQ(refresh(dcbx(kOperTlv)), 0u);
    EXPECT_NE(find_node(dcbx(kPeerTlv + "/ApplicationTLV1")), nullptr);
    EXPECT_NE(find_node(dcbx(kOperTlv + "/ApplicationTLV0")), nullptr);

    // Cleared so that the next refresh does read the record, and the injected failure can show as
    // status 101.
    vm_flag = 0;
    sim.fail_commands(kDcbx, kRead, 1, 2, 2);
    refresh(dcbx(kOperTlv));
    EXPECT_EQ(last_status().code, 101u);
}

}  // namespace
}  // namespace toka::test

// The Vondrel controller's firmware update through the tag API: object files checked and written to
// "/prg" in pieces, and the object read that failure-analysis data come through.
#include <gtest/gtest.h>

#include <algorithm>

#include "backend/toolkit.h"
#include "maintenance/maintenance_fixture.h"
#include "maintenance/object_file.h"

namespace toka::test {
namespace {

constexpr uint8_t kCommon = 1, kWriteObject = 0xAC;
constexpr char kObjectFile[] = "/images/vondrel.obj";

class VondrelDownload : public MaintenanceTest {
  protected:
    VondrelDownload() : MaintenanceTest("vondrel") {}

    // Runs one update from a fresh file. The journal and the simulator's write list are emptied
    // first, so what a test finds in them belongs to this run even when it upgrades several times.
    ActionRun upgrade(const Bytes &file) {
        write_file(kObjectFile, file);
        sim.clear_journal();
        model().writes.clear();
        return run("Quilmar0", "UpgradeFlashROM", {kObjectFile});
    }
    // Turns the recorded writes into offset, length and end-of-file flag (1 or 0), so that a whole
    // sequence can be compared with one literal.
    std::vector<std::vector<uint32_t>> writes() {
        std::vector<std::vector<uint32_t>> out;
        for (const auto &w : sim.host().adapters[0].maintenance.writes)
            out.push_back({w.offset, w.length, w.eof ? 1u : 0u});
        return out;
    }
};

TEST_F(VondrelDownload, TheFileGoesToPrgInPiecesWithEofOnTheLastOnly) {
    const Bytes file = object_file(70000);
    const ActionRun r = upgrade(file);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status.code, 0u) << "no reboot needed, nothing to tell";
    EXPECT_EQ(model().objects["/prg"], file);
    // A piece holds at most 32768 bytes, so 70000 splits into 32768 + 32768 + 4464. Only the third
    // reaches the end of the file and carries the flag.
    EXPECT_EQ(writes(),
              (std::vector<std::vector<uint32_t>>{{0, 32768, 0}, {32768, 32768, 0}, {65536, 4464, 1}}));
    const auto sent = sim.commands(kCommon, kWriteObject);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].header.version, 1);
    // The object name starts at payload byte 8 and is read here up to its terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(sent[0].payload.data() + 8)), "/prg");
}

TEST_F(VondrelDownload, PieceBoundaries) {
    struct Row {
        uint32_t size;
        std::vector<std::vector<uint32_t>> writes;
    } rows[] = {{32768, {{0, 32768, 1}}}, {32769, {{0, 32768, 0}, {32768, 1, 1}}}, {184, {{0, 184, 1}}}};
    for (const Row &row : rows) {
        const Bytes file = object_file(row.size);
        EXPECT_EQ(upgrade(file).result, 0u) << row.size;
        EXPECT_EQ(writes(), row.writes) << row.size;
        EXPECT_EQ(model().objects["/prg"], file) << row.size;
    }
}

TEST_F(VondrelDownload, APieceTakenInPartResumesWhereTheFirmwareStoppedAlsoAtTheEnd) {
    // The simulator takes at most 10000 bytes of each write. The next one starts where it stopped
    // and asks for all that is left of the piece: 32768 - 10000 = 22768 at offset 10000. The
    // recorded lengths are those asked for, and each request reaches the end of the file, so all
    // four carry the flag.
    model().write_limit = 10000;
    const Bytes file = object_file(32768);
    EXPECT_EQ(upgrade(file).result, 0u);
    EXPECT_EQ(writes(), (std::vector<std::vector<uint32_t>>{
                            {0, 32768, 1}, {10000, 22768, 1}, {20000, 12768, 1}, {30000, 2768, 1}}));
    EXPECT_EQ(model().objects["/prg"], file);
}

TEST_F(VondrelDownload, ChangeStatusAsksForAReboot) {
    // A nonzero change status does not make the update fail: the result stays 0, and only status
    // 55 and its text tell the user to reboot.
    model().change_status = 1;
    const ActionRun r = upgrade(object_file(1000));
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status.code, 55u);
    EXPECT_EQ(r.status.text,
              "Quilmar firmware has been updated. Please reboot your system for the changes to take effect.");
}

TEST_F(VondrelDownload, WriteFailuresAreReportedAsAFailedUpgrade) {
    sim.fail_commands(kCommon, kWriteObject, 1, 9);
    EXPECT_EQ(upgrade(object_file(1000)).status.code, 166u);
}

TEST_F(VondrelDownload, HeadersThatFailTheChecksSendNothing) {
    // Each file breaks one thing only, so each check has to catch its own case: the first magic
    // word at byte 4, the size word at byte 0 (3999 for a file of 4000), the type at byte 11, or a
    // length one below the smallest of 184.
    Bytes bad_magic = object_file(4000);
    put16(bad_magic, 4, 2);
    Bytes bad_size = object_file(4000);
    put32(bad_size, 0, 3999);
    Bytes bad_type = object_file(4000);
    bad_type[11] = 0xF6;
    struct Row {
        const char *name;
        Bytes file;
    } rows[] = {
        {"183 bytes", object_file(183)}, {"bad magic", bad_magic}, {"size", bad_size}, {"type", bad_type}};
    for (const Row &row : rows) {
        const ActionRun r = upgrade(row.file);
        EXPECT_NE(r.result, 0u) << row.name;
        EXPECT_EQ(r.status.code, 263u) << row.name;
        EXPECT_TRUE(sim.commands(kCommon, kWriteObject).empty()) << row.name;
    }

    // The same header written in the other byte order: the second magic word, reversed.
    Bytes swapped = object_file(4000);
    // With the first magic word set to 0, the file can be accepted only through the second one.
    // The comparison with /prg then shows that the header is sent in the order it was found.
    put16(swapped, 4, 0);
    put16(swapped, 6, 0xFEAA);
    swap32_buffer(swapped.data(), 12);
    const ActionRun r = upgrade(swapped);
    EXPECT_EQ(r.result, 0u) << r.status.text;
    EXPECT_EQ(model().objects["/prg"], swapped) << "the contents go as they are";
}

// The object read, as the failure-analysis retrieval runs it.
class VondrelObjectRead : public MaintenanceTest {
  protected:
    VondrelObjectRead() : MaintenanceTest("vondrel") {}

    uint32_t read_into(const char *path) {
        toka_node *adapter = node_at("Quilmar0");
        backend::Address a;
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns one. The journal is cleared after the address lookup, so only the commands
        // of the object read are counted.
        EXPECT_TRUE(backend::adapter_address(adapter, adapter, &a));
        sim.clear_journal();
        return vondrel_get_read_object(adapter, a.qm_port_number, path, 0, 0, 2, 1);
    }
};

TEST_F(VondrelObjectRead, AppendsTheObjectAfterWhatTheFileHeldAndKeepsItOnFailure) {
    const Bytes object = pattern(7, 70000);
    model().objects["/dbg/dump.bin"] = object;
    const Bytes before = {'o', 'l', 'd'};
    write_file("/out/fat.bin", before);
    ASSERT_EQ(read_into("/out/fat.bin"), 0u);
    Bytes expected = before;
    expected.insert(expected.end(), object.begin(), object.end());
    EXPECT_EQ(read_file("/out/fat.bin"), expected);
    const auto reads = sim.commands(kCommon, 0xAB);
    // The first read asks for the length, which is why the last piece is at index 3. Its request
    // holds the length in the first word and the offset in the second.
    ASSERT_EQ(reads.size(), 4u) << "the length, then 32,768 + 32,768 + 4,464";
    EXPECT_EQ(le32(reads[3].payload, 0), 4464u);
    EXPECT_EQ(le32(reads[3].payload, 4), 65536u);

    // The successful read made the file longer, so it is written afresh before the failure cases
    // compare it.
    write_file("/out/fat.bin", before);
    model().read_overrun = 1;
    EXPECT_NE(read_into("/out/fat.bin"), 0u);
    EXPECT_EQ(last_status().code, 65u) << "a reply longer than asked";
    EXPECT_EQ(read_file("/out/fat.bin"), before);
    EXPECT_EQ(directory("/out"), std::vector<std::string>{"fat.bin"}) << "no temporary left";

    // The overrun is switched off so that the next failure comes from the empty object alone,
    // which has its own status, 271.
    model().read_overrun = 0;
    model().objects["/dbg/dump.bin"].clear();
    EXPECT_NE(read_into("/out/fat.bin"), 0u);
    EXPECT_EQ(last_status().code, 271u);
    EXPECT_EQ(read_file("/out/fat.bin"), before);
}

}  // namespace
}  // namespace toka::test

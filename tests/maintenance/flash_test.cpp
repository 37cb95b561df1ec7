// UpgradeFlashROM through the tag API against simulated QM2, QM3 and Ferrox adapters, with image files
// in the host root: what reaches the flash, in which pieces and under which operation types, and the
// files refused before any flash command (a missing file and a virtual function on every generation).
#include <gtest/gtest.h>

#include <cstring>

#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "maintenance/maintenance_fixture.h"
#include "support/tree_helpers.h"

namespace toka::test {
namespace {

// kCommon is the subsystem and the other three are opcodes within it. kWriteObject is checked
// separately because flash_commands() does not count it.
constexpr uint8_t kCommon = 1, kFlash = 0x07, kReport = 0x06, kWriteObject = 0xAC;
constexpr char kImage[] = "/images/firmware.wbk";

// The first four little-endian words of a flash command's payload. Operation 2 saves a piece and
// operation 1 commits the component.
struct Piece {
    uint32_t operation, optype, length, offset;
};

// Runs the upgrade on an image and reads back from the simulator's journal what was sent. The
// journal covers the latest run only, while the adapter's flash contents carry over between runs,
// which the tests of skipped components depend on.
class Flash : public MaintenanceTest {
  protected:
    explicit Flash(std::string scenario) : MaintenanceTest(std::move(scenario)) {}

    ActionRun upgrade(const Bytes &file) {
        write_file(kImage, file);
        return upgrade_path(kImage);
    }
    ActionRun upgrade_path(const std::string &path) {
        // Without this, pieces() and the command counts would mix in commands from earlier runs in
        // the same test.
        sim.clear_journal();
        return run("Quilmar0", "UpgradeFlashROM", {path});
    }
    std::vector<Piece> pieces() const {
        std::vector<Piece> out;
        for (const auto &c : sim.commands(kCommon, kFlash))
            out.push_back({le32(c.payload, 0), le32(c.payload, 4), le32(c.payload, 8), le32(c.payload, 12)});
        return out;
    }
    // Counts commits only, so a component split into several pieces appears once. A commit that
    // the adapter refuses is listed too, because the journal records what was sent and not what
    // was stored.
    std::vector<uint32_t> optypes_flashed() const {
        std::vector<uint32_t> types;
        for (const Piece &p : pieces())
            if (p.operation == 1) types.push_back(p.optype);
        return types;
    }
    // Includes the CRC queries as well as the writes, so zero means the update stopped before it
    // even compared anything.
    size_t flash_commands() const {
        return sim.commands(kCommon, kFlash).size() + sim.commands(kCommon, kReport).size();
    }
    // The range must lie inside the file, as nothing is clamped here.
    static Bytes slice(const Bytes &file, uint64_t offset, size_t length) {
        return Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset),
                     file.begin() + static_cast<std::ptrdiff_t>(offset + length));
    }
};

// ---- every generation ------------------------------------------------------------------------------

using EveryGeneration = OnScenario<Flash>;

TEST_P(EveryGeneration, AMissingFileAndAVirtualFunctionAreRefusedBeforeAnyFlashCommand) {
    const ActionRun missing = upgrade_path("/images/none.wbk");
    EXPECT_NE(missing.result, 0u);
    EXPECT_EQ(missing.status.code, 39u);
    EXPECT_EQ(missing.status.text,
              "Cannot open the specified WBK file. Please make sure the WBK file is present in the specified "
              "path.");
    EXPECT_EQ(flash_commands(), 0u);
    EXPECT_TRUE(sim.commands(kCommon, kWriteObject).empty());

    // The zero-filled file exists but has no signature. Getting 235 instead of a bad-image status
    // shows that the virtual function is reported ahead of the file's contents.
    vm_flag = 1;
    const ActionRun vf = upgrade(Bytes(4096, 0));
    EXPECT_EQ(vf.status.code, 235u);
    EXPECT_EQ(flash_commands(), 0u);
    EXPECT_TRUE(sim.commands(kCommon, kWriteObject).empty());
}

INSTANTIATE_TEST_SUITE_P(Generations, EveryGeneration, ::testing::Values("qm2", "qm3", "ferrox", "vondrel"),
                         scenario_test_name);

// ---- QM2 -------------------------------------------------------------------------------------------

using Qm2Flash = OnScenario<Flash>;

TEST_P(Qm2Flash, EightSlotsLandInTheirComponentsAndABootCodeTheAdapterHasIsNotSentAgain) {
    const Bytes file = qm2_image();
    const ActionRun first = upgrade(file);
    EXPECT_EQ(first.result, 0u);
    EXPECT_EQ(first.status.code, 55u);
    // The order is part of the expectation: the four large components go first, then boot code
    // (optype 1) and the remaining small ones.
    EXPECT_EQ(optypes_flashed(), (std::vector<uint32_t>{0, 9, 10, 11, 1, 2, 8, 3}));
    struct Slot {
        uint32_t optype, offset, size;
    };
    // Offsets count from kQm2Base. The last slot ends at 0x780000 + 0x40000 = 0x7C0000, exactly
    // where the generated image ends.
    for (const Slot s : {Slot{0, 0x100000, 0x140000}, Slot{9, 0x240000, 0x140000},
                         Slot{10, 0x380000, 0x140000}, Slot{11, 0x4C0000, 0x140000}, Slot{1, 0, 0x40000},
                         Slot{2, 0x700000, 0x40000}, Slot{8, 0x80000, 0x40000}, Slot{3, 0x780000, 0x40000}})
        EXPECT_EQ(adapter().flash[s.optype], slice(file, kQm2Base + s.offset, s.size))
            << "optype " << s.optype;

    // The flash still holds the first run's contents. Only optype 1 is compared, so the other
    // seven components are sent again although they are identical.
    const ActionRun second = upgrade(file);
    EXPECT_EQ(second.status.code, 55u);
    EXPECT_EQ(optypes_flashed(), (std::vector<uint32_t>{0, 9, 10, 11, 2, 8, 3}))
        << "the adapter reports the file's boot-code CRC word";
    // The one query asks for the last word of the boot-code slot: 0x40000 - 4 = 0x3FFFC.
    const auto reports = sim.commands(kCommon, kReport);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(le32(reports[0].payload, 4), 1u);
    EXPECT_EQ(le32(reports[0].payload, 12), 0x3FFFCu);
}

TEST_P(Qm2Flash, ABareFileNameIsAlsoLookedForInTheMakersDirectory) {
    write_file("/opt/Tarvek/Trivanta/qm2.wbk", qm2_image());
    EXPECT_EQ(upgrade_path("qm2.wbk").status.code, 55u);
    EXPECT_EQ(upgrade_path("images/qm2.wbk").status.code, 39u) << "only a bare name";
    // With the 21-character directory in front, the joined path would be 271 characters long. It
    // ends in the same status as a file that is not there.
    EXPECT_EQ(upgrade_path(std::string(250, 'n')).status.code, 39u) << "a joined path that does not fit";
}

TEST_P(Qm2Flash, MalformedFilesAreRefusedBeforeAnyFlashCommand) {
    const Bytes good = qm2_image();
    // 80 bytes still include the signature and the build byte at 72, so the file counts as a QM2
    // image and fails as malformed (166), not as the wrong kind (162).
    Bytes short_header(good.begin(), good.begin() + 80);
    Bytes no_directory = good;
    // Wipes the 32-byte cookie that marks the directory; the slots themselves stay in place.
    std::memset(no_directory.data() + kQm2Base + 0x7C0000 - 0x1000, 0, 32);
    Bytes cut = good;
    cut.resize(kQm2Base + 0x780000 + 100);  // the last slot reaches past the end
    Bytes foreign = good;
    // Byte 72 is the build character, so this changes the generation and leaves the rest of the
    // image intact.
    foreign[72] = '3';
    struct Row {
        const char *name;
        Bytes file;
        uint32_t status;
    } rows[] = {{"truncated header", short_header, 166},
                {"no directory", no_directory, 166},
                {"slot past the end", cut, 166},
                {"QM3 build", foreign, 162}};
    for (const Row &row : rows) {
        const ActionRun r = upgrade(row.file);
        EXPECT_NE(r.result, 0u) << row.name;
        EXPECT_EQ(r.status.code, row.status) << row.name;
        EXPECT_EQ(flash_commands(), 0u) << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Qm2, Qm2Flash, ::testing::Values("qm2"), scenario_test_name);

// ---- QM3 -------------------------------------------------------------------------------------------

using Qm3Flash = OnScenario<Flash>;

// Boot code (0xE0: optype 1 from 0x40000) and the PHY firmware (0xC0: optype 99 from 0x140000).
WbkSpec qm3_spec(bool phy) {
    WbkSpec s;
    s.build = '3';
    s.asic_support = 0x10;
    s.directory_at = 0x1000;
    s.entries = {{0xE0, 0x40000, 0x100000}};
    if (phy) s.entries.push_back({0xC0, 0x140000, 0x40000});
    // This is a minimum. With the PHY entry, wbk_image grows the file to base + 0x180000 so that
    // the slot fits; without it the file is exactly 0x180000 bytes.
    s.size = 0x180000;
    return s;
}

TEST_P(Qm3Flash, RowsGoFromTheirTableOffsetsAndThePhyOnlyToTheOnePhyThatTakesIt) {
    WbkSpec s = qm3_spec(true);
    const Bytes file = wbk_image(s);
    const uint64_t base = image_base(s);

    ActionRun r = upgrade(file);
    EXPECT_EQ(r.status.code, 55u) << r.status.text;
    EXPECT_EQ(optypes_flashed(), std::vector<uint32_t>{1}) << "the PHY does not take firmware";
    EXPECT_EQ(adapter().flash[1], slice(file, base + 0x40000, 0x100000));

    // The PHY of the first function's port, as phy_details reports it (the port model's).
    adapter().ports.port[0].phy_type = 13;
    // Both values are needed to describe the PHY that takes the firmware. With them set, the same
    // file also yields optype 99.
    adapter().ports.port[0].interface_type = 6;
    r = upgrade(file);
    EXPECT_EQ(r.status.code, 55u);
    EXPECT_EQ(optypes_flashed(), (std::vector<uint32_t>{1, 99}));
    EXPECT_EQ(adapter().flash[99], slice(file, base + 0x140000, 0x40000));

    // Statuses 2 and 3 on the PHY firmware do not fail the update, whereas status 9 below does.
    for (uint8_t busy : {2, 3}) {
        model().flash_faults[99] = {busy, 0, false};
        r = upgrade(file);
        EXPECT_EQ(r.result, 0u) << "status " << int(busy) << " on the PHY firmware";
        EXPECT_EQ(r.status.code, 55u);
    }
    model().flash_faults[99] = {9, 0, false};
    r = upgrade(file);
    EXPECT_EQ(r.status.code, 166u);

    model().flash_faults.clear();
    r = upgrade(wbk_image(qm3_spec(false)));
    EXPECT_EQ(optypes_flashed(), std::vector<uint32_t>{1}) << "no 0xC0 entry, no optype 99";
}

// Status 162 marks a file meant for something else, by signature, build or revision. Status 166
// marks a file of the right kind whose structure does not hold together.
TEST_P(Qm3Flash, RefusalsSendNothingToTheFlash) {
    const WbkSpec good = qm3_spec(false);
    const Bytes valid = wbk_image(good);
    const uint64_t base = image_base(good);

    Bytes no_signature = valid;
    // Only the case of the first letter changes, so the signature comparison has to be
    // case-sensitive.
    no_signature[0] = 'p';
    Bytes qm2 = qm2_image();
    qm2.resize(4096);
    WbkSpec ferrox = good;
    ferrox.build = '4';
    // 100 bytes reach past the support byte at 96, so generation and flash type are both accepted
    // and only the incomplete 128-byte header is left to refuse.
    Bytes truncated(valid.begin(), valid.begin() + 100);
    Bytes huge_count = valid;
    // Offset 68 holds the image count. 0x10000000 * 48 is 0x300000000, which would wrap to 0 in 32
    // bits and make the image table look empty.
    put32(huge_count, 68, 0x10000000);
    // Leaves 2000 of the directory's 2240 bytes.
    Bytes directory_cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(base + 0x1000 + 2000));
    WbkSpec past = good;
    past.entries.push_back({0xA0, 0, 0});  // optype 0 from 0x200000, 2 MiB: past the file's end
    Bytes slot_past = wbk_image(past);
    WbkSpec revision = good;
    revision.asic_support = 0x20;  // flash WBK type 3, which a revision 0x10 adapter refuses

    struct Row {
        const char *name;
        Bytes file;
        uint32_t status;
    } rows[] = {
        {"no signature", no_signature, 162},
        {"QM2 file", qm2, 162},
        {"Ferrox file", wbk_image(ferrox), 162},
        {"refused revision", wbk_image(revision), 162},
        {"truncated header", truncated, 166},
        {"huge image_count", huge_count, 166},
        {"directory past the end", directory_cut, 166},
        {"slot past the end", slot_past, 166},
    };
    // Fixes the revision so that the support byte 0x20 is what gets its row refused.
    model().asic_revision = 0x10;
    for (const Row &row : rows) {
        const ActionRun r = upgrade(row.file);
        EXPECT_NE(r.result, 0u) << row.name;
        EXPECT_EQ(r.status.code, row.status) << row.name << ": " << r.status.text;
        EXPECT_EQ(flash_commands(), 0u) << row.name;
    }
}

// Acceptance is not symmetric: revision 0x10 takes support 0x11, but revision 0x11 refuses 0x10.
// Support 0x20 is taken by revision 0x02 and refused by both of the others.
TEST_P(Qm3Flash, RevisionDecidesWhichFlashTypesAreTaken) {
    struct Row {
        uint8_t revision, support;
        bool accepted;
    } rows[] = {{0x10, 0x10, true},  {0x10, 0x11, true},  {0x10, 0x20, false}, {0x11, 0x11, true},
                {0x11, 0x10, false}, {0x11, 0x20, false}, {0x02, 0x20, true}};
    for (const Row &row : rows) {
        model().asic_revision = row.revision;
        WbkSpec s = qm3_spec(false);
        s.asic_support = row.support;
        const ActionRun r = upgrade(wbk_image(s));
        EXPECT_EQ(r.status.code, row.accepted ? 55u : 162u)
            << "revision " << int(row.revision) << " support " << int(row.support);
    }
}

TEST_P(Qm3Flash, ACommandThatFailsWithoutAnExplanationStillFailsTheUpdateWithAStatus) {
    const Bytes file = wbk_image(qm3_spec(false));
    // A clean run comes first to learn how many commands an update sends; the loop then fails them
    // one position at a time.
    ASSERT_EQ(upgrade(file).status.code, 55u);
    const size_t commands = sim.commands().size();
    ASSERT_GT(commands, 0u);
    for (size_t n = 1; n <= commands; ++n) {
        // Firmware status 67: a failure the status mapping gives no message of its own.
        sim.before_command(static_cast<int>(n),
                           [](sim::Simulator &s) { s.fail_commands(sim::kAny, sim::kAny, 1, 67); });
        const ActionRun r = upgrade(file);
        // Some commands may fail without failing the update. The rule checked is that a non-zero
        // result comes with a status that is neither 0 nor 55, the success code.
        if (r.result == 0) continue;
        EXPECT_NE(r.status.code, 0u) << "command " << n << " failing";
        EXPECT_NE(r.status.code, 55u) << "command " << n << " failing";
    }
}

INSTANTIATE_TEST_SUITE_P(Qm3, Qm3Flash, ::testing::Values("qm3"), scenario_test_name);

// ---- Ferrox ----------------------------------------------------------------------------------------

using FerroxFlash = OnScenario<Flash>;

WbkSpec ferrox_spec() {
    WbkSpec s;
    s.build = '4';
    s.asic_support = 0x20;
    // The directory takes the first 2240 bytes after the base, and the first component starts at
    // 4096, so the two do not overlap.
    s.directory_at = 0;
    s.entries = {
        {0xA0, 0x1000, 40000, 0},    // own optype: offset method as optype 7
        {0xB0, 0x20000, 0x2000, 9},  // own optype
        {0xD1, 0x30000, 0x1000},     // mapped: 19
        {0x31, 0x40000, 0x1000},     // not mapped: skipped
        {0xD2, 0x50000, 0x800},      // mapped: 23
    };
    return s;
}

TEST_P(FerroxFlash, OwnTypesGoByOffsetAndMappedTypesByTheirTable) {
    const WbkSpec s = ferrox_spec();
    const Bytes file = wbk_image(s);
    const uint64_t base = image_base(s);
    const ActionRun r = upgrade(file);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status.code, 55u) << r.status.text;

    const std::vector<Piece> p = pieces();
    // Four entries give five pieces, as the first one is split in two and 0x31 sends nothing.
    ASSERT_EQ(p.size(), 5u);
    // 40,000 bytes: a 32,768-byte save piece, then 7,232 bytes that commit, offsets advancing.
    EXPECT_EQ((std::vector<uint32_t>{p[0].operation, p[0].optype, p[0].length, p[0].offset}),
              (std::vector<uint32_t>{2, 7, 32768, 0x1000}));
    EXPECT_EQ((std::vector<uint32_t>{p[1].operation, p[1].optype, p[1].length, p[1].offset}),
              (std::vector<uint32_t>{1, 7, 7232, 0x1000 + 32768}));
    EXPECT_EQ((std::vector<uint32_t>{p[2].operation, p[2].optype, p[2].offset}),
              (std::vector<uint32_t>{1, 7, 0x20000}));
    EXPECT_EQ((std::vector<uint32_t>{p[3].optype, p[3].offset}), (std::vector<uint32_t>{19, 0}));
    EXPECT_EQ((std::vector<uint32_t>{p[4].optype, p[4].offset}), (std::vector<uint32_t>{23, 0}));

    // Both own-type components travel under optype 7, so the simulator's regions are keyed by
    // start offset as well. The two pieces of the first component are joined under 0x1000.
    EXPECT_EQ((model().flash_regions[{7, 0x1000}]), slice(file, base + 0x1000, 40000));
    EXPECT_EQ((model().flash_regions[{7, 0x20000}]), slice(file, base + 0x20000, 0x2000));
    EXPECT_EQ(adapter().flash[19], slice(file, base + 0x30000, 0x1000));

    const auto reports = sim.commands(kCommon, kReport);
    ASSERT_EQ(reports.size(), 2u) << "only components with their own type are compared";
    // The CRC word is the last word of the component, addressed from the same origin as its data:
    // 4096 + 40000 - 4 = 44092.
    EXPECT_EQ(le32(reports[0].payload, 12), 0x1000u + 40000 - 4);

    // Run again: the adapter now holds both own-type components with the file's CRC words.
    upgrade(file);
    EXPECT_EQ(optypes_flashed(), (std::vector<uint32_t>{19, 23}));
}

TEST_P(FerroxFlash, TheTenZeroFirmwareLineTakesOwnTypesPlainly) {
    // Changing this property alone switches the method: components go out under their own optypes
    // 0 and 9, not under 7.
    ASSERT_EQ(set_prop_val(node_at("Quilmar0"), "ActiveFirmwareVersion", "4.9.110.0"), 0u);
    const WbkSpec s = ferrox_spec();
    const ActionRun r = upgrade(wbk_image(s));
    EXPECT_EQ(r.status.code, 55u);
    const std::vector<Piece> p = pieces();
    ASSERT_GE(p.size(), 3u);
    // Both pieces of the 40,000-byte component carry offset 0, where the offset method sends
    // 0x1000 and 0x1000 + 32768.
    EXPECT_EQ((std::vector<uint32_t>{p[0].optype, p[0].offset, p[1].optype, p[1].offset}),
              (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(p[2].optype, 9u);
    const auto reports = sim.commands(kCommon, kReport);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(le32(reports[0].payload, 4), 0u);
    // The CRC offset now counts from the start of the component, giving 39996 and not 44092.
    EXPECT_EQ(le32(reports[0].payload, 12), 40000u - 4);
}

TEST_P(FerroxFlash, FailuresAndTheirStatuses) {
    const WbkSpec s = ferrox_spec();
    const Bytes file = wbk_image(s);

    // A mapped component's failure lets the walk go on, and the update fails once it is done.
    model().flash_faults[19] = {9, 0, false};
    ActionRun r = upgrade(file);
    EXPECT_NE(r.result, 0u);
    EXPECT_EQ(r.status.code, 166u);
    EXPECT_EQ(optypes_flashed(), (std::vector<uint32_t>{7, 7, 19, 23})) << "23 follows the refused 19";
    EXPECT_EQ(adapter().flash.count(19), 0u);
    model().flash_faults.clear();

    struct Row {
        const char *name;
        sim::FlashFault fault;
        uint32_t optype;
        uint32_t status;
    } rows[] = {
        {"status 3 on an own type", {3, 0, false}, 7, 318},   {"invalid signature", {23, 86, false}, 7, 336},
        {"missing signature", {23, 87, false}, 7, 337},       {"other status", {9, 0, false}, 7, 166},
        {"warning 1/77 on optype 23", {1, 77, true}, 23, 55},
    };
    for (const Row &row : rows) {
        // Own-type components stored by an earlier run would match the file's CRC words and be
        // skipped, and a fault on optype 7 would then not be reached.
        model().flash_regions.clear();
        model().flash_faults.clear();
        model().flash_faults[row.optype] = row.fault;
        r = upgrade(file);
        EXPECT_EQ(r.status.code, row.status) << row.name << ": " << r.status.text;
    }
    model().flash_faults.clear();

    // A failing CRC query ends the update before the first piece is sent. It is not taken to mean
    // that the component differs.
    for (uint8_t status : {2, 3}) {
        model().flash_regions.clear();
        model().report_status[7] = status;
        r = upgrade(file);
        EXPECT_EQ(r.status.code, 318u) << "report status " << int(status);
        EXPECT_TRUE(pieces().empty());
    }
    model().report_status.clear();

    WbkSpec tiny = s;
    // Entry 2 comes after two valid own-type components, yet no command is sent, so the slots are
    // checked before flashing begins.
    tiny.entries[2].max_size = 3;
    r = upgrade(wbk_image(tiny));
    EXPECT_EQ(r.status.code, 166u) << "a 3-byte slot holds no CRC word";
    EXPECT_EQ(flash_commands(), 0u);
    Bytes far = file;
    // The sum is directory + 192 for the entry table + 64 for entry 1 + 4 for its offset field.
    // 0xFFFFF000 plus the size 0x2000 wraps to 0x1000 in 32 bits, so the end of the slot has to be
    // computed in a wider type.
    put32(far, image_base(s) + 192 + 64 + 4, 0xFFFFF000);  // entry 1's offset
    r = upgrade(far);
    EXPECT_EQ(r.status.code, 166u) << "slot past the end";
    EXPECT_EQ(flash_commands(), 0u);
}

TEST_P(FerroxFlash, EqualCrcWordsAreSkipped) {
    const WbkSpec s = ferrox_spec();
    const Bytes file = wbk_image(s);
    const uint64_t base = image_base(s);
    // Plants the file's own last word for the first component only. The second one shares optype 7
    // but has another offset, so it is still flashed.
    model().crc_words[{7, 0x1000 + 40000 - 4}] = le32(file, base + 0x1000 + 40000 - 4);
    const ActionRun r = upgrade(file);
    EXPECT_EQ(r.status.code, 55u);
    EXPECT_EQ(optypes_flashed(), (std::vector<uint32_t>{7, 19, 23})) << "the first component is skipped";
    EXPECT_EQ(pieces()[0].offset, 0x20000u);
}

INSTANTIATE_TEST_SUITE_P(Ferrox, FerroxFlash, ::testing::Values("ferrox"), scenario_test_name);

}  // namespace
}  // namespace toka::test

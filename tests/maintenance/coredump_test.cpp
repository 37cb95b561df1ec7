// RetrieveTrivantaCoreDump and RetrieveFwCliData through the tag API against simulated adapters: the
// dump file parsed back entry by entry, its record, what the firmware was sent, and the user's file
// left as it was whenever a run fails.
#include "maintenance/coredump.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <set>

#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "maintenance/coredump_templates.h"
#include "maintenance/maintenance_fixture.h"
#include "support/host_testing.h"

namespace toka::test {
namespace {

// Both actions send this one command. The first payload word tells the requests apart: the tests
// find 4 there for a component's segment and 3 for a CLI text.
constexpr uint8_t kDiagnostics = 11, kSegmentRead = 0x18;
constexpr char kDumpFile[] = "/dumps/core.bin";

// One entry of the dump file, decoded from its 64-byte header. The length counts the bytes stored
// in the file, so for a compressed entry it is the packed size and not the segment's.
struct Entry {
    uint32_t component, segment, compressed, offset, length, status, header_length, instance;
    uint8_t low, high;
    uint16_t pf;
    Bytes data;
};

// The fields the tests look at in the 1024-byte record that closes the file. Each time is seven
// numbers: year, month, day, hour, minute, second and the offset from UTC in minutes.
struct Record {
    uint8_t chip_state = 0;
    std::string host, kind, os;
    uint16_t start[7] = {}, end[7] = {};
    uint32_t successful = 0, zhi_intf = 0, asic_id = 0, failure = 0;
    uint8_t low = 0, high = 0;
};

// What parse() could read. When it stops early the entries found so far are kept and why names the
// reason, so tests check well_formed before they rely on the record.
struct DumpFile {
    std::vector<Entry> entries;
    Record record;
    bool well_formed = false;
    std::string why;
};

// Reads a fixed-width text field up to its first NUL, or the full width when there is none. The
// caller must know that the field lies inside the buffer.
std::string text_at(const Bytes &b, size_t offset, size_t length) {
    std::string s(reinterpret_cast<const char *>(b.data() + offset), length);
    return s.substr(0, s.find('\0'));
}

// Walks the entries from the front and expects the record right behind the last one. An entry with
// 10 data bytes takes 74, so the next marker is looked for 74 bytes further on. The first four
// bytes that are not an entry marker end the walk.
DumpFile parse(const Bytes &b) {
    DumpFile f;
    size_t at = 0;
    while (at + 4 <= b.size() && std::memcmp(b.data() + at, "sEgM", 4) == 0) {
        // The comma operator sets the reason and then returns f itself.
        if (at + 64 > b.size()) return f.why = "header cut", f;
        // The values follow the order of Entry's members, not that of the file: the two single
        // bytes and the function number at offsets 16 to 19 come last, as they are declared last.
        Entry e{le32(b, at + 4),  le32(b, at + 8),  le32(b, at + 12), le32(b, at + 20),
                le32(b, at + 24), le32(b, at + 28), le32(b, at + 36), le32(b, at + 40),
                b[at + 16],       b[at + 17],       le16(b, at + 18), {}};
        // The length comes from the file, so it is checked against the bytes left before iterators
        // are formed from it.
        if (at + 64 + e.length > b.size()) return f.why = "data cut", f;
        e.data.assign(b.begin() + static_cast<std::ptrdiff_t>(at + 64),
                      b.begin() + static_cast<std::ptrdiff_t>(at + 64 + e.length));
        f.entries.push_back(std::move(e));
        // The length is taken from the stored entry because e has been moved from.
        at += 64 + f.entries.back().length;
    }
    // The size must match exactly: bytes after the record are as wrong as a short one. A dump
    // without entries is therefore a file of 1024 bytes.
    if (at + 1024 != b.size() || std::memcmp(b.data() + at, "cOrE", 4) != 0)
        return f.why = "no record at the end", f;
    Record &r = f.record;
    r.chip_state = b[at + 10];
    r.host = text_at(b, at + 16, 32);
    // Both times are seven 16-bit numbers in a row, the start in bytes 48 to 61 of the record and
    // the end in bytes 368 to 381.
    for (int i = 0; i < 7; ++i) r.start[i] = le16(b, at + 48 + 2 * i), r.end[i] = le16(b, at + 368 + 2 * i);
    r.kind = text_at(b, at + 64, 256);
    r.successful = le32(b, at + 320);
    r.os = text_at(b, at + 336, 32);
    r.zhi_intf = le32(b, at + 384);
    r.asic_id = le32(b, at + 388);
    r.failure = le32(b, at + 392);
    r.low = b[at + 396];
    r.high = b[at + 397];
    // Byte 9 of the record must be 1. If it is not, the file counts as malformed although why
    // stays empty.
    f.well_formed = b[at + 9] == 1;
    return f;
}

// The simulator derives each byte from component, segment, instance and position, so the content
// can be computed here again without a stored copy. The position is widened to 64 bits before i is
// added, so it cannot wrap at 4 GiB.
Bytes expected_bytes(uint32_t component, uint32_t segment, uint32_t instance, uint32_t offset,
                     uint32_t length) {
    Bytes b(length);
    for (uint32_t i = 0; i < length; ++i)
        b[i] = sim::coredump_byte(component, segment, instance, uint64_t{offset} + i);
    return b;
}

// The raw data of a compressed entry: the zlib stream inflated, checked against the trailing length.
Bytes inflated(const Entry &e) {
    // The last four bytes are the raw length and not part of the zlib stream, so a shorter entry
    // has nothing to inflate.
    if (e.data.size() < 4) return {};
    const uint32_t raw = le32(e.data, e.data.size() - 4);
    Bytes out(raw);
    uLongf out_length = raw;
    // The output buffer has exactly the stated raw size: a longer stream makes uncompress fail,
    // and a shorter one shows in out_length.
    if (uncompress(out.data(), &out_length, e.data.data(), static_cast<uLong>(e.data.size() - 4)) != Z_OK ||
        out_length != raw)
        return {};
    return out;
}

// A segment read for several instances or in several parts appears once in the set, so tests that
// care about repeats count the entries themselves.
std::set<uint32_t> segments_of(const DumpFile &f, uint32_t component) {
    std::set<uint32_t> s;
    for (const Entry &e : f.entries)
        if (e.component == component) s.insert(e.segment);
    return s;
}

// Runs the dump on a simulated adapter with a fixed clock and a file layer that can be told to
// fail, then reads the result back through parse(). The scenario picks the chip generation.
class CoreDumpTest : public MaintenanceTest {
  protected:
    explicit CoreDumpTest(std::string scenario)
        : MaintenanceTest(std::move(scenario)), files_(host::posix_files()) {}

    // The base installs its host first and this one then takes its place, so the order matters.
    // The file layer and the clock are handed over by address and are therefore members of the
    // fixture.
    void install_host() override {
        MaintenanceTest::install_host();
        clock_.set_time(1767225600 + 3600 * 5 + 60 * 6 + 7);  // 2026-01-01 05:06:07 UTC
        // One hour ahead of UTC: the record must show 06:06:07 local time and an offset of 60
        // minutes.
        clock_.set_utc_offset(3600);
        clock_.set_host_name("dumphost");
        host::install({&files_, &sim, nullptr, &clock_});
        for (const char *dir : {"/dumps", "/out"}) ::mkdir(host_path(dir).c_str(), 0755);
    }

    // The journal is emptied first, so commands looked up afterwards belong to this run alone.
    // Without a kind the parameter is left out altogether, which is not the same call as passing
    // an empty one.
    ActionRun dump(const std::string &kind = "") {
        sim.clear_journal();
        std::vector<std::string> params = {kDumpFile};
        if (!kind.empty()) params.push_back(kind);
        ActionRun r = run("Quilmar0", "RetrieveTrivantaCoreDump", params);
        return r;
    }
    DumpFile dumped() { return parse(read_file(kDumpFile)); }

    // Every entry's data are what the firmware holds for it (compressed ones once inflated).
    void expect_data_match(const DumpFile &f) {
        // Component 1 is read through templates and its entries may start anywhere in a segment,
        // so their offset goes into the comparison. The data of the other components are compared
        // from position 0.
        for (const Entry &e : f.entries) {
            if (e.component == 1 && e.compressed == 0 && e.length > 0) {
                EXPECT_EQ(e.data, expected_bytes(1, e.segment, e.instance, e.offset, e.length)) << e.segment;
            } else if (e.component == 1 && e.compressed == 1) {
                const Bytes raw = inflated(e);
                EXPECT_EQ(raw, expected_bytes(1, e.segment, e.instance, e.offset,
                                              static_cast<uint32_t>(raw.size())))
                    << "compressed " << e.segment;
            } else if (e.component != 1) {
                EXPECT_EQ(e.data, expected_bytes(e.component, e.segment, e.instance, 0, e.length));
            }
            EXPECT_EQ(e.header_length, 64u);
        }
    }

    // A reference into the running simulator: what a test changes here holds for the next run, and
    // the counters and byte code it reads are those the firmware side collected.
    sim::CoreDump &core() { return model().coredump; }
    host::testing::FaultyFiles files_;
    host::testing::FixedClock clock_;
};

using Qm3CoreDump = OnScenario<CoreDumpTest>;
using Qm2CoreDump = OnScenario<CoreDumpTest>;
using FerroxCoreDump = OnScenario<CoreDumpTest>;
using VondrelCoreDump = OnScenario<CoreDumpTest>;
// The four aliases name the same type. What ties a test to a generation is the suite name, so a
// test under Qm2CoreDump runs on qm2 only.
INSTANTIATE_TEST_SUITE_P(Qm3, Qm3CoreDump, ::testing::Values("qm3"), scenario_test_name);
INSTANTIATE_TEST_SUITE_P(Qm2, Qm2CoreDump, ::testing::Values("qm2"), scenario_test_name);
INSTANTIATE_TEST_SUITE_P(Ferrox, FerroxCoreDump, ::testing::Values("ferrox"), scenario_test_name);
INSTANTIATE_TEST_SUITE_P(Vondrel, VondrelCoreDump, ::testing::Values("vondrel"), scenario_test_name);

// On a healthy chip a run without a kind is a live dump. This is the widest check: entries,
// record, byte code sent and the splitting of a large segment.
TEST_P(Qm3CoreDump, ALiveDumpHoldsTheLiveRowsTheComponentsAndOneRecord) {
    const ActionRun r = dump();
    ASSERT_EQ(r.result, 0u) << r.status.text;
    EXPECT_EQ(r.status.code, 0u);
    const DumpFile f = dumped();
    ASSERT_TRUE(f.well_formed) << f.why;
    EXPECT_EQ(segments_of(f, 1), (std::set<uint32_t>{0x70, 0x71, 0x72, 0x73, 0x80, 0x81, 0x82}));
    EXPECT_EQ(segments_of(f, 2), std::set<uint32_t>{0}) << "the segment with a bad status is skipped";
    EXPECT_EQ(segments_of(f, 3), std::set<uint32_t>{0});
    EXPECT_EQ(segments_of(f, 4), std::set<uint32_t>{0});
    expect_data_match(f);
    for (const Entry &e : f.entries) EXPECT_EQ(e.pf, 0u);

    const Record &rec = f.record;
    EXPECT_EQ(rec.kind, "live");
    // The record's count must agree with the entries really found in the file.
    EXPECT_EQ(rec.successful, f.entries.size());
    EXPECT_EQ(rec.failure, 0u);
    EXPECT_EQ(rec.chip_state, 0u);
    EXPECT_EQ(rec.zhi_intf, 0x100u);
    EXPECT_EQ(rec.host, "dumphost");
    EXPECT_EQ(rec.os, "VMWare ESX Server");
    // 05:06:07 UTC plus 3600 seconds is 06:06:07. The clock stands still, so start and end are
    // equal.
    const uint16_t local[7] = {2026, 1, 1, 6, 6, 7, 60};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(rec.start[i], local[i]) << i;
        EXPECT_EQ(rec.end[i], local[i]) << i;
    }

    // Each row's byte code reached the firmware as the data file gives it.
    const maintenance::TemplateTable *table = maintenance::template_table(3, false);
    for (size_t i = 0; i < table->count; ++i) {
        const maintenance::TemplateRow &row = table->rows[i];
        // Rows not marked live are not part of this dump, so the firmware has no byte code of
        // theirs to compare.
        if (!row.live) continue;
        EXPECT_EQ(core().byte_code[row.segment_id],
                  std::vector<uint32_t>(row.byte_code, row.byte_code + row.words))
            << row.segment_id;
    }

    // The 100,000-byte segment went out as two pieces.
    std::vector<uint32_t> pieces;
    // The word at 0 is the component and the word at 16 the length asked for. No piece is larger
    // than 64000 bytes, which leaves 36000 for the second.
    for (const auto &c : sim.commands(kDiagnostics, kSegmentRead))
        if (le32(c.payload, 0) == 4) pieces.push_back(le32(c.payload, 16));
    EXPECT_EQ(pieces, (std::vector<uint32_t>{64000, 36000}));
}

// The kind "Test" chooses the table, and the chip's state still decides the rest: on a working
// chip the record reads "Test live".
TEST_P(Qm3CoreDump, TestKindTakesTheTestTableOnly) {
    const ActionRun r = dump("Test");
    ASSERT_EQ(r.result, 0u) << r.status.text;
    const DumpFile f = dumped();
    ASSERT_TRUE(f.well_formed) << f.why;
    EXPECT_EQ(f.record.kind, "Test live");
    EXPECT_EQ(segments_of(f, 1),
              (std::set<uint32_t>{0xD0, 0xD1, 0xD3, 0xD4, 0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD}));
    size_t d6 = 0;
    for (const Entry &e : f.entries) {
        if (e.component == 1 && e.segment == 0xD6) ++d6;
        if (e.component == 1 && e.segment == 0xDB) {
            // A segment without data still gets its entry, with a header and nothing behind it.
            EXPECT_EQ(e.length, 0u);
        }
        if (e.component == 1 && e.segment == 0xD4) {
            // 4099 is not a multiple of four, so this shows that a length is kept as it is and not
            // rounded to whole words.
            EXPECT_EQ(e.length, 4099u);
        }
    }
    EXPECT_EQ(d6, 4096u);
    EXPECT_EQ(core().template_reads[0xDB], 1u) << "a segment of length 0 is asked for once";
    EXPECT_EQ(core().byte_code[0xDA].size(), 1024u);
    expect_data_match(f);
}

// The dead state comes from the adapter here and not from the caller, who names no kind. The run
// succeeds with result 0 and still leaves status 239, so the status has to be read even after a
// success.
TEST_P(Qm2CoreDump, ADeadChipDumpsTheDeadRowsWithoutComponentsTwoAndThreeAndAsksForAReboot) {
    adapter().chip_state = 1;
    const ActionRun r = dump();
    ASSERT_EQ(r.result, 0u) << r.status.text;
    EXPECT_EQ(r.status.code, 239u);
    const DumpFile f = dumped();
    ASSERT_TRUE(f.well_formed) << f.why;
    EXPECT_EQ(f.record.kind, "Dead");
    EXPECT_EQ(f.record.chip_state, 1u);
    EXPECT_EQ(segments_of(f, 1).size(), 36u);
    EXPECT_TRUE(segments_of(f, 2).empty());
    EXPECT_TRUE(segments_of(f, 3).empty());
    EXPECT_EQ(segments_of(f, 4), std::set<uint32_t>{0});
    size_t compressed = 0, pqs = 0;
    for (const Entry &e : f.entries) {
        if (e.compressed) {
            ++compressed;
            EXPECT_EQ(e.length, e.data.size());
        }
        // Other components may use the same segment number, so the component is part of the test.
        if (e.segment == 0x8C && e.component == 1) ++pqs;
    }
    EXPECT_EQ(compressed, 3u) << "ctx, ddr and read_flash";
    EXPECT_EQ(pqs, 45u);
    expect_data_match(f);
}

TEST_P(FerroxCoreDump, LiveTakesOnlyTheLiveRows) {
    const ActionRun r = dump("live");
    ASSERT_EQ(r.result, 0u) << r.status.text;
    const DumpFile f = dumped();
    ASSERT_TRUE(f.well_formed) << f.why;
    EXPECT_EQ(segments_of(f, 1), (std::set<uint32_t>{0x70, 0x71, 0x72, 0x73, 0x80, 0x81, 0x82}));
    size_t txp = 0;
    for (const Entry &e : f.entries)
        if (e.component == 1 && e.segment == 0x72) ++txp;
    // Segment 0x72 is one member of the set above but has two entries in the file.
    EXPECT_EQ(txp, 2u);
    EXPECT_EQ(f.record.asic_id, 0x410u);
}

// When the driver call for the properties fails, the run goes on and treats the chip as dead. The
// interface register is then recorded as 0, for which TOKA_get_asic_type gives 65535 and no
// template is used, so only directly read components remain.
TEST_P(Qm3CoreDump, FailingPropertiesGiveADeadDumpOfSevenComponents) {
    sim.fail_driver(sim::DeviceKind::Nic, 5, 1, EFAULT);
    // Both components are given a segment, so that their absence from the file shows they were
    // left out and not that they had nothing to give.
    core().components[7] = {0, {{0, 0, 10}}};
    core().components[5] = {0, {{0, 0, 10}}};
    const ActionRun r = dump();
    ASSERT_EQ(r.result, 0u) << r.status.text;
    const DumpFile f = dumped();
    ASSERT_TRUE(f.well_formed) << f.why;
    EXPECT_EQ(f.record.kind, "Dead");
    EXPECT_EQ(f.record.chip_state, 1u);
    EXPECT_EQ(f.record.low, 1u);
    EXPECT_EQ(f.record.zhi_intf, 0u);
    EXPECT_EQ(segments_of(f, 4), std::set<uint32_t>{0});
    EXPECT_TRUE(segments_of(f, 5).empty());
    EXPECT_TRUE(segments_of(f, 7).empty()) << "components 1 to 6 of seven";
    EXPECT_TRUE(segments_of(f, 1).empty()) << "no interface register, no template";
}

// This generation gets no template and no segment read, yet the file is complete: the record
// alone, with the kind as asked for and the register value of the chip.
TEST_P(VondrelCoreDump, OnlyTheRecord) {
    const ActionRun r = dump("Test Dead");
    ASSERT_EQ(r.result, 0u);
    const DumpFile f = dumped();
    ASSERT_TRUE(f.well_formed) << f.why;
    EXPECT_TRUE(f.entries.empty());
    EXPECT_EQ(f.record.zhi_intf, 0xC0010A40u);
    EXPECT_EQ(f.record.kind, "Test Dead");
    EXPECT_TRUE(sim.commands(kDiagnostics, kSegmentRead).empty());
}

TEST_P(Qm3CoreDump, WithoutFunctionZeroOnlyTheRecordWithTheFailureMark) {
    // Every NIC function is renumbered to 4, since the callback returns true to go on to the next
    // one. No function 0 is left to read the dump through.
    toka::backend::for_each_instance(node_at("Quilmar0"), "NICPhysicalHBA", [](toka_node *f) {
        set_prop_val(toka::backend::child_group(f, "PCI"), "FunctionNumber", "0x4");
        return true;
    });
    ASSERT_EQ(dump().result, 0u);
    const DumpFile f = dumped();
    ASSERT_TRUE(f.well_formed) << f.why;
    EXPECT_TRUE(f.entries.empty());
    // All ones is the failure mark. The action itself still returns 0, so only the record tells
    // that the dump is incomplete.
    EXPECT_EQ(f.record.failure, 0xFFFFFFFFu);
    EXPECT_EQ(f.record.kind, "live");
}

// The mark belongs to one run. A second dump follows in the same process to show that neither the
// mark nor the count is carried over.
TEST_P(Qm3CoreDump, APieceFailureMarksThisDumpAndNotTheNext) {
    core().fail_read = 3;
    ASSERT_EQ(dump("live").result, 0u);
    DumpFile f = dumped();
    ASSERT_TRUE(f.well_formed) << f.why;
    EXPECT_EQ(f.record.failure, 0xFFFFFFFFu);
    EXPECT_EQ(f.record.successful, f.entries.size()) << "the failed entry is written with what it gathered";
    // The third read fails, which is the third entry's first piece, so nothing had been gathered
    // for it and its length is 0.
    EXPECT_EQ(f.entries[2].length, 0u);

    ASSERT_EQ(dump("live").result, 0u);
    f = dumped();
    EXPECT_EQ(f.record.failure, 0u);
    EXPECT_EQ(f.record.successful, f.entries.size());
}

// The dump is written to a temporary beside the target and renamed over it at the end. That is why
// a failed rename, or a file that cannot be opened, leaves the earlier content alone, and why the
// directory is listed to see that the temporary is gone.
TEST_P(Qm3CoreDump, FailedRunsLeaveTheEarlierFileAsItWas) {
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    write_file(kDumpFile, earlier);

    files_.fail(host::testing::FaultyFiles::Op::Rename, "/dumps/", EIO, 1);
    ActionRun r = dump("live");
    EXPECT_NE(r.result, 0u);
    EXPECT_EQ(r.status.code, 257u);
    EXPECT_EQ(read_file(kDumpFile), earlier);
    EXPECT_EQ(directory("/dumps"), std::vector<std::string>{"core.bin"}) << "no temporary left";

    files_.fail(host::testing::FaultyFiles::Op::Open, "/dumps/", EACCES, -1);
    r = dump("live");
    EXPECT_EQ(r.status.code, 257u);
    EXPECT_EQ(read_file(kDumpFile), earlier);
    EXPECT_EQ(directory("/dumps"), std::vector<std::string>{"core.bin"});
    files_.clear();
}

TEST_P(Qm3CoreDump, ADdrRowIsStreamedWithoutABufferOfItsSize) {
    // The journal keeps the payload of each command, and with over a thousand reads that would
    // count as memory used by the dump.
    sim.set_journaling(false);
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    const ActionRun r = dump("Dead");
    getrusage(RUSAGE_SELF, &after);
    ASSERT_EQ(r.result, 0u) << r.status.text;
    // 67108864 / 64000 is 1048 with 36864 bytes left over, so one more read is needed: 1049 in
    // all.
    EXPECT_EQ(core().template_reads[0x100], 67108864u / 64000 + 1);
#ifndef __SANITIZE_ADDRESS__
    // The sanitizer's quarantine keeps freed blocks resident, so the peak is measured without it.
    const long grown_kib = after.ru_maxrss - before.ru_maxrss;
    // On Linux ru_maxrss is the peak in KiB, so the limit is 32 MiB, half of what holding the
    // segment at once would take.
    EXPECT_LT(grown_kib, 32 * 1024) << "a 64 MiB segment needs no 64 MiB buffer";
#endif
    bool found = false;
    // Binding the loop to a member of the returned DumpFile keeps the whole temporary alive until
    // the loop ends.
    for (const Entry &e : dumped().entries) {
        if (e.component != 1 || e.segment != 0x100) continue;
        found = true;
        EXPECT_EQ(e.compressed, 1u);
        // The raw length behind the zlib stream is that of the whole segment, so all pieces went
        // into one compressed entry.
        EXPECT_EQ(le32(e.data, e.data.size() - 4), 67108864u);
    }
    EXPECT_TRUE(found);
}

// The rows differ in bits 8 to 11: 0xC0010A40 has A there and gives 4, 0xFFFFF0FF has 0 and gives
// 2. With F or 2 the second argument decides: 0xF00 gives 5 with 0x410, 6 with 0x500 and nothing
// with 0. A register that is 0 as a whole is a case of its own, 65535.
TEST(AsicType, FromTheInterfaceRegister) {
    struct Row {
        uint32_t zhi, asic_id, type;
    } rows[] = {
        {0, 0, 65535},       {0xC0010A40, 0, 4},     {0x00000010, 0, 2},     {0x00000100, 0, 3},
        {0x00000B00, 0, 4},  {0x00000F00, 0x410, 5}, {0x00000F00, 0x411, 5}, {0x00000200, 0x410, 5},
        {0x00000200, 0, 99}, {0x00000F00, 0x500, 6}, {0x00000C00, 0, 99},    {0x00000F00, 0, 99},
        {0x12345678, 0, 99}, {0x00012345, 0, 99},    {0x000FFFFF, 0, 99},    {0xFFFFF0FF, 0, 2},
    };
    for (const Row &row : rows) {
        // 99 is set beforehand, so a row that expects 99 is a register that selects no type. The
        // call returns 0 for those as well, so its result does not tell them apart.
        uint32_t type = 99;
        EXPECT_EQ(TOKA_get_asic_type(row.zhi, &type, row.asic_id), 0u);
        EXPECT_EQ(type, row.type) << std::hex << row.zhi;
    }
}

// ---- RetrieveFwCliData -----------------------------------------------------------------------------

class FwCli : public CoreDumpTest {
  protected:
    FwCli() : CoreDumpTest("qm3") {}
    // Like dump(), it empties the journal first, so a test sees only the commands of this run. The
    // answer goes to the same file each time, which lets a test see what becomes of an older one.
    ActionRun cli(const std::string &text) {
        sim.clear_journal();
        return run("Quilmar0", "RetrieveFwCliData", {"/out/cli.txt", text});
    }
};

// The cases run in sequence on one file. Where a run is going to fail, the old answer is put back
// first, so that its removal can be seen.
TEST_F(FwCli, TheAnswerIsTheFileAndAFailedRunLeavesNone) {
    core().cli["ps"] = "task list\n";
    core().cli["empty"] = "";
    ActionRun r = cli("ps");
    ASSERT_EQ(r.result, 0u) << r.status.text;
    EXPECT_EQ(read_file("/out/cli.txt"), (Bytes{'t', 'a', 's', 'k', ' ', 'l', 'i', 's', 't', '\n'}));
    const auto sent = sim.commands(kDiagnostics, kSegmentRead);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload.size(), 65000u);
    // The request has a fixed size whatever the text. Its word at 16 is the room for the answer,
    // 64000 bytes, and the word at 20 the length of the text, 2 for "ps", which starts at byte 24.
    EXPECT_EQ((std::vector<uint32_t>{le32(sent[0].payload, 0), le32(sent[0].payload, 4),
                                     le32(sent[0].payload, 16), le32(sent[0].payload, 20)}),
              (std::vector<uint32_t>{3, 0xFFFFFFFF, 64000, 2}));
    EXPECT_EQ(sent[0].payload[24], 'p');
    EXPECT_EQ(sent[0].payload[26], 0) << "no terminator";

    // An earlier answer never reads as the answer of a run that failed.
    const Bytes old = read_file("/out/cli.txt");
    r = cli("nonsense");
    // Text the firmware does not know gives 331 both as the result and as the status.
    EXPECT_EQ(r.result, 331u);
    EXPECT_EQ(r.status.code, 331u);
    EXPECT_FALSE(file_exists("/out/cli.txt"));

    write_file("/out/cli.txt", old);
    // One byte more than the 64000 asked for: an answer that claims this length is refused and not
    // cut. A command that fails, in the next case, ends with the same status.
    core().cli_length = 64001;
    r = cli("ps");
    EXPECT_EQ(r.status.code, 269u);
    EXPECT_FALSE(file_exists("/out/cli.txt"));
    core().cli_length.reset();

    write_file("/out/cli.txt", old);
    sim.fail_commands(kDiagnostics, kSegmentRead, 1, 67);
    r = cli("ps");
    EXPECT_EQ(r.status.code, 269u);
    EXPECT_FALSE(file_exists("/out/cli.txt"));

    // An empty answer is a success. The failed run before it removed the file, so the empty file
    // found here was made by this run.
    r = cli("empty");
    EXPECT_EQ(r.result, 0u);
    EXPECT_TRUE(file_exists("/out/cli.txt"));
    EXPECT_TRUE(read_file("/out/cli.txt").empty());

    write_file("/out/cli.txt", old);
    // This refusal comes before the old answer is removed and before anything is sent, unlike the
    // failures above, which cost the caller the earlier file.
    vm_flag = 1;
    r = cli("ps");
    EXPECT_NE(r.result, 0u);
    EXPECT_EQ(r.status.code, 256u);
    EXPECT_EQ(read_file("/out/cli.txt"), old) << "a refusal touches no file";
    EXPECT_TRUE(sim.commands(kDiagnostics, kSegmentRead).empty());
}

using VondrelFwCli = OnScenario<CoreDumpTest>;
// FwCli fixes its scenario to qm3, so this suite builds on CoreDumpTest, which takes the scenario
// as a parameter.
INSTANTIATE_TEST_SUITE_P(Vondrel, VondrelFwCli, ::testing::Values("vondrel"), scenario_test_name);

// The generation is refused as early as the vm_flag case, but with a status of its own, 259, and
// the user's file keeps its content.
TEST_P(VondrelFwCli, IsRefusedWithAStatusAndTouchesNoFile) {
    write_file("/out/cli.txt", Bytes{'x'});
    const ActionRun r = run("Quilmar0", "RetrieveFwCliData", {"/out/cli.txt", "ps"});
    EXPECT_NE(r.result, 0u);
    EXPECT_EQ(r.status.code, 259u);
    EXPECT_EQ(read_file("/out/cli.txt"), Bytes{'x'});
}

}  // namespace
}  // namespace toka::test

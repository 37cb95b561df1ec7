// The firmware event log, the failure-analysis data, the ARM log, the PCI configuration dumps and the
// DMA test, through the tag API against simulated adapters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "backend/addressing.h"
#include "maintenance/maintenance_fixture.h"
#include "support/host_testing.h"

namespace toka::test {
namespace {

// kCommon and kFat are the two numbers the tests hand to sim.commands and sim.fail_commands to
// pick out one kind of firmware command from the journal.
constexpr uint8_t kCommon = 1, kFat = 0x44;

class LogTest : public MaintenanceTest {
  protected:
    explicit LogTest(std::string scenario) : MaintenanceTest(std::move(scenario)) {}
    // The base goes first, so prepare has already changed the simulated host when this second
    // install adds clock_. With that fixed clock, time moves only when a test advances it, which
    // the DMA timings need. The "/out" directory is made here because the retrieve actions write
    // their files there.
    void install_host() override {
        MaintenanceTest::install_host();
        host::install({nullptr, &sim, nullptr, &clock_});
        ::mkdir(host_path("/out").c_str(), 0755);
    }
    sim::Logs &logs() { return model().logs; }
    // Collects one property of the log entries in index order and stops at the first index without
    // a stored value, so a gap would end the list early. The bound of 1100 lies above the 1023
    // entries the refresh test expects, so surplus instances would show in the count.
    std::vector<std::string> entries_named(const std::string &property) {
        std::vector<std::string> values;
        for (uint32_t i = 0; i < 1100; ++i) {
            auto v = stored_value("Quilmar0/EventLog/EventLogEntry" + std::to_string(i) + "/" + property);
            if (!v) break;
            values.push_back(*v);
        }
        return values;
    }
    host::testing::FixedClock clock_;
};

// The dump text of a function's configuration space: "%02x " per byte, a line feed after every 16.
std::string dump_text(const sim::Function &f, uint32_t offset, uint32_t count) {
    std::string text;
    uint32_t written = 0;
    // The line feed goes in front of the seventeenth byte, not behind the sixteenth: 16 bytes give
    // no line feed and 20 bytes give one. Lines are counted from the start of the dump, not from
    // offset 0. The test against 256 cuts the range at the end of the space, so offset 252 with
    // count 64 leaves 4 bytes.
    for (uint32_t i = offset; i < offset + count && i < 256; ++i, ++written) {
        if (written > 0 && written % 16 == 0) text += "\n";
        // Room for two hex digits, the blank and the terminating zero.
        char b[4];
        std::snprintf(b, sizeof b, "%02x ", f.pci_config[i]);
        text += b;
    }
    return text;
}

// ---- event log ---------------------------------------------------------------------------------------

class EventLog : public LogTest {
  protected:
    EventLog() : LogTest("qm3") {}
    // The entries must be in the simulated log before the library starts, since the first test
    // looks at what start-up stored without running an action.
    void prepare(sim::Host &h) override {
        sim::Logs &l = h.adapters[0].maintenance.logs;
        // Each row holds the error code, time stamp, sequence number, severity, data words and
        // text, as the expectations of the first test show. Severity 6 is there as a value without
        // a name, and the third text is 52 characters long so that its cut to 48 can be seen.
        l.events = {
            {7, 100, 1, 2, {0x10, 1, 0x22, 3, 7}, ""},           {200, 101, 2, 0, {}, "50% done %s%n"},
            {300, 102, 3, 1, {}, std::string(48, 'A') + "tail"}, {1, 103, 4, 6, {}, ""},
            {65, 104, 5, 3, {0xAB, 0x1234, 0, 0, 0}, ""},
        };
    }
};

TEST_F(EventLog, StartUpShowsTheFirmwareEntries) {
    EXPECT_EQ(entries_named("ErrorCode"), (std::vector<std::string>{"7", "200", "300", "1", "65"}));
    EXPECT_EQ(entries_named("TimeStamp"), (std::vector<std::string>{"100", "101", "102", "103", "104"}));
    EXPECT_EQ(entries_named("SequenceNumber"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(entries_named("Severity"), (std::vector<std::string>{"Error", "Informational", "Warning",
                                                                   "INVALID SEVERITY LEVEL!", "Fatal"}));
    // The descriptions come about in different ways. Code 7 puts its data words into a sentence in
    // hexadecimal, so 0x22 reads 22. Codes 200 and 300 show the entry's own text, where "%s%n"
    // must stay plain characters and never act as a format. Code 1 has neither data nor text and
    // gets the fallback. Code 65 pads its two words to eight digits.
    EXPECT_EQ(
        entries_named("Description"),
        (std::vector<std::string>{"Ioctl failed: page code:10, subsystem:1, IRB:22, status:3, addnl status:7",
                                  "50% done %s%n", std::string(48, 'A'), "INVALID Description!!",
                                  "QuilSec: AH inbound [000000ab] | outbound [00001234]"}));
}

TEST_F(EventLog, RefreshClearAndTheirRefusals) {
    // The resize keeps the five entries from prepare and adds 1095 copies of the given one. That
    // is more than one refresh can show, and the action must still succeed with the first 1023.
    logs().events.resize(1100, {3, 1, 1, 0, {0x99}, ""});
    ActionRun r = run("Quilmar0/EventLog", "RefreshEventLog", {});
    EXPECT_EQ(r.result, 0u) << "status 31: the entries that fit";
    EXPECT_EQ(entries_named("ErrorCode").size(), 1023u);

    sim.clear_journal();
    r = run("Quilmar0/EventLog", "ClearEventLog", {});
    EXPECT_EQ(r.result, 0u);
    // The clear sends 0x3E with sixteen zero bytes and then reads the log again with 0x3F. That
    // second command is what removes the old instances from the tree, so no separate refresh is
    // needed after a clear.
    const auto commands = sim.commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].header.opcode, 0x3E);
    EXPECT_EQ(commands[0].payload, Bytes(16, 0));
    EXPECT_EQ(commands[1].header.opcode, 0x3F);
    EXPECT_TRUE(entries_named("ErrorCode").empty()) << "an empty log has no instances";

    sim.fail_commands(2, 0x3F, 1, 9);
    r = run("Quilmar0/EventLog", "RefreshEventLog", {});
    EXPECT_EQ(r.status.code, 112u);

    // The two actions differ here: the refresh is refused with 256, while the clear still sends
    // its 0x3E command and succeeds. TearDown puts vm_flag back to 0, so the tests that follow do
    // not inherit it.
    vm_flag = 1;
    r = run("Quilmar0/EventLog", "RefreshEventLog", {});
    EXPECT_EQ(r.status.code, 256u);
    sim.clear_journal();
    r = run("Quilmar0/EventLog", "ClearEventLog", {});
    EXPECT_EQ(r.result, 0u) << "the clear is attempted on a virtual function";
    EXPECT_FALSE(sim.commands(2, 0x3E).empty());
}

using VondrelLogs = OnScenario<LogTest>;
// The scenario name arrives as the test parameter. The NIC dump tests further down belong to this
// suite too, so a change of the value list affects them as well.
INSTANTIATE_TEST_SUITE_P(Vondrel, VondrelLogs, ::testing::Values("vondrel"), scenario_test_name);

TEST_P(VondrelLogs, EventLogAndDmaAreNotSupported) {
    for (const char *action : {"RefreshEventLog", "ClearEventLog"})
        EXPECT_EQ(run("Quilmar0/EventLog", action, {}).status.code, 259u) << action;
    EXPECT_EQ(run("Quilmar0/Diagnostics", "HostToDDRDMATest", {"0x11", "64", "1"}).status.code, 259u);
}

// ---- PCI configuration dumps ---------------------------------------------------------------------------

using PciDump = OnScenario<LogTest>;
INSTANTIATE_TEST_SUITE_P(Qm3, PciDump, ::testing::Values("qm3"), scenario_test_name);

TEST_P(PciDump, TextsAndStatuses) {
    // Because 7 is odd, i * 7 modulo 256 gives 256 different bytes, and a dump taken from a wrong
    // offset cannot match by chance. Byte 37, for example, holds 259 - 256 = 3.
    for (uint32_t i = 0; i < 256; ++i) adapter().functions[2].pci_config[i] = static_cast<uint8_t>(i * 7);
    ActionRun r = run("Quilmar0/iSCSIPhysicalHBA0/PCI", "DumpiSCSIPCIConfigRegion", {"0", "20"});
    EXPECT_EQ(r.result, 0u);
    // A dump that worked returns result 0 but status 61, and the status text carries the dump
    // itself. A caller that takes a nonzero status code for a failure would misread it.
    EXPECT_EQ(r.status.code, 61u);
    EXPECT_EQ(r.status.text, dump_text(adapter().functions[2], 0, 20));
    EXPECT_EQ(std::count(r.status.text.begin(), r.status.text.end(), '\n'), 1);

    // Of the 64 bytes asked for, only 252 to 255 exist. With the pattern above they hold 228, 235,
    // 242 and 249, so the text is "e4 eb f2 f9 ".
    r = run("Quilmar0/iSCSIPhysicalHBA0/PCI", "DumpiSCSIPCIConfigRegion", {"252", "64"});
    EXPECT_EQ(r.status.text, dump_text(adapter().functions[2], 252, 4)) << "never beyond byte 255";

    r = run("Quilmar0/NICPhysicalHBA0/PCI", "DumpNICPCIConfigRegion", {"0x10", "16"});
    EXPECT_EQ(r.status.code, 61u);
    EXPECT_EQ(r.status.text, dump_text(adapter().functions[0], 16, 16));

    // On this adapter the dump depends on firmware command 0x48, and its failure must give a
    // nonzero result and status 121 instead of a partial text.
    sim.fail_commands(1, 0x48, 1, 9);
    r = run("Quilmar0/iSCSIPhysicalHBA0/PCI", "DumpiSCSIPCIConfigRegion", {"0", "20"});
    EXPECT_NE(r.result, 0u);
    EXPECT_EQ(r.status.code, 121u);
}

// The offset and count are read by the one number rule: decimal, 0x hexadecimal or leading-0 octal,
// with no blank and no sign, although the parameters' integer check lets those through.
TEST_P(PciDump, OffsetAndCountAreReadAsTheEngineReadsThem) {
    // All seven rows mean offset 16 and count 4, those with a leading blank or plus sign included,
    // so one expected text serves the whole table. "020" tells octal from decimal: read as decimal
    // it would start the dump at byte 20.
    struct Row {
        const char *offset, *count;
    } rows[] = {{"16", "4"},  {"0x10", "4"}, {"020", "0x4"}, {" 16", "4"},
                {"+16", "4"}, {"16", " 4"},  {"16", "+4"}};
    for (const Row &row : rows) {
        sim.clear_journal();
        const ActionRun r =
            run("Quilmar0/iSCSIPhysicalHBA0/PCI", "DumpiSCSIPCIConfigRegion", {row.offset, row.count});
        SCOPED_TRACE(std::string(row.offset) + "," + row.count);
        EXPECT_EQ(r.status.code, 61u);
        EXPECT_EQ(r.status.text, dump_text(adapter().functions[2], 16, 4));
    }
    const ActionRun nic = run("Quilmar0/NICPhysicalHBA0/PCI", "DumpNICPCIConfigRegion", {"+16", "16"});
    EXPECT_EQ(nic.status.code, 61u);
}

TEST_P(VondrelLogs, TheNicDumpComesThroughTheDriver) {
    const ActionRun r = run("Quilmar0/NICPhysicalHBA0/PCI", "DumpNICPCIConfigRegion", {"0", "20"});
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status.code, 61u);
    EXPECT_EQ(r.status.text, dump_text(adapter().functions[0], 0, 20));
    // SetUp clears the journal after start-up, so an empty list means that this dump sent no 0x48.
    // The bytes must therefore have come another way than on the qm3 adapter, where a failing 0x48
    // fails the dump.
    EXPECT_TRUE(sim.commands(kCommon, 0x48).empty()) << "no firmware command";
}

TEST_P(VondrelLogs, TheNicDumpEndsWithTheConfigurationSpace) {
    // The factor 5 is odd as well, so no two bytes are alike. Bytes 252 to 255 hold 236, 241, 246
    // and 251, which makes the expected text "ec f1 f6 fb ".
    for (uint32_t i = 0; i < 256; ++i) adapter().functions[0].pci_config[i] = static_cast<uint8_t>(i * 5);
    const ActionRun r = run("Quilmar0/NICPhysicalHBA0/PCI", "DumpNICPCIConfigRegion", {"252", "64"});
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status.code, 61u);
    EXPECT_EQ(r.status.text, dump_text(adapter().functions[0], 252, 4)) << "never beyond byte 255";
}

// ---- DMA test ----------------------------------------------------------------------------------------

class DmaTest : public LogTest {
  protected:
    DmaTest() : LogTest("qm3") {}
    // The journal and the simulator's loop counter are reset before each run. Without this, the
    // loop numbers in dma_status and dma_corrupt would not match the loops of a second run in the
    // same test.
    ActionRun dma(const std::string &pattern, const std::string &bytes, const std::string &loops) {
        sim.clear_journal();
        logs().dma_loops = 0;
        return run("Quilmar0/Diagnostics", "HostToDDRDMATest", {pattern, bytes, loops});
    }
    std::string result(const char *name) {
        // The "?" can never equal an expected number, so a value that was not stored fails the
        // comparison instead of passing as zero.
        return stored_value(std::string("Quilmar0/Diagnostics/") + name).value_or("?");
    }
};

TEST_F(DmaTest, PatternAndByteCount) {
    // The pattern is read as hexadecimal with or without "0x", so the leading 0 of
    // "0123456789abcdef" does not make it octal. Sixteen digits fill the 64 bits. A character that
    // is no hex digit gives 78, and a refused row must send no command at all.
    struct Row {
        const char *pattern;
        uint32_t status;
        uint64_t value;
    } rows[] = {{"0x11", 0, 0x11},
                {"0123456789abcdef", 0, 0x0123456789ABCDEFull},
                {"FFFFFFFFFFFFFFFF", 0, ~0ull},
                {"0x1G", 78, 0},
                {"1GG", 78, 0},
                {"0xx1", 78, 0},
                {"12345678901234567", 8, 0}};  // the parameter's bound refuses 17 digits first
    for (const Row &row : rows) {
        const ActionRun r = dma(row.pattern, "100", "1");
        EXPECT_EQ(r.status.code, row.status) << row.pattern;
        const auto sent = sim.commands(11, 0x11);
        if (row.status != 0) {
            EXPECT_TRUE(sent.empty()) << row.pattern;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        // The pattern travels as two 32-bit words, the low one first, and is joined again here.
        // The widening to uint64_t comes before the shift because shifting a 32-bit value by 32 is
        // undefined.
        EXPECT_EQ(le32(sent[0].payload, 0) | uint64_t{le32(sent[0].payload, 4)} << 32, row.value)
            << row.pattern;
        EXPECT_EQ(le32(sent[0].payload, 8), 96u) << "100 bytes go as 96";
        // The test data start at payload byte 16 and repeat the pattern every 8 bytes, lowest byte
        // first. Data byte 9 is therefore byte 1 of the second copy: for 0x0123456789ABCDEF, byte
        // 0 is EF and byte 9 is CD.
        EXPECT_EQ(sent[0].payload[16], static_cast<uint8_t>(row.value));
        EXPECT_EQ(sent[0].payload[16 + 9], static_cast<uint8_t>(row.value >> 8));
    }
}

TEST_F(DmaTest, ByteCountAndLoopCountAreReadAsTheEngineReadsThem) {
    // Every row means 64 bytes and one loop, whatever the notation: 0x40 and octal 0100 are both
    // 64. One command with a length of 64 is thus right for all of them.
    struct Row {
        const char *bytes, *loops;
    } rows[] = {{"0x40", "01"}, {" 64", "1"}, {"+64", "1"}, {"64", " 1"}, {"0100", "+0x1"}};
    for (const Row &row : rows) {
        const ActionRun r = dma("0x11", row.bytes, row.loops);
        SCOPED_TRACE(std::string(row.bytes) + "," + row.loops);
        EXPECT_EQ(r.status.code, 0u);
        const auto sent = sim.commands(11, 0x11);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(le32(sent[0].payload, 8), 64u);
    }
}

TEST_F(DmaTest, ResultsCountErrorsAndTime) {
    struct Row {
        std::vector<uint32_t> status_loops, corrupt_loops;
        // With 10 loops, each send error and each miscompare takes one from the complete count,
        // even when both hit the same loop: loop 3 in the second row leaves 10 - 1 - 1 = 8. The
        // time is shared out in proportion, so 1500 * 8 / 10 = 1200 is complete time and the other
        // 300 is error time.
        const char *complete_count, *send, *miscompare, *complete_cycles, *error_cycles;
    } rows[] = {
        {{}, {}, "10", "0", "0", "1500", "0"},
        {{3}, {3}, "8", "1", "1", "1200", "300"},
        {{1, 2}, {5}, "7", "2", "1", "1050", "450"},
    };
    for (const Row &row : rows) {
        logs().dma_status.clear();
        for (uint32_t l : row.status_loops) logs().dma_status[l] = 1;
        logs().dma_corrupt = row.corrupt_loops;
        // The clock moves once in the run, by one second and 500,000 microseconds, which the
        // results show as 1500 milliseconds.
        sim.before_command(10, [this](sim::Simulator &) { clock_.advance(1, 500000); });
        const ActionRun r = dma("0x5A", "64", "10");
        EXPECT_EQ(r.result, 0u);
        EXPECT_EQ(r.status.code, 0u);
        EXPECT_EQ(result("TotalTestCycles"), "1500");
        EXPECT_EQ(result("TotalCompleteCount"), row.complete_count);
        EXPECT_EQ(result("SendErrorCount"), row.send);
        EXPECT_EQ(result("ReceiveErrorCount"), row.miscompare);
        EXPECT_EQ(result("DataMiscompareCount"), row.miscompare);
        EXPECT_EQ(result("TotalCompleteCycles"), row.complete_cycles);
        EXPECT_EQ(result("TotalErrorCycles"), row.error_cycles);
    }
    // A loop that ends with an error status is counted and the action still succeeds, but a
    // command that fails ends the action with 63. All seven results must then read 0, so that the
    // figures of the run before are not taken for this one's.
    sim.fail_commands(11, 0x11, 1, 9);
    const ActionRun failed = dma("0x5A", "64", "3");
    EXPECT_NE(failed.result, 0u);
    EXPECT_EQ(failed.status.code, 63u);
    for (const char *name : {"TotalTestCycles", "TotalCompleteCycles", "TotalErrorCycles", "SendErrorCount",
                             "ReceiveErrorCount", "DataMiscompareCount", "TotalCompleteCount"})
        EXPECT_EQ(result(name), "0") << name;
}

// ---- FAT ---------------------------------------------------------------------------------------------

using FatData = OnScenario<LogTest>;
INSTANTIATE_TEST_SUITE_P(Qm3, FatData, ::testing::Values("qm3"), scenario_test_name);

TEST_P(FatData, RetrieveCopiesAllButTheFirstFourBytesAndClearSendsTheClearRequest) {
    adapter().fat = pattern(3, 100000);
    EXPECT_EQ(property_value("Quilmar0/FATData/FATDataValid").value_or("?"), "Yes");
    sim.clear_journal();
    ActionRun r = run("Quilmar0/FATData", "RetrieveFATData", {"/out/fat.bin"});
    ASSERT_EQ(r.result, 0u) << r.status.text;
    EXPECT_EQ(read_file("/out/fat.bin"), Bytes(adapter().fat.begin() + 4, adapter().fat.end()));
    // A retrieve request has 0 in its first word and the length in its third. The lengths add up
    // to the full 100000, so the first four bytes are read from the adapter and left out only when
    // the file is written.
    std::vector<uint32_t> pieces;
    for (const auto &c : sim.commands(kCommon, kFat))
        if (le32(c.payload, 0) == 0) pieces.push_back(le32(c.payload, 8));
    EXPECT_EQ(pieces, (std::vector<uint32_t>{64000, 36000}));

    sim.clear_journal();
    r = run("Quilmar0/FATData", "ClearFATData", {});
    EXPECT_EQ(r.result, 0u);
    const auto clear = sim.commands(kCommon, kFat);
    ASSERT_EQ(clear.size(), 1u);
    // The clear request is 20 bytes long, with 2 in its first word and zeros after it.
    EXPECT_EQ(clear[0].payload, (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // After the clear there is nothing to retrieve. The action returns result 0 with status 77,
    // and the file from the earlier retrieval must stay as it was.
    const Bytes kept = read_file("/out/fat.bin");
    r = run("Quilmar0/FATData", "RetrieveFATData", {"/out/fat.bin"});
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status.code, 77u);
    EXPECT_EQ(read_file("/out/fat.bin"), kept);

    // The data are put back first, since an empty adapter would end in 77 before the failure could
    // matter. The directory check afterwards shows that no partial file was left beside the old
    // one.
    adapter().fat = pattern(3, 70000);
    sim.fail_commands(kCommon, kFat, 1, 9);
    r = run("Quilmar0/FATData", "RetrieveFATData", {"/out/fat.bin"});
    EXPECT_EQ(r.status.code, 65u);
    EXPECT_EQ(read_file("/out/fat.bin"), kept) << "a failure leaves the file as it was";
    EXPECT_EQ(directory("/out"), std::vector<std::string>{"fat.bin"});
}

using VondrelFat = OnScenario<LogTest>;
INSTANTIATE_TEST_SUITE_P(Vondrel, VondrelFat, ::testing::Values("vondrel"), scenario_test_name);

// Unlike the qm3 retrieval, this one keeps what the file already held and leaves out no leading
// bytes: three old bytes and 1000 new ones make 1003.
TEST_P(VondrelFat, TheDumpObjectIsAppended) {
    model().objects["/dbg/dump.bin"] = pattern(9, 1000);
    write_file("/out/fat.bin", Bytes{'o', 'l', 'd'});
    const ActionRun r = run("Quilmar0/FATData", "RetrieveFATData", {"/out/fat.bin"});
    ASSERT_EQ(r.result, 0u) << r.status.text;
    Bytes expected{'o', 'l', 'd'};
    const Bytes object = pattern(9, 1000);
    expected.insert(expected.end(), object.begin(), object.end());
    EXPECT_EQ(read_file("/out/fat.bin"), expected);
}

// ---- ARM log -----------------------------------------------------------------------------------------

class ArmLog : public LogTest {
  protected:
    ArmLog() : LogTest("qm3") {}
    void SetUp() override {
        LogTest::SetUp();
        // The RAM log holds 2000 entries of 64 bytes, enough for several reads, and the flash log
        // holds a single entry, which the failure test relies on. The different pattern offsets
        // make bytes taken from the wrong log stand out.
        logs().string_table = pattern(11, 50000);
        logs().ram_log = pattern(12, 2000 * 64);
        logs().flash_log = pattern(13, 64);
    }
    ActionRun arm(const std::string &mode) {
        sim.clear_journal();
        return run("Quilmar0/ExtFATData", "RetrieveARMLog", {"/out/arm.log", mode});
    }
};

TEST_F(ArmLog, RamIsTheStringTableThenTheEntries) {
    // Both modes read the RAM log and write the same path, so the second pass also shows that an
    // earlier file is replaced: appending would double its length.
    for (const char *mode : {"RAM", "DDR"}) {
        const ActionRun r = arm(mode);
        ASSERT_EQ(r.result, 0u) << r.status.text;
        Bytes expected = logs().string_table;
        expected.insert(expected.end(), logs().ram_log.begin(), logs().ram_log.end());
        EXPECT_EQ(read_file("/out/arm.log"), expected) << mode;
        // The second word of each 0x80 request is the first entry wanted. At most 998 entries come
        // per request, so 2000 entries start at 0, 998 and 1996.
        std::vector<uint32_t> starts;
        for (const auto &c : sim.commands(kCommon, 0x80)) starts.push_back(le32(c.payload, 4));
        EXPECT_EQ(starts, (std::vector<uint32_t>{0, 998, 1996})) << "998 + 998 + 4";
    }
    // The string table must not stay behind as a file of its own in the working directory once the
    // log is complete.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_NE(::access((std::string(cwd) + "/arm_string_table.bin").c_str(), F_OK), 0);
}

TEST_F(ArmLog, FailuresKeepTheEarlierFile) {
    write_file("/out/arm.log", Bytes{'e'});
    ActionRun r = arm("FLASH");
    EXPECT_EQ(r.status.code, 205u) << "one entry in flash counts as none";

    // The same failing command is reported as 257 for flash and as 207 for RAM. One run uses up
    // the injected failure, so it is set again for the second.
    sim.fail_commands(kCommon, 0x82, 1, 9);
    r = arm("FLASH");
    EXPECT_EQ(r.status.code, 257u);
    sim.fail_commands(kCommon, 0x82, 1, 9);
    r = arm("RAM");
    EXPECT_NE(r.result, 0u);
    EXPECT_EQ(r.status.code, 207u);

    logs().entries_overrun = 1;
    r = arm("RAM");
    EXPECT_EQ(r.status.code, 206u) << "more entries claimed than asked";
    // The overrun is switched off before the next case because a failing 0x80 gives 206 too, and
    // the two causes could not be told apart.
    logs().entries_overrun = 0;

    sim.fail_commands(kCommon, 0x80, 1, 9);
    r = arm("RAM");
    EXPECT_EQ(r.status.code, 206u);
    logs().ram_log.clear();
    r = arm("RAM");
    EXPECT_EQ(r.status.code, 205u);
    EXPECT_EQ(read_file("/out/arm.log"), Bytes{'e'});
    EXPECT_EQ(directory("/out"), std::vector<std::string>{"arm.log"});

    // Five flash entries are enough for a log, so this run succeeds and is the first in the test
    // that may replace the one-byte file.
    logs().flash_log = pattern(13, 64 * 5);
    r = arm("FLASH");
    ASSERT_EQ(r.result, 0u);
    Bytes expected = logs().string_table;
    expected.insert(expected.end(), logs().flash_log.begin(), logs().flash_log.end());
    EXPECT_EQ(read_file("/out/arm.log"), expected);
}

}  // namespace
}  // namespace toka::test

// The start-up check of the persisted files: the damaged lines of a file go aside before anything reads
// it, its sound lines and the other files stay. Readers pick their records by the first fields of a line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "iscsi/file_store.h"
#include "iscsi/startup.h"
#include "iscsi_tree.h"
#include "support/host_testing.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;

// Writes sound and damaged lines into the saved files, runs the check through init or by a direct
// call, and compares what stays in the file with what lands in a numbered .corrupt file beside it.
// Library start-up is left to each test, because one of them needs its files in place first. A
// derived fixture makes file operations fail to show the order of the steps: damaged lines are
// copied out before the file is rewritten. The last test needs no fixture and covers how a line is
// matched to a key.
class FileCheckTest : public IscsiTreeTest {
  protected:
    FileCheckTest() { defer_init(); }
    void SetUp() override { LibraryTest::SetUp(); }
};

TEST_F(FileCheckTest, ADamagedFileGoesAsideAtInit) {
    const std::string good_targets = target_record(kKey0, "iqn.a:t", "10.0.0.1", "3260");
    const std::string good_options = initiator_record(kKey0);
    std::string portals = portal_record(kKey0, "10.0.0.1", "3260");
    // A sound portal record has 18 fields and so 17 commas; dropping the last one joins two fields
    // and leaves 17.
    portals.erase(portals.rfind(','), 1);  // 16 commas
    // The directory has to be made by hand, since the files are written before init has run.
    ASSERT_EQ(::mkdir(host_path("/scratch/Tarvek").c_str(), 0700), 0);
    write_file(kTargets, good_targets);
    write_file(kPortals, portals);
    write_file(kLoginOptions, good_options);
    init();
    EXPECT_EQ(read_file(kTargets), good_targets);
    EXPECT_EQ(read_file(kLoginOptions), good_options);
    // Its only line was damaged: nothing sound is left to keep.
    EXPECT_FALSE(exists(kPortals));
    EXPECT_EQ(read_file(std::string(kPortals) + ".corrupt.1"), portals);
    EXPECT_EQ(mode_of(std::string(kPortals) + ".corrupt.1"), 0600);
}

TEST_F(FileCheckTest, WhatCountsAsDamage) {
    init();
    const std::string good = target_record(kKey0, "iqn.a:t", "10.0.0.1", "3260");
    std::string no_newline = good;
    no_newline.pop_back();
    std::string empty_last_field = target_record(kKey0, "iqn.a:t", "10.0.0.1", "3260", "", "");
    empty_last_field.pop_back();
    // The name is sized so that the whole line, newline included, comes to 1,024 bytes: the short
    // name's 7 characters give way to 1,031 less the size of the good line. Dropping one character
    // gives the longest line that is still accepted.
    const std::string long_name(1022 - good.size() + 1 + std::string("iqn.a:t").size() + 1, 'n');
    const std::string too_long = target_record(kKey0, long_name, "10.0.0.1", "3260");
    std::string just_fits = target_record(kKey0, long_name.substr(1), "10.0.0.1", "3260");
    // Only the third field changes, to Target0, so the line is refused for its key and not for its
    // length.
    const std::string no_lhba = "Quilmar0,iSCSIPhysicalHBA0,Target0" + good.substr(std::string(kKey0).size());
    std::string with_nul = good;
    // Five places past the key is inside the target name.
    with_nul[std::string(kKey0).size() + 5] = '\0';
    struct Case {
        const char *what;
        std::string text;
        bool damaged;
        std::string kept, aside;  // when damaged: the file's new text ("" for no file) and what went aside
    } cases[] = {
        {"sound", good + good, false, "", ""},
        {"a last line without newline", good + no_newline, false, "", ""},
        {"an empty last field without newline", empty_last_field, false, "", ""},
        {"a trailing empty line", good + "\n", true, good, "\n"},
        {"an empty middle line", good + "\n" + good, true, good + good, "\n"},
        {"a line of 1,023 characters", too_long, true, "", too_long},
        {"a line of 1,022 characters", just_fits, false, "", ""},
        {"a key that names no logical HBA", no_lhba, true, "", no_lhba},
        {"a NUL byte in a field", good + with_nul, true, good, with_nul},
        {"an empty file", "", false, "", ""},
    };
    ASSERT_EQ(too_long.size(), 1024u);
    ASSERT_EQ(just_fits.size(), 1023u);
    const std::string aside = std::string(kTargets) + ".corrupt.1";
    for (const Case &c : cases) {
        // With an earlier .corrupt.1 still there the next damaged lines would go to .corrupt.2,
        // and a sound case would seem to have set something aside.
        std::remove(host_path(aside).c_str());
        write_file(kTargets, c.text);
        // The check answers 0 whether or not it found damage, so the outcome has to be read from
        // the files.
        EXPECT_EQ(TOKA_check_for_corrupted_database(), 0u);
        EXPECT_EQ(exists(aside), c.damaged) << c.what;
        if (!c.damaged) {
            EXPECT_EQ(read_file(kTargets), c.text) << c.what;
            continue;
        }
        // When no sound line is left the file is removed, not kept empty; a file that was empty
        // from the start counts as sound and stays.
        EXPECT_EQ(exists(kTargets), !c.kept.empty()) << c.what;
        EXPECT_EQ(read_file(kTargets), c.kept) << c.what;
        EXPECT_EQ(read_file(aside), c.aside) << c.what;
    }
}

class FileCheckFaults : public FileCheckTest {
  protected:
    // Puts the failing file face in place of the usual one; it passes calls on to the POSIX files
    // until a test sets a fault.
    void install_host() override { toka::host::install({&faulty_, nullptr, nullptr, nullptr}); }
    toka::host::testing::FaultyFiles faulty_{toka::host::posix_files()};
};

// Whatever fails, no line is lost: damaged lines that cannot go aside stay in the file, and a file that
// cannot be rewritten keeps every line while its damaged ones are in the set-aside file as well.
TEST_F(FileCheckFaults, NoLineIsLostWhenTheCheckCannotFinish) {
    init();
    const std::string good = target_record(kKey0, "iqn.a:t", "10.0.0.1", "3260");
    const std::string text = good + "damaged\n" + good;
    const std::string aside = std::string(kTargets) + ".corrupt.1";

    write_file(kTargets, text);
    // The damaged line cannot be copied out, so the file is not rewritten either and keeps all
    // three lines.
    faulty_.fail(toka::host::testing::FaultyFiles::Op::Open, ".corrupt", ENOSPC);
    EXPECT_EQ(TOKA_check_for_corrupted_database(), 0u);
    EXPECT_EQ(read_file(kTargets), text);
    EXPECT_FALSE(exists(aside));
    faulty_.clear();

    // Now the copy succeeds and the rewrite fails at its rename, so the damaged line is in both
    // files.
    faulty_.fail(toka::host::testing::FaultyFiles::Op::Rename, "savetgt.txt", EIO, 1);
    EXPECT_EQ(TOKA_check_for_corrupted_database(), 0u);
    EXPECT_EQ(read_file(kTargets), text);
    EXPECT_EQ(read_file(aside), "damaged\n");
    faulty_.clear();

    // With no fault left the check finishes. The damaged line is still in the file, so it is set
    // aside again, under the next free number, and .corrupt.1 is not overwritten.
    EXPECT_EQ(TOKA_check_for_corrupted_database(), 0u);
    EXPECT_EQ(read_file(kTargets), good + good);
    EXPECT_EQ(read_file(std::string(kTargets) + ".corrupt.2"), "damaged\n");
}

// A record is picked by whole fields, compared on the line as on its split fields.
TEST(RecordKeys, ALineMatchesAKeyByWholeFields) {
    namespace files = toka::iscsi::files;
    // A line must begin with these three fields; what follows them does not matter, and a newline
    // right after the third is not part of it. LogicalHBA01 fails although it starts with the
    // right text, and a line that ends after two fields fails too.
    const std::vector<std::string> key{"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0"};
    struct Case {
        const char *line;
        bool with_case, without_case;
    } cases[] = {
        {"Quilmar0,iSCSIPhysicalHBA0,LogicalHBA0,iqn.a:t", true, true},
        {"Quilmar0,iSCSIPhysicalHBA0,LogicalHBA0", true, true},
        {"Quilmar0,iSCSIPhysicalHBA0,LogicalHBA0\n", true, true},
        {"quilmar0,iscsiphysicalhba0,logicalhba0,x", false, true},
        {"Quilmar0,iSCSIPhysicalHBA0,LogicalHBA01,x", false, false},
        {"Quilmar0,iSCSIPhysicalHBA0,LogicalHBA", false, false},
        {"Quilmar0,iSCSIPhysicalHBA0", false, false},
        {"Quilmar0,iSCSIPhysicalHBA0,", false, false},
        {"Quilmar1,iSCSIPhysicalHBA0,LogicalHBA0,x", false, false},
        {"", false, false},
    };
    for (const Case &c : cases) {
        // The last argument turns case off: quilmar0 matches Quilmar0 only when it is true. The
        // split form is compared with it true and must agree with the unsplit one.
        EXPECT_EQ(files::line_matches(c.line, key, false), c.with_case) << c.line;
        EXPECT_EQ(files::line_matches(c.line, key, true), c.without_case) << c.line;
        EXPECT_EQ(files::matches(files::split(c.line), key, true), c.without_case) << c.line;
    }
    // Empty fields are compared like others: the middle one of a,,b matches an empty key field,
    // and an empty line counts as one empty field.
    EXPECT_TRUE(files::line_matches("a,,b", std::vector<std::string>{"a", "", "b"}, false));
    EXPECT_TRUE(files::line_matches("", std::vector<std::string>{""}, false));
}

}  // namespace

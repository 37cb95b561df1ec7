// What an operation reads and writes of the persisted files: the lines a key finds inside an operation
// are those a scan of the file finds, a file is read once an operation while its own changes show, a
// rewrite that changes nothing writes nothing, and appends held back go to the file in one rewrite.
#include "iscsi/file_view.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "file_events.h"
#include "iscsi/file_store.h"
#include "iscsi/saved_records.h"
#include "iscsi_tree.h"

namespace {

using namespace toka::test;
namespace files = toka::iscsi::files;
using files::File;

using Found = std::vector<std::pair<size_t, std::string>>;

// The line numbers and lines the key finds, and the first empty line.
std::pair<Found, size_t> lookup(const std::vector<std::string> &key, bool ignore_case) {
    files::KeyLines out;
    EXPECT_EQ(files::key_lines(File::Targets, key, ignore_case, out), 0);
    Found found;
    for (const auto &[number, line] : out.lines) found.emplace_back(number, std::string(line));
    return {found, out.first_empty};
}

class FileViewTest : public IscsiTreeTest {
  protected:
    std::string directory() const { return host_path("/scratch/Tarvek"); }
};

TEST_F(FileViewTest, AnOperationFindsTheLinesAScanFinds) {
    // Three logical HBAs, names that differ in letter case or only at their ends, a line too short for
    // a key, an empty line and a name with a NUL in it.
    std::string text;
    for (int n = 0; n < 40; ++n)
        text +=
            target_record(n % 3 == 0 ? kKey0 : kKey1, "iqn.2001-05.com.example:disk-000" + std::to_string(n),
                          "10.0.0." + std::to_string(n % 5), "3260", n % 4 == 0 ? std::to_string(n) : "");
    text += target_record(kKey0, "IQN.2001-05.COM.EXAMPLE:DISK-0003", "10.0.0.3", "3260");
    text += "Quilmar0,iSCSIPhysicalHBA0\n\n";
    text += target_record(kKey0, std::string("iqn.a:n\0ul", 10), "10.0.0.9", "3260");
    text += target_record("Quilmar1,iSCSIPhysicalHBA0,LogicalHBA0", "iqn.2001-05.com.example:disk-0003",
                          "10.0.0.3", "3260");
    write_file(kTargets, text);
    const std::vector<std::vector<std::string>> keys = {
        {"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iqn.2001-05.com.example:disk-0003"},
        {"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iqn.2001-05.com.example:disk-0003", "10.0.0.3",
         "3260"},
        {"Quilmar0", "iSCSIPhysicalHBA1", "LogicalHBA0", "iqn.2001-05.com.example:disk-0001", "10.0.0.1"},
        {"quilmar0", "iscsiphysicalhba0", "logicalhba0", "iqn.2001-05.com.example:disk-00012", "10.0.0.2",
         "3260", "12"},
        {"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0", std::string("iqn.a:n\0xx", 10)},
        {"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0"},
        {"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iqn.absent"},
    };
    // A scan of the file, key after key, outside any operation...
    std::vector<std::pair<Found, size_t>> scanned;
    for (const auto &key : keys)
        for (bool ignore_case : {true, false}) scanned.push_back(lookup(key, ignore_case));
    EXPECT_EQ(scanned[0].first.size(), 2u) << "the name in capitals is the same name";
    EXPECT_EQ(scanned[1].first.size(), 1u) << "but not when compared exactly";
    EXPECT_EQ(scanned[0].second, 42u);
    // ...and inside one, twice over, so that the lookup has remembered and indexed the lines.
    const files::View view;
    for (int round = 0; round < 2; ++round) {
        size_t i = 0;
        for (const auto &key : keys) {
            for (bool ignore_case : {true, false}) {
                SCOPED_TRACE("key " + std::to_string(i / 2) + (ignore_case ? " without case" : " exactly"));
                EXPECT_EQ(lookup(key, ignore_case), scanned[i]);
                ++i;
            }
        }
    }
}

TEST_F(FileViewTest, LinesMatchAKeyWithoutBeingSplitAsTheirFieldsDo) {
    // Random lines of a few characters that make commas, letter case, NULs and long common beginnings.
    std::mt19937 random(20261227);
    const std::string alphabet("aAbB,,\0qQ", 9);
    std::vector<std::string> lines;
    for (int n = 0; n < 400; ++n) {
        std::string line;
        const size_t length = random() % 14;
        for (size_t i = 0; i < length; ++i) line += alphabet[random() % alphabet.size()];
        lines.push_back(line);
    }
    for (const std::string &from : lines) {
        files::Fields key = files::split(from);
        key.resize(std::min<size_t>(key.size(), 1 + random() % 4));
        for (bool ignore_case : {true, false}) {
            const files::LineKey joined(key, ignore_case);
            for (const std::string &line : lines) {
                const bool matches = files::matches(files::split(line), key, ignore_case);
                ASSERT_EQ(files::line_matches(line, key, ignore_case), matches)
                    << "line of " << line.size() << " characters, key from one of " << from.size();
                ASSERT_EQ(joined.matches(line), matches)
                    << "line of " << line.size() << " characters, joined key from one of " << from.size();
            }
        }
    }
}

TEST_F(FileViewTest, AnOperationReadsAFileOnceAndSeesItsOwnChanges) {
    write_file(kTargets, target_record(kKey0, "iqn.a:one", "10.0.0.1", "3260"));
    const std::vector<std::string> one =
        files::key_texts({"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0"}, {"iqn.a:one"});
    const std::vector<std::string> two =
        files::key_texts({"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0"}, {"iqn.a:two"});
    {
        const files::View view;
        EXPECT_EQ(lookup(one, true).first.size(), 1u);
        // Another process's change is not seen by this operation...
        write_file(kTargets, target_record(kKey0, "iqn.a:one", "10.0.0.1", "3260") +
                                 target_record(kKey0, "iqn.a:two", "10.0.0.2", "3260"));
        EXPECT_TRUE(lookup(two, true).first.empty());
        // ...until this one writes the file, which it does from the file as it stands.
        std::string line;
        ASSERT_EQ(
            files::build_record(
                files::key_texts({"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0"}, {"iqn.a:three"}), line),
            0u);
        ASSERT_EQ(files::append_record(File::Targets, line), 0u);
        EXPECT_EQ(lookup(two, true).first.size(), 1u);
        EXPECT_EQ(records(kTargets).size(), 3u);
        // A change made after that is again the next operation's to see.
        write_file(kTargets, "");
        EXPECT_EQ(lookup(one, true).first.size(), 1u);
    }
    EXPECT_TRUE(lookup(one, true).first.empty());
}

TEST_F(FileViewTest, ARewriteThatChangesNothingWritesNothing) {
    write_file(kTargets, target_record(kKey0, "iqn.a:one", "10.0.0.1", "3260") +
                             target_record(kKey1, "iqn.a:two", "10.0.0.2", "3260"));
    ASSERT_EQ(::chmod(host_path(kTargets).c_str(), 0600), 0);
    FileEvents events(directory(), IN_MOVED_TO | IN_CREATE);
    ASSERT_TRUE(events.ok());
    struct stat before {};
    ASSERT_EQ(::stat(host_path(kTargets).c_str(), &before), 0);
    // No record of that name: every line stays, and the file is not written.
    EXPECT_EQ(TOKA_remove_entry_from_file(at("LogicalHBA0"), "iqn.a:none", "10.0.0.1", "3260",
                                          static_cast<int32_t>(TOKA_NO_ISID), 0),
              0u);
    EXPECT_EQ(events.count("savetgt.txt"), 0);
    EXPECT_EQ(events.count("temp_tgt.txt"), 0);
    struct stat after {};
    ASSERT_EQ(::stat(host_path(kTargets).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // A record that goes is written as before.
    EXPECT_EQ(TOKA_remove_entry_from_file(at("LogicalHBA0"), "iqn.a:one", "10.0.0.1", "3260",
                                          static_cast<int32_t>(TOKA_NO_ISID), 0),
              0u);
    EXPECT_EQ(events.count("savetgt.txt"), 1);
    EXPECT_EQ(records(kTargets).size(), 1u);
}

TEST_F(FileViewTest, AppendsHeldBackGoToTheFileInOneRewrite) {
    write_file(kLoginOptions, initiator_record(kKey0));
    FileEvents events(directory(), IN_MOVED_TO);
    ASSERT_TRUE(events.ok());
    const char *const keys[] = {"Quilmar1,iSCSIPhysicalHBA0,LogicalHBA0",
                                "Quilmar1,iSCSIPhysicalHBA1,LogicalHBA0",
                                "Quilmar2,iSCSIPhysicalHBA0,LogicalHBA0"};
    {
        const files::HeldAppends held(File::LoginOptions);
        for (const char *key : keys) {
            std::string line = initiator_record(key);
            line.pop_back();
            ASSERT_EQ(files::append_record(File::LoginOptions, line), 0u);
        }
        EXPECT_EQ(records(kLoginOptions).size(), 1u) << "nothing written yet";
        std::string text;
        ASSERT_EQ(files::read_file(kLoginOptions, text), 0);
        EXPECT_EQ(text, initiator_record(kKey0) + initiator_record(keys[0]) + initiator_record(keys[1]) +
                            initiator_record(keys[2]))
            << "but readers see the held records";
        // A rewrite that keeps every line writes nothing; one that drops a held record keeps the others held.
        EXPECT_EQ(files::rewrite_lines(File::LoginOptions,
                                       [](std::string_view, std::string &) { return files::Verdict::Keep; }),
                  0u);
        EXPECT_EQ(files::rewrite_lines(File::LoginOptions,
                                       [&](std::string_view line, std::string &) {
                                           return line.starts_with(keys[1]) ? files::Verdict::Drop
                                                                            : files::Verdict::Keep;
                                       }),
                  0u);
        EXPECT_EQ(events.count("intr_logopts.txt"), 0);
    }
    EXPECT_EQ(events.count("intr_logopts.txt"), 1);
    EXPECT_EQ(read_file(kLoginOptions),
              initiator_record(kKey0) + initiator_record(keys[0]) + initiator_record(keys[2]));
    EXPECT_EQ(mode_of(kLoginOptions), 0600);
}

}  // namespace

// Several processes share the persisted files through one host root: appends and rewrites exclude
// each other, readers never see a missing or partial file, and a writer that dies mid-way leaves the
// old file whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "engine/locks.h"
#include "iscsi/file_store.h"
#include "iscsi/login_option_store.h"
#include "iscsi_tree.h"
#include "support/processes.h"

namespace {

using namespace toka::test;
namespace files = toka::iscsi::files;

using FileSharingTest = IscsiTreeTest;

// The file starts with one record, so the rewriter has a line to change while the appender adds
// its own behind it. Each child reports through its exit code, and the file's content is judged
// only after all three codes are in.
TEST_F(FileSharingTest, AppendsRewritesAndReadsInterleave) {
    toka_node *target = add_target("iqn.a:shared", {"10.0.0.1:3260"});
    ASSERT_NE(target, nullptr);
    write_file(kTargets, target_record(kKey0, "iqn.a:shared", "10.0.0.1", "3260"));
    constexpr int kRecords = 200;
    const pid_t appender = spawn_check([] {
        for (int i = 0; i < kRecords; ++i) {
            std::string line = target_record(kKey0, "iqn.a:t" + std::to_string(i), "10.0.0.1", "3260");
            // The helper's record ends in a newline, while append_record is given the bare line.
            line.pop_back();
            if (files::append_record(files::File::Targets, line) != 0) return false;
        }
        return true;
    });
    const pid_t rewriter = spawn_check([target] {
        for (int i = 0; i < 100; ++i) {
            // The value alternates, and the last round, i = 99, is odd, so the file must end up
            // with "Yes" in the first record.
            const toka::iscsi::TextValue pair{"ImmediateData", i % 2 ? "Yes" : "No"};
            if (toka::iscsi::write_target_texts(target, {&pair, 1}) != 0) return false;
        }
        return true;
    });
    const std::string path = host_path(kTargets);
    const pid_t reader = spawn_check([path] {
        for (int i = 0; i < 300; ++i) {
            std::ifstream in(path);
            if (!in) return false;
            std::string line;
            int lines = 0;
            while (std::getline(in, line)) {
                ++lines;
                // A whole record has 21 commas, so a line seen half written fails here.
                if (std::count(line.begin(), line.end(), ',') != 21) return false;
            }
            // An empty file opens without error and never enters the loop above, so it has to be
            // caught by the line count.
            if (lines == 0) return false;
        }
        return true;
    });
    EXPECT_EQ(end_code(appender), 0);
    EXPECT_EQ(end_code(rewriter), 0);
    EXPECT_EQ(end_code(reader), 0);
    const auto saved = records(kTargets);
    // 200 appends plus the first record. A rewrite working from a stale copy would drop an append
    // and leave fewer.
    ASSERT_EQ(saved.size(), static_cast<size_t>(kRecords + 1));
    for (int i = 0; i < kRecords; ++i)
        EXPECT_EQ(saved[static_cast<size_t>(i + 1)][3], "iqn.a:t" + std::to_string(i));
    EXPECT_EQ(saved[0][9], "Yes");
    EXPECT_EQ(mode_of(kTargets), 0600);
    EXPECT_EQ(mode_of(std::string(kTargets) + ".lock"), 0600);
}

TEST_F(FileSharingTest, AWriterKilledBeforeItsRenameLeavesTheOldFile) {
    const std::string old = initiator_record(kKey0);
    write_file(kLoginOptions, old);
    const std::string temp = host_path("/scratch/Tarvek/temp_logopts.txt");
    const pid_t writer = ::fork();
    if (writer == 0) {
        // Holds the lock, has written half of its temporary file, and dies.
        toka::FileRewrite rewrite(files::format(files::File::LoginOptions).path, 0600,
                                  toka::FileRewrite::Content::Secret,
                                  files::format(files::File::LoginOptions).temporary);
        // The unnamed stream closes at the end of this statement, so the half record is in the
        // file before the kill. SIGKILL cannot be caught, so the destructor of `rewrite` never
        // runs.
        std::ofstream(temp) << "Quilmar0,iSCSIPhysi";
        ::raise(SIGKILL);
    }
    EXPECT_EQ(end_code(writer), 128 + SIGKILL);
    EXPECT_EQ(read_file(kLoginOptions), old);
    // The next writer must get the lock its dead predecessor held and cope with the leftover
    // temporary.
    ASSERT_EQ(client_set("LogicalHBA0/InitiatorLoginOptions/ImmediateData", "No"), 0u);
    EXPECT_EQ(records(kLoginOptions)[0][4], "No");
    EXPECT_FALSE(exists("/scratch/Tarvek/temp_logopts.txt"));
    EXPECT_EQ(mode_of(kLoginOptions), 0600);
}

}  // namespace

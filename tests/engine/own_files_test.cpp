// The library's own files: opened only as regular files and never through a link, modes set on the
// open descriptor, anything unsafe in a file's place set aside, and set-aside names that never replace
// an earlier one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backend/conversions.h"
#include "engine/files.h"
#include "engine/locks.h"
#include "host/host.h"
#include "support/fixture.h"
#include "support/host_testing.h"

namespace toka::test {
namespace {

// Puts a symlink, a FIFO, a directory or an ordinary file where the library expects one of its own
// files, then checks the result, the errno and what is left on disk. Library calls take the path
// as the host names it, while the raw POSIX calls that stage and inspect a scene need the real
// path from host_path(). SetUp() also writes a file under a second root, outside_, for planted
// links to point to. Tests that plant such a link finish by checking that this file kept its
// content and mode.
constexpr char kFile[] = "/scratch/Tarvek/savetgt.txt";

class OwnFilesTest : public LibraryTest {
  protected:
    OwnFilesTest() { defer_init(); }
    void SetUp() override {
        LibraryTest::SetUp();
        ASSERT_EQ(::mkdir(host_path("/scratch/Tarvek").c_str(), 0755), 0);
        // The temporary stream closes at the end of the statement, so "keep" is on disk before the
        // chmod. The explicit 0640 makes the mode independent of the umask and different from the
        // 0600 the library calls ask for, so a mode change through a link would show.
        std::ofstream(outside_.real("/victim")) << "keep";
        ::chmod(outside_.real("/victim").c_str(), 0640);
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string read(const std::string &real) {
        std::ifstream in(real, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Uses lstat, so a link is reported itself and not its target. The result -1 means nothing has
    // that name, which the tests use as their check for absence; a dangling link still counts as
    // present.
    static int mode_of(const std::string &real) {
        struct stat st;
        return ::lstat(real.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }
    static bool is_link(const std::string &real) {
        struct stat st;
        return ::lstat(real.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    void link_out(const char *host) { ASSERT_EQ(::symlink(victim().c_str(), host_path(host).c_str()), 0); }
    std::string victim() const { return outside_.real("/victim"); }
    void expect_victim_untouched() const {
        EXPECT_EQ(read(victim()), "keep");
        EXPECT_EQ(mode_of(victim()), 0640);
    }

    host::testing::TempRoot outside_;
};

TEST_F(OwnFilesTest, OnlyARegularFileOpensAndAFifoDoesNotHoldTheOpenUp) {
    const std::string path = host_path(kFile);
    link_out(kFile);
    // Cleared first so that a value left by an earlier call cannot satisfy the check below.
    errno = 0;
    EXPECT_EQ(host::open_own_file(kFile, O_RDONLY), -1);
    EXPECT_EQ(errno, ELOOP);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Nothing holds the other end of the FIFO, so a blocking open for "r" or "w" would hang the
    // test. A non-blocking open for reading would succeed on its own, so ENXIO for "r" also
    // requires the file type to be checked.
    for (const char *mode : {"r", "a+", "w"}) {
        errno = 0;
        EXPECT_EQ(host::fopen_nofollow(kFile, mode), nullptr) << mode;
        EXPECT_EQ(errno, ENXIO) << mode;
    }
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    // A plain open() of a directory with O_RDONLY succeeds, so EISDIR has to come from a check of
    // what was opened.
    EXPECT_EQ(host::open_own_file(kFile, O_RDONLY), -1);
    EXPECT_EQ(errno, EISDIR);
    expect_victim_untouched();
}

TEST_F(OwnFilesTest, ModesAreSetOnTheOpenedFileOnly) {
    const std::string path = host_path(kFile);
    std::ofstream(path) << "x";
    ::chmod(path.c_str(), 0666);
    EXPECT_TRUE(files::set_own_mode(kFile, 0600));
    EXPECT_EQ(mode_of(path), 0600);
    ASSERT_EQ(::unlink(path.c_str()), 0);

    link_out(kFile);
    EXPECT_FALSE(files::set_own_mode(kFile, 0600));
    // This call's effect is judged only by the modes afterwards: the link's target must still be
    // 0640, and the directory below 0750.
    TOKA_change_permissions_file(kFile);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0750), 0);
    EXPECT_FALSE(files::set_own_mode(kFile, 0600));
    TOKA_change_permissions_file(kFile);
    EXPECT_EQ(mode_of(path), 0750) << "a directory in a file's place keeps its mode";
    EXPECT_FALSE(files::set_own_mode("/scratch/Tarvek/absent.txt", 0600));
    expect_victim_untouched();
}

TEST_F(OwnFilesTest, WhatIsNoRegularFileIsSetAsideAndALinkRemoved) {
    const std::string path = host_path(kFile);
    EXPECT_EQ(files::clear_unsafe(kFile), files::Found::Missing);
    std::ofstream(path) << "records";
    EXPECT_EQ(files::clear_unsafe(kFile), files::Found::Regular);
    EXPECT_EQ(read(path), "records");
    ASSERT_EQ(::unlink(path.c_str()), 0);

    link_out(kFile);
    // SetAside is also the answer for a link, although the link is deleted and not renamed. Number
    // 1 therefore stays free for the directory below, and the FIFO after it gets 2.
    EXPECT_EQ(files::clear_unsafe(kFile), files::Found::SetAside);
    EXPECT_EQ(mode_of(path), -1) << "the link itself is gone";
    EXPECT_EQ(mode_of(path + ".corrupt.1"), -1) << "and nothing went aside for it";

    ASSERT_EQ(::mkdir(path.c_str(), 0750), 0);
    EXPECT_EQ(files::clear_unsafe(kFile), files::Found::SetAside);
    EXPECT_EQ(mode_of(path), -1);
    EXPECT_EQ(mode_of(path + ".corrupt.1"), 0750);

    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(files::clear_unsafe(kFile), files::Found::SetAside);
    EXPECT_EQ(mode_of(path + ".corrupt.2"), 0600);
    expect_victim_untouched();
}

TEST_F(OwnFilesTest, SetAsideNamesCountOnFromTheHighestAndNeverReplaceOne) {
    const std::string path = host_path(kFile);
    // Only ".corrupt.3" ends in a number, so the next name is 3 + 1 = 4, even though 1 and 2 are
    // free. Each file holds its own suffix as content, which would expose a replacement.
    for (const char *name : {".corrupt.3", ".corrupt.x7", ".corrupt.", ".corrupt"})
        std::ofstream(path + name) << name;
    std::ofstream(path) << "whole";
    EXPECT_EQ(files::set_aside(kFile), std::string(kFile) + ".corrupt.4");
    EXPECT_EQ(read(path + ".corrupt.4"), "whole");
    // The text goes into a new file of its own, numbered after the 4 just taken; kFile is already
    // gone by now.
    EXPECT_EQ(files::write_aside(kFile, "bad line\n"), std::string(kFile) + ".corrupt.5");
    EXPECT_EQ(read(path + ".corrupt.5"), "bad line\n");
    EXPECT_EQ(mode_of(path + ".corrupt.5"), 0600);
    for (const char *name : {".corrupt.3", ".corrupt.x7", ".corrupt.", ".corrupt"})
        EXPECT_EQ(read(path + name), name) << "an earlier file stays";
    EXPECT_EQ(files::set_aside("/scratch/Tarvek/absent.txt"), "");
}

TEST_F(OwnFilesTest, ARewriteNeverReadsThroughALinkAndReplacesTheLinkItself) {
    link_out(kFile);
    FileRewrite rewrite(kFile, 0600, FileRewrite::Content::Secret, "/scratch/Tarvek/temp_tgt.txt");
    ASSERT_TRUE(rewrite.locked());
    std::string text;
    EXPECT_EQ(rewrite.read_current(text), 1) << "a link is not the library's file";
    EXPECT_TRUE(text.empty());
    // The commit must put a new regular file at the name. Writing through the link would leave the
    // link in place and change the file outside.
    ASSERT_EQ(rewrite.commit("new\n"), 0);
    EXPECT_FALSE(is_link(host_path(kFile)));
    EXPECT_EQ(read(host_path(kFile)), "new\n");
    EXPECT_EQ(mode_of(host_path(kFile)), 0600);
    expect_victim_untouched();
}

TEST_F(OwnFilesTest, ALeftoverTemporaryIsRemovedUnderTheLock) {
    std::ofstream(host_path("/scratch/Tarvek/temp_tgt.txt")) << "secret";
    FileRewrite rewrite(kFile, 0600, FileRewrite::Content::Secret, "/scratch/Tarvek/temp_tgt.txt");
    // The result tells whether something was removed, so the second call, with nothing left,
    // returns false.
    EXPECT_TRUE(rewrite.remove_leftover());
    EXPECT_EQ(mode_of(host_path("/scratch/Tarvek/temp_tgt.txt")), -1);
    EXPECT_FALSE(rewrite.remove_leftover());
    EXPECT_EQ(FileRewrite::lock_path(kFile), std::string(kFile) + ".lock");
}

// The file face of a host where the caller may not read what is named "unreadable", as an unprivileged
// process meets a file of another user.
class UnreadableFiles final : public host::testing::ForwardingFiles {
  public:
    UnreadableFiles() : ForwardingFiles(host::posix_files()) {}
    // Refuses by name, since real mode bits would not stop a process running as root. Other paths
    // go on to the wrapped files.
    int access(const char *path, int mode) override {
        if (std::string(path).find("unreadable") != std::string::npos) {
            errno = EACCES;
            return -1;
        }
        return inner_.access(path, mode);
    }
};

TEST_F(OwnFilesTest, DeletingTakesOnlyWhatCanBeReadAndNeverADirectoryOrWhatALinkPointsTo) {
    UnreadableFiles files;
    // The host is handed a pointer to a local object, so the last line of the test installs null
    // again before that object is destroyed.
    host::install({&files, nullptr, nullptr, nullptr});
    const std::string dir = "/scratch/Tarvek/";
    std::ofstream(host_path(dir + "readable.txt")) << "x";
    std::ofstream(host_path(dir + "unreadable.txt")) << "x";
    std::ofstream(host_path(dir + "target.txt")) << "kept";
    ASSERT_EQ(::mkdir(host_path(dir + "clients").c_str(), 0750), 0);
    std::ofstream(host_path(dir + "clients/own.txt")) << "mine";
    ASSERT_EQ(::symlink(host_path(dir + "target.txt").c_str(), host_path(dir + "to_target").c_str()), 0);
    ASSERT_EQ(::symlink("/nowhere/at/all", host_path(dir + "dangling").c_str()), 0);
    link_out("/scratch/Tarvek/outside");
    // The flag tells whether the name itself should disappear. Of the three links only
    // "to_target", which leads to a readable file in the same directory, is to go.
    struct Case {
        const char *name;
        bool gone;
    } cases[] = {{"readable.txt", true}, {"unreadable.txt", false}, {"clients", false},
                 {"to_target", true},    {"dangling", false},       {"outside", false},
                 {"missing.txt", false}};
    for (const Case &c : cases) {
        const std::string path = dir + c.name;
        const bool was_there = mode_of(host_path(path)) != -1;
        TOKA_delete_file(path.c_str());
        // A name absent from the start must stay absent: for "missing.txt" gone is false, but
        // !was_there makes the expected value true.
        EXPECT_EQ(mode_of(host_path(path)) == -1, c.gone || !was_there) << c.name;
    }
    TOKA_delete_file(nullptr);
    EXPECT_EQ(read(host_path(dir + "target.txt")), "kept") << "a link goes, not what it points to";
    EXPECT_EQ(read(host_path(dir + "clients/own.txt")), "mine") << "a directory stays whole, where it was";
    std::vector<std::string> names;
    ASSERT_EQ(host::posix_files().list_dir(dir.c_str(), names), 0);
    // A directory that is refused must not be renamed either, so no set-aside name may turn up in
    // the listing.
    for (const std::string &name : names) EXPECT_EQ(name.find(".corrupt"), std::string::npos) << name;
    expect_victim_untouched();
    host::install({nullptr, nullptr, nullptr, nullptr});
}

}  // namespace
}  // namespace toka::test

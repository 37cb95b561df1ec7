/*
 * Exercises the POSIX file interface on a temporary directory that serves as the root for all host
 * paths. The fixture sets that root, and each operation resolves its path under it, while the
 * TempRoot helper looks at the same files from outside to confirm the effect. Further tests cover
 * opening without following symbolic links and the wrapper that makes chosen calls fail. The root
 * is global, so a test that changes it has to set it back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "host/host.h"
#include "support/host_testing.h"

namespace {

using toka::host::testing::ScopedHost;
using toka::host::testing::TempRoot;

class PosixFilesTest : public ::testing::Test {
  protected:
    // The order of the members matters: the root directory must exist before ScopedHost takes its
    // path, and it is destroyed last.
    TempRoot root_;
    ScopedHost host_{root_.path()};
    toka::host::Files &files_ = toka::host::files();
};

TEST_F(PosixFilesTest, HostPathsAndRelativeNamesResolveUnderTheRoot) {
    EXPECT_EQ(files_.resolve("/etc/banner"), root_.path() + "/etc/banner");
    EXPECT_EQ(files_.resolve("image.bin"), root_.path() + "/image.bin");

    // Trailing slashes are dropped, and a root of "/" adds nothing, so no path gets a double
    // slash.
    toka::host::set_root(root_.path() + "//");
    EXPECT_EQ(toka::host::root(), root_.path());
    toka::host::set_root("/");
    EXPECT_EQ(files_.resolve("/etc/banner"), "/etc/banner");
    // Back to the temporary directory, so that later file operations cannot reach the real system.
    toka::host::set_root(root_.path());
}

TEST_F(PosixFilesTest, EveryOperationWorksOnTheResolvedPath) {
    ASSERT_EQ(files_.mkdir("/scratch", 0755), 0);
    ASSERT_EQ(files_.mkdir("/scratch/Tarvek", 0755), 0);
    EXPECT_TRUE(root_.exists("/scratch/Tarvek"));

    FILE *f = files_.fopen("/scratch/Tarvek/a.txt", "w");
    ASSERT_NE(f, nullptr);
    fputs("one", f);
    fclose(f);
    EXPECT_EQ(root_.read("/scratch/Tarvek/a.txt"), "one");

    int fd = files_.open("/scratch/Tarvek/b.txt", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);  // never leaks into a spawned program
    close(fd);

    struct stat st;
    ASSERT_EQ(files_.stat("/scratch/Tarvek/b.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(files_.chmod("/scratch/Tarvek/b.txt", 0640), 0);
    ASSERT_EQ(files_.lstat("/scratch/Tarvek/b.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(files_.access("/scratch/Tarvek/b.txt", R_OK), 0);
    EXPECT_NE(files_.access("/scratch/Tarvek/none.txt", R_OK), 0);

    std::vector<std::string> names;
    ASSERT_EQ(files_.list_dir("/scratch/Tarvek", names), 0);
    // Directory order is not defined, so the names are sorted first. The exact match also shows
    // that "." and ".." are left out.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(files_.list_dir("/nowhere", names), -1);

    ASSERT_EQ(files_.rename("/scratch/Tarvek/a.txt", "/scratch/Tarvek/c.txt"), 0);
    EXPECT_EQ(root_.read("/scratch/Tarvek/c.txt"), "one");
    ASSERT_EQ(files_.unlink("/scratch/Tarvek/c.txt"), 0);
    EXPECT_FALSE(root_.exists("/scratch/Tarvek/c.txt"));
}

TEST_F(PosixFilesTest, OwnFilesAreNotOpenedThroughASymbolicLink) {
    ASSERT_TRUE(root_.write("/tmp/victim", "keep"));
    // symlink is called directly and knows nothing of the root, so both names are turned into real
    // paths first.
    ASSERT_EQ(symlink(root_.real("/tmp/victim").c_str(), root_.real("/tmp/toka2d.log").c_str()), 0);

    for (const char *mode : {"r", "w", "a", "a+"}) {
        SCOPED_TRACE(mode);
        // Reset on each pass, so that the ELOOP of the previous mode cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(toka::host::fopen_nofollow("/tmp/toka2d.log", mode), nullptr);
        EXPECT_EQ(errno, ELOOP);
    }
    // Mode "w" would have emptied the target if the link had been followed.
    EXPECT_EQ(root_.read("/tmp/victim"), "keep");
}

TEST_F(PosixFilesTest, OwnFilesFollowTheModeLetters) {
    // Opening a file does not create its directory.
    ASSERT_EQ(files_.mkdir("/tmp", 0755), 0);
    FILE *f = toka::host::fopen_nofollow("/tmp/marker.txt", "w", 0600);
    ASSERT_NE(f, nullptr);
    fputs("first\n", f);
    fclose(f);
    struct stat st;
    ASSERT_EQ(files_.stat("/tmp/marker.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    f = toka::host::fopen_nofollow("/tmp/marker.txt", "ab+");
    ASSERT_NE(f, nullptr);
    fputs("second\n", f);
    // C requires a reposition between writing and reading on the same stream. The append went to
    // the end, so reading from the start gives the first line.
    rewind(f);
    char line[32] = {};
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "first\n");
    fclose(f);
    EXPECT_EQ(root_.read("/tmp/marker.txt"), "first\nsecond\n");

    f = toka::host::fopen_nofollow("/tmp/marker.txt", "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(root_.read("/tmp/marker.txt"), "");

    // Mode "r" does not create the file; an unknown mode letter and a null path also give a null
    // pointer.
    EXPECT_EQ(toka::host::fopen_nofollow("/tmp/absent.txt", "r"), nullptr);
    EXPECT_EQ(toka::host::fopen_nofollow("/tmp/marker.txt", "q"), nullptr);
    EXPECT_EQ(toka::host::fopen_nofollow(nullptr, "r"), nullptr);
}

TEST_F(PosixFilesTest, FaultyFilesFailTheChosenCallsOnly) {
    toka::host::testing::FaultyFiles faulty(toka::host::posix_files());
    // The rule matches on part of a path and is used up after one call. Here only the destination
    // contains "savetgt".
    faulty.fail(toka::host::testing::FaultyFiles::Op::Rename, "savetgt", ENOSPC, 1);
    ASSERT_TRUE(root_.write("/scratch/Tarvek/temp_tgt.txt", "x"));

    errno = 0;
    EXPECT_EQ(faulty.rename("/scratch/Tarvek/temp_tgt.txt", "/scratch/Tarvek/savetgt.txt"), -1);
    EXPECT_EQ(errno, ENOSPC);
    // The second try succeeds with the same source, so the failed call had left the file where it
    // was.
    EXPECT_EQ(faulty.rename("/scratch/Tarvek/temp_tgt.txt", "/scratch/Tarvek/savetgt.txt"), 0);
    EXPECT_EQ(root_.read("/scratch/Tarvek/savetgt.txt"), "x");
}

}  // namespace

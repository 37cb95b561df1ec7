// Paths under a host root other than "/": every operation of the POSIX file face stays inside the root,
// whatever the path or a link on the way says, and what lies outside it is never opened, created or
// changed. Observed from outside the root: the root is a directory inside a fresh "outside" directory,
// which holds a file and a directory of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "support/host_testing.h"

namespace {

using toka::host::testing::ScopedHost;
using toka::host::testing::TempRoot;

int mode_of(const std::string &real) {
    struct stat st;
    return ::lstat(real.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Looked at directly, not through the host layer, which would take the path as one inside the root.
std::vector<std::string> entries(const std::string &real) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(real, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each case runs with every walk starting at the root, and again as inside a client call, where the
// directories walks end in are kept for the next walks.
class RootPathsTest : public ::testing::TestWithParam<bool> {
  protected:
    RootPathsTest() {
        if (GetParam()) keep_.emplace();
        // Set up under "/" (the outside directory's own real paths), then move into the root.
        outside_.write("/root/etc/banner", "inside\n");
        outside_.write("/victim.txt", "keep\n");
        outside_.write("/victim_dir/keep.txt", "keep\n");
        ::chmod(outside_.real("/victim.txt").c_str(), 0640);
        toka::host::set_root(root());
    }
    ~RootPathsTest() override {
        keep_.reset();
        toka::host::set_root("/");
    }

    std::string root() const { return outside_.real("/root"); }
    std::string in_root(const std::string &host_path) const { return root() + host_path; }
    std::string outside(const std::string &name) const { return outside_.real("/" + name); }
    void link(const std::string &target, const std::string &host_path) const {
        ASSERT_EQ(::symlink(target.c_str(), in_root(host_path).c_str()), 0) << host_path;
    }
    // Nothing outside the root has changed: the same entries, contents and modes.
    void expect_outside_untouched() const {
        EXPECT_EQ(entries(outside_.path()), (std::vector<std::string>{"root", "victim.txt", "victim_dir"}));
        EXPECT_EQ(outside_.read("/victim.txt"), "keep\n");
        EXPECT_EQ(mode_of(outside("victim.txt")), 0640);
        EXPECT_EQ(entries(outside("victim_dir")), (std::vector<std::string>{"keep.txt"}));
        EXPECT_EQ(mode_of(outside("victim_dir")), 0755);
    }

    TempRoot outside_;
    toka::host::Files &files_ = toka::host::posix_files();
    std::optional<toka::host::KeepWalks> keep_;
};

TEST_P(RootPathsTest, AbsoluteRelativeAndClimbingNamesAllLandInsideTheRoot) {
    struct Case {
        const char *path;
        const char *lands;  // the host path the file is made at
    } cases[] = {
        {"/made.txt", "/made.txt"},
        {"made.txt", "/made.txt"},
        {"../made.txt", "/made.txt"},
        {"/../made.txt", "/made.txt"},
        {"/../../../made.txt", "/made.txt"},
        {"/etc/../../etc/made.txt", "/etc/made.txt"},
        {"./etc/./made.txt", "/etc/made.txt"},
        {"//etc//made.txt", "/etc/made.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const int fd = files_.open(c.path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
        EXPECT_EQ(outside_.read(std::string("/root") + c.lands), "x");
        EXPECT_EQ(files_.resolve(c.path), in_root(c.lands));
        EXPECT_EQ(files_.unlink(c.path), 0);
    }
    EXPECT_EQ(files_.resolve("/"), root());
    EXPECT_EQ(files_.resolve("/.."), root());
    expect_outside_untouched();
}

TEST_P(RootPathsTest, EveryOperationStaysInsideTheRoot) {
    FILE *f = files_.fopen("/../victim.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("new\n", f);
    std::fclose(f);
    EXPECT_EQ(outside_.read("/root/victim.txt"), "new\n");

    struct stat st;
    EXPECT_EQ(files_.chmod("../victim.txt", 0600), 0);
    EXPECT_EQ(mode_of(in_root("/victim.txt")), 0600);
    EXPECT_EQ(files_.stat("/../victim_dir", &st), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(files_.lstat("../../victim_dir/keep.txt", &st), -1);
    EXPECT_NE(files_.access("/../victim_dir/keep.txt", F_OK), 0);
    std::vector<std::string> names;
    EXPECT_EQ(files_.list_dir("/../victim_dir", names), -1);
    EXPECT_EQ(files_.mkdir("/../victim_dir", 0700), 0);
    EXPECT_TRUE(outside_.exists("/root/victim_dir"));
    EXPECT_EQ(files_.rename("/../victim.txt", "../../renamed.txt"), 0);
    EXPECT_EQ(outside_.read("/root/renamed.txt"), "new\n");
    EXPECT_EQ(files_.unlink("/../renamed.txt"), 0);
    EXPECT_FALSE(outside_.exists("/root/renamed.txt"));
    expect_outside_untouched();
}

TEST_P(RootPathsTest, ALinkLeadingOutIsAMissingFile) {
    link(outside("victim.txt"), "/abs_link");            // the real path outside
    link("../victim.txt", "/rel_link");                  // climbs out of the root
    link("../../../../../../victim.txt", "/deep_link");  // far above it
    link(outside("victim_dir"), "/dir_link");            // a directory outside
    link("../victim_dir", "/rel_dir_link");
    link("/victim.txt", "/host_link");  // the machine's own "/victim.txt", outside as well
    ASSERT_EQ(::mkdir(in_root("/sub").c_str(), 0755), 0);
    link("../../victim.txt", "/sub/climbing_link");
    for (const char *path : {"/abs_link", "/rel_link", "/deep_link", "/dir_link/keep.txt",
                             "rel_dir_link/keep.txt", "/host_link", "/sub/climbing_link"}) {
        SCOPED_TRACE(path);
        struct stat st;
        errno = 0;
        EXPECT_EQ(files_.open(path, O_RDONLY), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(files_.fopen(path, "r"), nullptr);
        EXPECT_EQ(files_.stat(path, &st), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_NE(files_.access(path, F_OK), 0);
        EXPECT_EQ(files_.chmod(path, 0666), -1);
    }
    // Writing through them makes nothing outside: the links' targets do not exist inside the root, so
    // neither does a place to create the file.
    for (const char *path : {"/dir_link/new.txt", "/rel_dir_link/new.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(files_.open(path, O_WRONLY | O_CREAT, 0644), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(files_.mkdir(path, 0755), -1);
    }
    std::vector<std::string> names;
    EXPECT_EQ(files_.list_dir("/dir_link", names), -1);
    // A link itself is still what lstat, unlink and rename work on.
    struct stat st;
    ASSERT_EQ(files_.lstat("/abs_link", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(files_.rename("/rel_link", "/moved_link"), 0);
    EXPECT_EQ(files_.unlink("/moved_link"), 0);
    EXPECT_EQ(files_.unlink("/abs_link"), 0);
    expect_outside_untouched();
}

TEST_P(RootPathsTest, LinksThatStayInsideTheRootAreFollowed) {
    link(in_root("/etc/banner"), "/abs_inside");
    link(outside("root/etc/../etc/banner"), "/abs_roundabout");
    link("etc", "/etc_link");
    link("../etc/banner", "/etc/up_and_down");
    link("loop_b", "/loop_a");
    link("loop_a", "/loop_b");
    for (const char *path : {"/abs_inside", "/abs_roundabout", "/etc_link/banner", "/etc/up_and_down",
                             "etc_link/../etc/banner"}) {
        SCOPED_TRACE(path);
        FILE *f = files_.fopen(path, "r");
        ASSERT_NE(f, nullptr);
        char line[32] = {};
        ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
        EXPECT_STREQ(line, "inside\n");
        std::fclose(f);
    }
    std::vector<std::string> names;
    ASSERT_EQ(files_.list_dir("/etc_link", names), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"banner", "up_and_down"}));
    errno = 0;
    EXPECT_EQ(files_.open("/loop_a", O_RDONLY), -1);
    EXPECT_EQ(errno, ELOOP);
    // O_NOFOLLOW still refuses a link in the last component, as open(2) does.
    EXPECT_EQ(files_.open("/abs_inside", O_RDONLY | O_NOFOLLOW), -1);
    EXPECT_EQ(errno, ELOOP);
    // A dangling link inside the root is created through, inside the root.
    link(in_root("/etc/fresh.txt"), "/fresh_link");
    const int fd = files_.open("/fresh_link", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(outside_.exists("/root/etc/fresh.txt"));
    // Exclusive creation never follows a link, as open(2).
    link(in_root("/etc/other.txt"), "/other_link");
    EXPECT_EQ(files_.open("/other_link", O_WRONLY | O_CREAT | O_EXCL, 0644), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(outside_.exists("/root/etc/other.txt"));
    expect_outside_untouched();
}

TEST_P(RootPathsTest, ARenameThatMustNotReplaceRefusesAnExistingName) {
    outside_.write("/root/a.txt", "a");
    outside_.write("/root/b.txt", "b");
    errno = 0;
    EXPECT_EQ(files_.rename_noreplace("/a.txt", "/b.txt"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(outside_.read("/root/b.txt"), "b");
    EXPECT_EQ(files_.rename_noreplace("/a.txt", "/c.txt"), 0);
    EXPECT_EQ(outside_.read("/root/c.txt"), "a");
}

// A kept directory stands for its path until a rename through the file face, which may have moved it,
// or until the call ends: a directory another process swaps in meanwhile is seen from the next call.
class KeptWalksTest : public RootPathsTest {};

TEST_P(KeptWalksTest, AKeptDirectoryGoesWithARenameAndWithTheCall) {
    auto write = [&](const char *path) {
        const int fd = files_.open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
        ::close(fd);
    };
    ASSERT_EQ(files_.mkdir("/d", 0755), 0);
    write("/d/a.txt");
    ASSERT_EQ(files_.rename("/d", "/moved"), 0);
    ASSERT_EQ(files_.mkdir("/d", 0755), 0);
    write("/d/b.txt");
    EXPECT_EQ(entries(in_root("/d")), (std::vector<std::string>{"b.txt"}));
    EXPECT_EQ(entries(in_root("/moved")), (std::vector<std::string>{"a.txt"}));

    // Swapped from outside the face while the call runs.
    ASSERT_EQ(::rename(in_root("/d").c_str(), in_root("/swapped").c_str()), 0);
    ASSERT_EQ(::mkdir(in_root("/d").c_str(), 0755), 0);
    write("/d/c.txt");
    EXPECT_EQ(entries(in_root("/swapped")), (std::vector<std::string>{"b.txt", "c.txt"}));
    keep_.reset();
    keep_.emplace();
    write("/d/e.txt");
    EXPECT_EQ(entries(in_root("/d")), (std::vector<std::string>{"e.txt"}));
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(Walks, RootPathsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Kept" : "FromTheRoot";
                         });
INSTANTIATE_TEST_SUITE_P(Walks, KeptWalksTest, ::testing::Values(true));

TEST(HostRootSlash, PathsAreTakenAsGiven) {
    ScopedHost host("/");
    auto &files = toka::host::files();
    EXPECT_EQ(files.resolve("image.bin"), "image.bin");
    EXPECT_EQ(files.resolve("../image.bin"), "../image.bin");
    EXPECT_EQ(files.resolve("/etc/../banner"), "/etc/../banner");
}

}  // namespace

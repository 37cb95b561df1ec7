// The files a user names for the maintenance actions, under a host root: outputs (core dump, FAT data,
// firmware CLI answer, ARM log) and the firmware image read by a flash all stay inside the root, whether
// the name is absolute, relative, climbs with "..", or passes a link. Observed from outside the root:
// nothing next to it is made, and what a link leads to outside it keeps its contents and mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "maintenance/maintenance_fixture.h"
#include "support/host_testing.h"

namespace toka::test {
namespace {

constexpr uint32_t kFileMissing = 39;

struct Output {
    const char *what;
    const char *group;
    const char *action;
    const char *extra;  // the parameter after the file name, or NULL
};
constexpr Output kOutputs[] = {
    {"core dump", "Quilmar0", "RetrieveTrivantaCoreDump", nullptr},
    {"FAT data", "Quilmar0/FATData", "RetrieveFATData", nullptr},
    {"firmware CLI answer", "Quilmar0", "RetrieveFwCliData", "ps"},
    {"ARM log", "Quilmar0/ExtFATData", "RetrieveARMLog", "RAM"},
};

class UserPaths : public MaintenanceTest {
  protected:
    UserPaths() : MaintenanceTest("qm3") {}
    void install_host() override {
        MaintenanceTest::install_host();
        host::install({nullptr, &sim, nullptr, &clock_});
    }
    void SetUp() override {
        MaintenanceTest::SetUp();
        adapter().fat = pattern(3, 5000);
        model().coredump.cli["ps"] = "task list\n";
        model().logs.string_table = pattern(11, 500);
        model().logs.ram_log = pattern(12, 64 * 8);
        model().logs.flash_log = pattern(13, 64);
        // A name no other run uses: whatever climbs out of the root would land beside it.
        escape_ = "escaped-" + std::filesystem::path(host_root()).filename().string();
        write_real(outside_.real("/victim.bin"), "keep");
        ::chmod(outside_.real("/victim.bin").c_str(), 0640);
        ::mkdir(outside_.real("/dir").c_str(), 0755);
        ::mkdir(host_path("/out").c_str(), 0755);
        ASSERT_EQ(::symlink(outside_.real("/victim.bin").c_str(), host_path("/out/link.bin").c_str()), 0);
        ASSERT_EQ(::symlink("../../../../../../../../victim.bin", host_path("/out/climbing.bin").c_str()), 0);
        ASSERT_EQ(::symlink(outside_.real("/dir").c_str(), host_path("/out/dir").c_str()), 0);
    }
    void TearDown() override {
        // Nothing should be there; should a run have climbed out, it must not litter the shared directory.
        std::remove(beside_root().c_str());
        MaintenanceTest::TearDown();
    }

    ActionRun output(const Output &o, const std::string &path) {
        std::vector<std::string> params{path};
        if (o.extra != nullptr) params.emplace_back(o.extra);
        return run(o.group, o.action, params);
    }
    std::string beside_root() const { return host_root() + "/../" + escape_; }
    static void write_real(const std::string &path, const std::string &text) {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    static int mode_of(const std::string &real) {
        struct stat st;
        return ::lstat(real.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }
    void expect_outside_untouched() {
        EXPECT_EQ(mode_of(beside_root()), -1) << "nothing is made beside the root";
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(outside_.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"dir", "victim.bin"}));
        EXPECT_TRUE(std::filesystem::is_empty(outside_.real("/dir")));
        FILE *f = std::fopen(outside_.real("/victim.bin").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char text[16] = {};
        EXPECT_EQ(std::fread(text, 1, sizeof text, f), 4u);
        std::fclose(f);
        EXPECT_STREQ(text, "keep");
        EXPECT_EQ(mode_of(outside_.real("/victim.bin")), 0640);
    }

    host::testing::FixedClock clock_;
    host::testing::TempRoot outside_;
    std::string escape_;
};

TEST_F(UserPaths, OutputsNamedInEveryFormLandInsideTheRoot) {
    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.what);
        const struct {
            std::string path, lands;
        } forms[] = {
            {"/../" + escape_, "/" + escape_},           {"../" + escape_, "/" + escape_},
            {"/out/../../../" + escape_, "/" + escape_}, {escape_, "/" + escape_},
            {"out/" + escape_, "/out/" + escape_},       {"/out/" + escape_, "/out/" + escape_},
        };
        for (const auto &form : forms) {
            SCOPED_TRACE(form.path);
            const ActionRun r = output(o, form.path);
            ASSERT_EQ(r.result, 0u) << r.status.text;
            EXPECT_FALSE(read_file(form.lands).empty());
            EXPECT_EQ(::unlink(host_path(form.lands).c_str()), 0);
        }
    }
    expect_outside_untouched();
}

TEST_F(UserPaths, AnOutputNamedThroughALinkLeadingOutNeverReachesItsTarget) {
    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.what);
        // The link is replaced by the new file, inside the root; what it led to stays as it was.
        for (const char *path : {"/out/link.bin", "/out/climbing.bin"}) {
            const ActionRun r = output(o, path);
            ASSERT_EQ(r.result, 0u) << path << ": " << r.status.text;
            struct stat st;
            ASSERT_EQ(::lstat(host_path(path).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
        }
        ASSERT_EQ(::unlink(host_path("/out/link.bin").c_str()), 0);
        ASSERT_EQ(::unlink(host_path("/out/climbing.bin").c_str()), 0);
        ASSERT_EQ(::symlink(outside_.real("/victim.bin").c_str(), host_path("/out/link.bin").c_str()), 0);
        ASSERT_EQ(::symlink("../../../../../../../../victim.bin", host_path("/out/climbing.bin").c_str()), 0);
        // A directory outside, reached through a link, is a directory that is not there.
        EXPECT_NE(output(o, "/out/dir/out.bin").result, 0u);
    }
    expect_outside_untouched();
}

TEST_F(UserPaths, AFirmwareImageIsReadOnlyFromInsideTheRoot) {
    write_file("/" + escape_, Bytes(4096, 0x5A));
    for (const std::string &path : {"/../" + escape_, "../" + escape_, escape_, "/out/../../" + escape_}) {
        const ActionRun r = run("Quilmar0", "UpgradeFlashROM", {path});
        EXPECT_NE(r.status.code, kFileMissing) << path << " is the file inside the root";
    }
    for (const char *path : {"/out/link.bin", "/out/climbing.bin", "/out/dir/image.wbk"}) {
        const ActionRun r = run("Quilmar0", "UpgradeFlashROM", {path});
        EXPECT_NE(r.result, 0u) << path;
        EXPECT_EQ(r.status.code, kFileMissing) << path << " leads out: a missing file";
    }
    expect_outside_untouched();
}

}  // namespace
}  // namespace toka::test

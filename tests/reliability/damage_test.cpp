// Every persisted iSCSI file, damaged in each way the field damages files, then a start-up: every sound
// record is back in the tree, the damaged lines (and only they) are in a fresh set-aside file, nothing
// an earlier damage set aside is lost, and nothing outside the host root is read or changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "reliability/persisted_files.h"
#include "support/host_testing.h"
#include "support/sim_fixture.h"
#include "support/tree_helpers.h"
#include "toka/toka.h"

namespace toka::test {
namespace {

constexpr char kDir[] = "/scratch/Tarvek";
constexpr char kKeys[2][40] = {"Quilmar0,iSCSIPhysicalHBA0,LogicalHBA0",
                               "Quilmar0,iSCSIPhysicalHBA1,LogicalHBA0"};
constexpr char kTexts[] = "Yes,Yes,None,None,None,,,,,Prohibited,Prohibited,Prohibited";

std::string lhba(int function) {
    return "Quilmar0/iSCSIPhysicalHBA" + std::to_string(function) + "/LogicalHBA0";
}

// One persisted file: its name, its sound lines and how the tree shows each line's record.
struct Persisted {
    const char *name;
    std::vector<std::string> lines;
    // The value the record of line i puts in the tree, and where it is read.
    std::vector<std::string> values;
    std::string (*where)(size_t line);
    // Each line is one function's record, and a lost one comes back as the default "Yes"; else the
    // records become instances in file order.
    bool per_function = false;
};

std::string target_line(const std::string &name, const std::string &ip) {
    return std::string(kKeys[0]) + "," + name + "," + ip +
           ",3260,,iqn.initiator,Yes,Yes,None,None,None,,,,,Static," +
           "Prohibited,Prohibited,Prohibited,True";
}

Persisted targets() {
    return {"savetgt.txt",
            {target_line("iqn.2001-05.com.example:a", "10.0.0.1"),
             target_line("iqn.2001-05.com.example:b", "10.0.0.2")},
            {"iqn.2001-05.com.example:a", "iqn.2001-05.com.example:b"},
            [](size_t line) { return lhba(0) + "/Target" + std::to_string(line) + "/TargetISCSIName"; }};
}

Persisted portals() {
    return {"savestp.txt",
            {std::string(kKeys[0]) + ",10.9.9.1,3260,00-00-00-00-00-00," + kTexts,
             std::string(kKeys[0]) + ",10.9.9.2,3260,00-00-00-00-00-00," + kTexts},
            {"10.9.9.1", "10.9.9.2"},
            [](size_t line) {
                return lhba(0) + "/Discovery/SendTargetPortal" + std::to_string(line) + "/IPAddress";
            }};
}

// Each function's own ImmediateData, "No": a lost record comes back as the default "Yes".
Persisted login_options() {
    return {"intr_logopts.txt",
            {std::string(kKeys[0]) + ",Yes,No,None,None,None,,,,,Prohibited,Prohibited,Prohibited",
             std::string(kKeys[1]) + ",Yes,No,None,None,None,,,,,Prohibited,Prohibited,Prohibited"},
            {"No", "No"},
            [](size_t line) { return lhba(static_cast<int>(line)) + "/InitiatorLoginOptions/ImmediateData"; },
            true};
}

// The files in the order of all_files(), for the test names.
constexpr const char *kFileNames[] = {"Targets", "Portals", "LoginOptions"};

std::vector<Persisted> all_files() {
    return {targets(), portals(), login_options()};
}

class DamageTest : public SimTest {
  protected:
    DamageTest() { defer_init(); }
    void install_host() override {
        SimTest::install_host();
        // The adapter's configuration was written by this library: its initiator records stay.
        for (auto &a : sim.host().adapters) a.config_signature[0] = 3;
        ASSERT_EQ(::mkdir(host_path("/scratch").c_str(), 0755) == 0 || errno == EEXIST, true);
        // The simulated host may have laid the directory out already.
        ASSERT_EQ(::mkdir(host_path(kDir).c_str(), 0700) == 0 || errno == EEXIST, true);
    }
    std::string real(const std::string &name) const { return host_path(std::string(kDir) + "/" + name); }
    std::string outside(const std::string &name) const { return outside_.real("/" + name); }
    void write_sound(const Persisted &file) {
        std::string text;
        for (const std::string &line : file.lines) text += line + "\n";
        write_whole(real(file.name), text);
    }
    // The tree holds the record of every line marked sound, and none of the others.
    void expect_records(const Persisted &file, const std::vector<bool> &sound) {
        for (size_t i = 0; i < file.lines.size(); ++i) {
            SCOPED_TRACE(std::string(file.name) + " line " + std::to_string(i));
            if (file.per_function) {
                EXPECT_EQ(property_value(file.where(i)).value_or("?"), sound[i] ? "No" : "Yes");
                continue;
            }
            size_t instance = 0;
            for (size_t j = 0; j < i; ++j) instance += sound[j] ? 1 : 0;
            const std::optional<std::string> value = property_value(file.where(instance));
            if (sound[i])
                EXPECT_EQ(value.value_or("?"), file.values[i]);
            else
                EXPECT_NE(value.value_or(""), file.values[i]);
        }
    }
    static int mode_of(const std::string &real_path) {
        struct stat st;
        return ::lstat(real_path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }
    static bool exists(const std::string &real_path) { return mode_of(real_path) >= 0; }

    host::testing::TempRoot outside_;
};

class EveryDamage : public DamageTest, public ::testing::WithParamInterface<std::tuple<int, DamageCase>> {};

TEST_P(EveryDamage, SoundRecordsComeBackAndOnlyDamagedLinesGoAside) {
    const auto [which, damage] = GetParam();
    const std::vector<Persisted> files = all_files();
    const Persisted &file = files[static_cast<size_t>(which)];
    for (const Persisted &f : files)
        if (f.name != file.name) write_sound(f);
    write_whole(real(std::string(file.name) + ".corrupt.1"), "an earlier damage\n");
    const Damaged d = apply_damage(damage.damage, real(file.name), file.lines, outside("linked.txt"));
    if (damage.damage == Damage::SymbolicLink) ::chmod(outside("linked.txt").c_str(), 0644);

    init();
    for (const Persisted &f : files)
        expect_records(f, f.name == file.name ? d.sound : std::vector<bool>(2, true));

    // The earlier set-aside file stays as it was; what this start-up set aside is in the next one.
    EXPECT_EQ(read_whole(real(std::string(file.name) + ".corrupt.1")).value_or(""), "an earlier damage\n");
    const std::string aside = real(std::string(file.name) + ".corrupt.2");
    if (d.aside_whole) {
        struct stat st;
        ASSERT_EQ(::lstat(aside.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0750u) << "a directory's mode is never changed";
        EXPECT_EQ(read_whole(aside + "/inside.txt").value_or(""), "left alone\n");
    } else if (!d.aside.empty()) {
        EXPECT_EQ(read_whole(aside).value_or("(missing)"), d.aside);
        EXPECT_EQ(mode_of(aside), 0600);
    } else {
        EXPECT_FALSE(exists(aside));
    }
    EXPECT_FALSE(exists(real(std::string(file.name) + ".corrupt.3")));

    // The file holds the sound lines, in order, as the library's own regular file of mode 0600.
    const std::string now = read_whole(real(file.name)).value_or("");
    size_t at = 0;
    for (size_t i = 0; i < file.lines.size(); ++i) {
        if (!d.sound[i]) continue;
        // A whole line: followed by its newline, or the last one of the file without it.
        at = now.find(file.lines[i], at);
        ASSERT_NE(at, std::string::npos) << "line " << i;
        at += file.lines[i].size();
        EXPECT_TRUE(at == now.size() || now[at] == '\n') << "line " << i;
    }
    if (exists(real(file.name))) {
        struct stat st;
        ASSERT_EQ(::lstat(real(file.name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }

    if (damage.damage == Damage::SymbolicLink) {
        std::string sound;
        for (const std::string &line : file.lines) sound += line + "\n";
        EXPECT_EQ(read_whole(outside("linked.txt")).value_or(""), sound) << "what the link pointed to";
        EXPECT_EQ(mode_of(outside("linked.txt")), 0644);
    }
}

std::string every_damage_name(const ::testing::TestParamInfo<std::tuple<int, DamageCase>> &info) {
    return std::string(kFileNames[std::get<0>(info.param)]) + "_" + std::get<1>(info.param).name;
}
INSTANTIATE_TEST_SUITE_P(PersistedFiles, EveryDamage,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::ValuesIn(kDamages)),
                         every_damage_name);

class TwoDamages : public DamageTest, public ::testing::WithParamInterface<int> {};

TEST_P(TwoDamages, TheSecondSetAsideFileNeverReplacesTheFirst) {
    const std::vector<Persisted> files = all_files();
    const Persisted &file = files[static_cast<size_t>(GetParam())];
    for (const Persisted &f : files) write_sound(f);
    const std::string path = real(file.name);
    auto damage = [&](const std::string &line) {
        std::string text = read_whole(path).value_or("");
        write_whole(path, line + "\n" + text);
    };
    damage("first damage");
    init();
    ASSERT_EQ(TOKA_exit(), 0u);
    damage("second damage");
    init();
    expect_records(file, {true, true});
    EXPECT_EQ(read_whole(path + ".corrupt.1").value_or(""), "first damage\n");
    EXPECT_EQ(read_whole(path + ".corrupt.2").value_or(""), "second damage\n");
    EXPECT_FALSE(exists(path + ".corrupt.3"));
}

std::string file_name(const ::testing::TestParamInfo<int> &info) {
    return kFileNames[info.param];
}
INSTANTIATE_TEST_SUITE_P(PersistedFiles, TwoDamages, ::testing::Values(0, 1, 2), file_name);

// What a rewrite killed half-way leaves beside a file (secrets among it) is gone after start-up; a
// link or a directory where a lock file goes is set aside, so writers can lock the file again.
TEST_F(DamageTest, LeftoverTemporariesGoAndUnsafeLockFilesAreSetAside) {
    for (const Persisted &f : all_files()) write_sound(f);
    for (const char *temporary :
         {"temp_tgt.txt", "temp_stp.txt", "temp_logopts.txt", "temp_cprof.txt", "libtoka.conf.tmp"})
        write_whole(real(temporary), "secret,half written");
    write_whole(outside("lock_victim"), "keep");
    ASSERT_EQ(::symlink(outside("lock_victim").c_str(), real("savetgt.txt.lock").c_str()), 0);
    ASSERT_EQ(::mkdir(real("savestp.txt.lock").c_str(), 0700), 0);
    init();
    for (const char *temporary :
         {"temp_tgt.txt", "temp_stp.txt", "temp_logopts.txt", "temp_cprof.txt", "libtoka.conf.tmp"})
        EXPECT_FALSE(exists(real(temporary))) << temporary;
    EXPECT_EQ(read_whole(outside("lock_victim")).value_or(""), "keep");
    struct stat st;
    ASSERT_EQ(::lstat(real("savetgt.txt.lock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(::lstat(real("savestp.txt.lock.corrupt.1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    for (const Persisted &f : all_files()) expect_records(f, {true, true});
}

// The level file and the profile file: a link in their place goes with its target untouched, a
// directory goes aside with its mode unchanged, and each file is made afresh as if it had been missing.
TEST_F(DamageTest, TheLevelFileAndTheProfileFileAreNeverUsedThroughALinkOrAsADirectory) {
    write_whole(outside("level_victim"), "TOKALogLevel 6\n");
    ::chmod(outside("level_victim").c_str(), 0640);
    ASSERT_EQ(::symlink(outside("level_victim").c_str(), real("libtoka.conf").c_str()), 0);
    write_whole(outside("profile_victim"), "serial,bus,1,0,0,NIC,0\n");
    ::chmod(outside("profile_victim").c_str(), 0640);
    ASSERT_EQ(::symlink(outside("profile_victim").c_str(), real("config_prof.txt").c_str()), 0);
    init();
    EXPECT_EQ(read_whole(outside("level_victim")).value_or(""), "TOKALogLevel 6\n");
    EXPECT_EQ(mode_of(outside("level_victim")), 0640);
    EXPECT_EQ(read_whole(outside("profile_victim")).value_or(""), "serial,bus,1,0,0,NIC,0\n");
    EXPECT_EQ(mode_of(outside("profile_victim")), 0640);
    struct stat st;
    ASSERT_EQ(::lstat(real("libtoka.conf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    if (::lstat(real("config_prof.txt").c_str(), &st) == 0) {
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
    ASSERT_EQ(TOKA_exit(), 0u);

    ASSERT_EQ(::unlink(real("libtoka.conf").c_str()), 0);
    ASSERT_EQ(::mkdir(real("libtoka.conf").c_str(), 0750), 0);
    init();
    ASSERT_EQ(::lstat(real("libtoka.conf.corrupt.1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    ASSERT_EQ(::lstat(real("libtoka.conf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace
}  // namespace toka::test

/*
 * Checks the services that depend on the host: version detection from release files, time and
 * system name, the stopwatch of each adapter, directory and file permissions, and data
 * compression. The fixture redirects host paths into a temporary directory and puts a settable
 * clock and a command recorder in place of the real ones, so each test first writes the files or
 * sets the time it needs and then calls the service. The stopwatch and the directory preparation
 * share the global toka_glob_timer. The compression tests work on memory alone and need no
 * fixture.
 */
#include "backend/host_services.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/node.h"
#include "support/host_testing.h"

namespace {

using toka::host::testing::FixedClock;
using toka::host::testing::RecordingCommands;
using toka::host::testing::ScopedHost;
using toka::host::testing::TempRoot;

// Counts the directory entries, which include "." and ".." and the descriptor opened for the
// reading itself. The number is therefore useful only when compared with another result of this
// function.
int open_descriptors() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

class HostServicesTest : public ::testing::Test {
  protected:
    mode_t mode(const char *host_path) const {
        struct stat st = {};
        // lstat describes a link itself and not its target. A failure gives 07777, a mode that
        // none of the tests expects, so a missing path cannot pass by accident.
        if (::lstat(root_.real(host_path).c_str(), &st) != 0) return 07777;
        return st.st_mode & 07777;
    }

    TempRoot root_;
    FixedClock clock_;
    RecordingCommands commands_;
    // Has to stay the last member. Its initializer uses the three members above, which are
    // constructed in declaration order, and it is destroyed first, while they still exist.
    ScopedHost host_{root_.path(), {nullptr, nullptr, &commands_, &clock_}};
};

TEST_F(HostServicesTest, EsxGenerationFromTheIdentityFiles) {
    struct Case {
        const char *name;
        const char *issue_net;  // NULL: no such file
        const char *banner;
        // The result is 2 if issue.net has an ESXi line or if a banner file exists, whatever the
        // banner says. It is 3 otherwise, also when there are no files at all.
        uint32_t generation;
    } cases[] = {
        {"esxi line", "Welcome\nVMware ESXi 5.5.0 build-1331820\n", nullptr, 2},
        {"esxi line and banner", "VMware ESXi 6.0\n", "VMware ESX 6.0\n", 2},
        {"no esxi line, banner", "VMware ESX 4.1\n", "VMware ESX 4.1\n", 2},
        {"no esxi line, no banner", "VMware ESX 4.1\n", nullptr, 3},
        {"banner only", nullptr, "anything\n", 2},
        {"no identity files", nullptr, nullptr, 3},
    };
    // Both files are removed at the start of each case, or those of the case before would decide
    // the result.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(root_.real("/etc/issue.net").c_str());
        ::unlink(root_.real("/etc/banner").c_str());
        if (c.issue_net != nullptr) {
            ASSERT_TRUE(root_.write("/etc/issue.net", c.issue_net));
        }
        if (c.banner != nullptr) {
            ASSERT_TRUE(root_.write("/etc/banner", c.banner));
        }
        int before = open_descriptors();
        EXPECT_EQ(TOKA_get_esx_version(), c.generation);
        // The count must match in every case, so files are closed on each way out, including an
        // early match.
        EXPECT_EQ(open_descriptors(), before);
    }
}

TEST_F(HostServicesTest, OsReleaseFromTheFirstReleaseFileThatOpens) {
    struct Case {
        const char *name;
        // The banner is preferred to the release file when both exist. Its first line with a
        // release number decides, and the first number on that line wins: "release 5.5" followed
        // by "release 6.0" gives 5 and 5.
        const char *banner;
        const char *vmware_release;
        uint32_t result, major, minor;
        const char *os_name;
    } cases[] = {
        {"first release text wins", "Server 5.0 (was 4.1)\n", nullptr, 0, 5, 0, "VMWare ESX Server"},
        {"first line that holds one", "welcome\nrelease 5.5\nrelease 6.0\n", nullptr, 0, 5, 5,
         "VMWare ESX Server"},
        {"banner before release file", "6.0\n", "4.0\n", 0, 6, 0, "VMWare ESX Server"},
        {"release file", nullptr, "VMware ESX Server 4.1\n", 0, 4, 1, "VMWare ESX Server"},
        {"no release text", "hello\n", nullptr, 0, 99, 99, "VMWare ESX Server"},
        {"no release file", nullptr, nullptr, 1, 99, 99, "unchanged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(root_.real("/etc/banner").c_str());
        ::unlink(root_.real("/etc/vmware-release").c_str());
        if (c.banner != nullptr) {
            ASSERT_TRUE(root_.write("/etc/banner", c.banner));
        }
        if (c.vmware_release != nullptr) {
            ASSERT_TRUE(root_.write("/etc/vmware-release", c.vmware_release));
        }
        // The presets tell written values from untouched ones. Without release text the call still
        // returns 0 and sets the name but leaves both numbers at 99, so a result of 0 does not
        // prove that they are valid. Without a file it returns 1 and changes nothing.
        uint32_t major = 99, minor = 99;
        char name[256] = "unchanged";
        int before = open_descriptors();
        EXPECT_EQ(TOKA_get_os_info(&major, &minor, name), c.result);
        EXPECT_EQ(open_descriptors(), before);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        EXPECT_STREQ(name, c.os_name);
    }
}

TEST_F(HostServicesTest, LocalTimeAndUtcBiasAtSeveralZones) {
    clock_.set_time(1710083045);  // 2024-03-10 15:04:05 UTC
    struct Case {
        long offset;
        // Minutes east of UTC in an unsigned 16-bit field. Five hours west is -300, which is
        // stored as 65236.
        uint16_t bias;
        // The date follows the local zone too: 15:04 UTC on the 10th is 01:04 on the 11th ten
        // hours further east.
        uint16_t day, hour, minute;
    } cases[] = {
        {0, 0, 10, 15, 4},
        {3600, 60, 10, 16, 4},
        {-5 * 3600, static_cast<uint16_t>(-300), 10, 10, 4},
        {5 * 3600 + 1800, 330, 10, 20, 34},
        {10 * 3600, 600, 11, 1, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset);
        clock_.set_utc_offset(c.offset);
        uint16_t month = 0, year = 0, hour = 0, day = 0, second = 0, minute = 0, spare = 0xBEEF,
                 bias = 0xBEEF;
        EXPECT_EQ(TOKA_get_system_time(&month, &year, &hour, &day, &second, &minute, &spare, &bias), 0u);
        EXPECT_EQ(bias, c.bias);
        EXPECT_EQ(month, 3);
        EXPECT_EQ(year, 2024);
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(hour, c.hour);
        EXPECT_EQ(minute, c.minute);
        EXPECT_EQ(second, 5);
        // This parameter is never written, so the caller's own value survives the call.
        EXPECT_EQ(spare, 0xBEEF);
    }
}

TEST_F(HostServicesTest, SystemNameIsBoundedByItsBuffer) {
    // The service may use 256 bytes. The extra one is a guard that shows whether the 300-character
    // name runs over.
    char name[257];
    std::memset(name, 'X', sizeof name);
    clock_.set_host_name("esx-01.lab");
    EXPECT_EQ(TOKA_get_system_name(name), 0u);
    EXPECT_STREQ(name, "esx-01.lab");

    clock_.set_host_name(std::string(300, 'h'));
    std::memset(name, 'X', sizeof name);
    EXPECT_EQ(TOKA_get_system_name(name), 0u);
    EXPECT_EQ(std::strlen(name), 255u);
    EXPECT_EQ(name[256], 'X');
}

// An adapter group as the stopwatch sees it: an instance group with its number.
struct FakeAdapter {
    // Links the node to its group and the group to its instance, all within the same object. A
    // copy would still point into the original, so an instance has to be used where it was built.
    explicit FakeAdapter(int32_t number) {
        instance.number = number;
        group.instance = &instance;
        node.kind = NODE_GROUP;
        node.payload = &group;
    }
    instance_record instance = {};
    group_payload group = {};
    toka_node node = {};
};

TEST_F(HostServicesTest, StopwatchMeasuresMillisecondsPerAdapter) {
    struct Case {
        time_t start_seconds;
        suseconds_t start_micros;
        time_t advance_seconds;
        suseconds_t advance_micros;
        // Whole milliseconds, with the rest dropped. From 1000.9 s plus 2.2 s the clock reads
        // 1003.1 s: 3 s less 800000 microseconds gives 2200, so the difference has to borrow from
        // the seconds. In the third case one microsecond crosses a second boundary and still
        // counts as 0.
        uint32_t milliseconds;
    } cases[] = {
        {1000, 0, 1, 500000, 1500},
        {1000, 900000, 2, 200000, 2200},  // across a second boundary
        {1000, 999999, 0, 1, 0},
        {1000, 0, 3600, 0, 3600000},
    };
    FakeAdapter adapter(3);
    for (const auto &c : cases) {
        clock_.set_time(c.start_seconds, c.start_micros);
        ASSERT_EQ(TOKA_start_clock(&adapter.node), 0u);
        // Adapter 3 is timed in slot 6, so the index into the table is not the plain adapter
        // number.
        EXPECT_EQ(toka_glob_timer[6].seconds, static_cast<uint32_t>(c.start_seconds));
        clock_.advance(c.advance_seconds, c.advance_micros);
        uint32_t ms = 0;
        ASSERT_EQ(TOKA_stop_clock(&adapter.node, &ms), 0u);
        EXPECT_EQ(ms, c.milliseconds);
    }

    clock_.set_time(2000);
    ASSERT_EQ(TOKA_start_clock(&adapter.node), 0u);
    clock_.set_time(1990);  // the clock was set back
    // The preset 77 shows that a 0 is really written. A start that lies after the stop has to give
    // 0, since an unsigned difference would wrap to a huge time.
    uint32_t ms = 77;
    ASSERT_EQ(TOKA_stop_clock(&adapter.node, &ms), 0u);
    EXPECT_EQ(ms, 0u);

    // Number 16 is refused, as is a null node, before a slot of the timer table is touched.
    FakeAdapter beyond(16);
    EXPECT_EQ(TOKA_start_clock(nullptr), 1u);
    EXPECT_EQ(TOKA_start_clock(&beyond.node), 1u);
    EXPECT_EQ(TOKA_stop_clock(nullptr, &ms), 1u);
    EXPECT_EQ(TOKA_stop_clock(&adapter.node, nullptr), 1u);
}

TEST_F(HostServicesTest, DirectoryPreparationOnClassicEsx) {
    // No identity files: classic ESX, which owns a missing "/scratch/".
    ASSERT_TRUE(root_.write("/etc/issue.net", "VMware ESX 4.1\n"));
    // The fill pattern makes it visible that preparing the directories also clears every stopwatch
    // slot. A measurement that is running at that moment loses its start time.
    std::memset(toka_glob_timer, 0xAB, sizeof toka_glob_timer);

    // The result is the host generation, 3 for classic ESX and 2 for ESXi, not an error code.
    EXPECT_EQ(TOKA_config_dir_permssions(), 3u);
    EXPECT_TRUE(root_.exists("/scratch/"));
    EXPECT_EQ(mode("/scratch/Tarvek/"), 0755u);
    for (const auto &stamp : toka_glob_timer) {
        EXPECT_EQ(stamp.seconds, 0u);
        EXPECT_EQ(stamp.microseconds, 0u);
    }
    EXPECT_TRUE(commands_.calls().empty());
}

TEST_F(HostServicesTest, DirectoryPreparationOnEsxiLeavesScratchAlone) {
    ASSERT_TRUE(root_.write("/etc/issue.net", "VMware ESXi 5.5\n"));
    ASSERT_TRUE(root_.write("/scratch/Tarvek/savetgt.txt", "Quilmar0,iSCSIPhysicalHBA0,LogicalHBA0\n"));
    ASSERT_TRUE(root_.write("/scratch/Tarvek/savestp.txt", "Quilmar0,iSCSIPhysicalHBA0,LogicalHBA0\n"));
    ASSERT_TRUE(root_.write("/scratch/Tarvek/config_prof.txt", "x\n"));
    // The modes set here differ from the ones the step assigns, so the checks below can tell a
    // mode that was changed from one that was left alone. /scratch itself must keep 0700 on ESXi.
    ASSERT_EQ(chmod(root_.real("/scratch").c_str(), 0700), 0);
    ASSERT_EQ(chmod(root_.real("/scratch/Tarvek").c_str(), 0777), 0);
    ASSERT_EQ(chmod(root_.real("/scratch/Tarvek/savetgt.txt").c_str(), 0644), 0);
    ASSERT_EQ(chmod(root_.real("/scratch/Tarvek/savestp.txt").c_str(), 0666), 0);
    ASSERT_EQ(chmod(root_.real("/scratch/Tarvek/config_prof.txt").c_str(), 0666), 0);
    int before = open_descriptors();

    EXPECT_EQ(TOKA_config_dir_permssions(), 2u);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(mode("/scratch/"), 0700u);
    EXPECT_EQ(mode("/scratch/Tarvek/"), 0755u);
    EXPECT_EQ(mode("/scratch/Tarvek/savetgt.txt"), 0600u);
    EXPECT_EQ(mode("/scratch/Tarvek/savestp.txt"), 0600u);
    EXPECT_EQ(mode("/scratch/Tarvek/config_prof.txt"), 0666u);  // not a file this step looks at
}

TEST_F(HostServicesTest, LogDirectoryIsCreatedWithItsParentsWithoutAShell) {
    ASSERT_TRUE(root_.write("/tmp/toka2d.log", "line\n"));
    ASSERT_EQ(chmod(root_.real("/tmp/toka2d.log").c_str(), 0666), 0);

    // The parents of the log directory do not exist yet, so each level has to be created. The log
    // file already present in /tmp is only reduced from 0666 to 0644.
    EXPECT_EQ(TOKA_config_log_dir_permissions(), 0u);
    EXPECT_EQ(mode("/var/opt/tarvek/toka/logs/"), 0755u);
    EXPECT_EQ(mode("/tmp/toka2d.log"), 0644u);
    EXPECT_TRUE(commands_.calls().empty());
    EXPECT_EQ(TOKA_config_log_dir_permissions(), 0u);  // already there
    EXPECT_EQ(mode("/var/opt/tarvek/toka/logs/"), 0755u);
}

TEST_F(HostServicesTest, OwnFilesRefuseLinksAndSecretFilesAreCreatedOwnerOnly) {
    ASSERT_TRUE(root_.write("/scratch/Tarvek/elsewhere.txt", "keep"));
    ASSERT_TRUE(root_.write("/images/real.bin", "image"));
    ASSERT_EQ(symlink(root_.real("/scratch/Tarvek/elsewhere.txt").c_str(),
                      root_.real("/scratch/Tarvek/temp_tgt.txt").c_str()),
              0);
    ASSERT_EQ(symlink(root_.real("/images/real.bin").c_str(), root_.real("/images/link.bin").c_str()), 0);

    // The name belongs to the program's own files, so a link in its place is refused. The content
    // "keep" shows that the target was not emptied before the refusal, which opening with "w"
    // would have done.
    EXPECT_EQ(TOKA_file_open("/scratch/Tarvek/temp_tgt.txt", "w"), nullptr);
    EXPECT_EQ(root_.read("/scratch/Tarvek/elsewhere.txt"), "keep");

    FILE *created = TOKA_file_open("/scratch/Tarvek/savetgt.txt", "a+");
    ASSERT_NE(created, nullptr);
    TOKA_file_close(created);
    // No separate call sets the mode here, so the file has to be owner-only from the moment it is
    // opened for the first time.
    EXPECT_EQ(mode("/scratch/Tarvek/savetgt.txt"), 0600u);

    FILE *user_file = TOKA_file_open("/images/link.bin", "rb");  // a user's own link is the user's choice
    ASSERT_NE(user_file, nullptr);
    TOKA_file_close(user_file);
    // Closing null and deleting a file that does not exist, as further down, are both accepted
    // without effect.
    TOKA_file_close(nullptr);
    EXPECT_EQ(TOKA_file_open(nullptr, "r"), nullptr);
    EXPECT_EQ(TOKA_file_open("/images/real.bin", nullptr), nullptr);

    TOKA_delete_file("/scratch/Tarvek/savetgt.txt");
    TOKA_delete_file("/scratch/Tarvek/absent.txt");
    EXPECT_FALSE(root_.exists("/scratch/Tarvek/savetgt.txt"));
}

TEST(CompressionTest, WorstCaseLengthCannotWrap) {
    struct Case {
        // The bound is the length plus 5 bytes for each started block of 16384 plus 6. One byte
        // gives 1 + 5 + 6 = 12, and 16385 bytes fill two blocks and add 16. Where the sum would
        // pass 32 bits the result stays at UINT32_MAX instead of wrapping to a small size.
        uint32_t n, bound;
    } cases[] = {
        {0, 6},
        {1, 12},
        {16384, 16384 + 11},
        {16385, 16385 + 16},
        {0x7FFFFFFFu, 0x7FFFFFFFu + 131072u * 5 + 6},
        {UINT32_MAX, UINT32_MAX},
    };
    for (const auto &c : cases) EXPECT_EQ(GetMaxCompressedLen(c.n), c.bound) << c.n;
}

TEST(CompressionTest, RoundTripAndDestinationsTooSmall) {
    std::vector<uint8_t> zeros(1000, 0);
    std::vector<uint8_t> packed(GetMaxCompressedLen(1001));
    uint32_t packed_length =
        CompressData(zeros.data(), 1000, packed.data(), static_cast<uint32_t>(packed.size()));
    // UINT32_MAX is the failure value of both functions and has to be ruled out before the result
    // is used as a length.
    ASSERT_NE(packed_length, UINT32_MAX);
    EXPECT_LT(packed_length, 100u);

    std::vector<uint8_t> restored(1000, 0xEE);
    EXPECT_EQ(UncompressData(packed.data(), packed_length, restored.data(), 1000), 1000u);
    EXPECT_EQ(restored, zeros);

    uint8_t tiny[2];
    EXPECT_EQ(CompressData(zeros.data(), 1000, tiny, sizeof tiny), UINT32_MAX);
    // A destination one byte too short is a failure, not a partial result.
    EXPECT_EQ(UncompressData(packed.data(), packed_length, restored.data(), 999), UINT32_MAX);
    // One missing byte at the end of the packed data is noticed as well, although all 1000 output
    // bytes would fit.
    EXPECT_EQ(UncompressData(packed.data(), packed_length - 1, restored.data(), 1000), UINT32_MAX);
    EXPECT_EQ(UncompressData(zeros.data(), 100, restored.data(), 1000), UINT32_MAX);  // not zlib data
}

TEST(CompressionTest, IncompressibleDataFitsTheWorstCaseLength) {
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(7);
    // 16384 and 16385 lie on either side of the block limit at which the worst-case length grows
    // by another 5 bytes.
    for (uint32_t length : {1u, 16384u, 16385u, 200000u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> data(length);
        for (auto &byte : data) byte = static_cast<uint8_t>(random());
        std::vector<uint8_t> packed(GetMaxCompressedLen(length));
        uint32_t packed_length =
            CompressData(data.data(), length, packed.data(), static_cast<uint32_t>(packed.size()));
        ASSERT_NE(packed_length, UINT32_MAX);
        std::vector<uint8_t> restored(length);
        EXPECT_EQ(UncompressData(packed.data(), packed_length, restored.data(), length), length);
        EXPECT_EQ(restored, data);
    }
}

}  // namespace

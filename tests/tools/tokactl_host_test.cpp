// The simulated host as a user meets it through tokactl runs on one persistent host root: what its
// adapters keep from one run to the next, what a second start of an unchanged host leaves alone, and what
// the site has to offer (a SendTargets portal, targets with logical units, event-log entries, virtual
// functions, a network that answers pings only where it has hosts, firmware files to flash).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "tokactl_runner.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Both paths run by display names from ROOT to the first iSCSI function of the first adapter. They
// are char arrays, so a command built from them has to start with a std::string, as in
// std::string("do ") + kTcpip; two arrays cannot be joined with +.
constexpr char kLhba[] = "Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0";
constexpr char kTcpip[] = "Quilmar0/iSCSIPhysicalHBA0/Network/TCPIPConfiguration";

// Each test gets its history from repeated runs on one host root. A call to run() starts the
// simulated host, carries out its commands and ends, so the next call finds only what was left on
// disk and stands for the host's next power-on. The tests about unchanged files call
// set_old_times() first, then files(), then run again and compare.
class TokactlHost : public toka::test::LibraryTest {
  protected:
    // The constructor runs before gtest calls SetUp(), so the request is already in place when the
    // base fixture sets itself up.
    TokactlHost() { defer_init(); }

    using Result = toka::test::TokactlResult;
    // One tokactl run of the commands, one a line, against the scenario on this test's root.
    Result run(const std::string &scenario, const std::string &commands) {
        // The batch is read from standard input ("-"), which is where the commands text goes. The
        // root is named on every call, because a simulated host without --root gets a temporary
        // one that goes when the run ends.
        return toka::test::run_tokactl({"--root", host_root(), "--simulate", scenario, "--batch", "-"},
                                       commands);
    }
    // Arguments follow --root as they are, with no scenario added. make-image is run this way, and
    // a caller that needs a host passes --simulate itself.
    Result tokactl(const std::vector<std::string> &args) {
        std::vector<std::string> all{"--root", host_root()};
        all.insert(all.end(), args.begin(), args.end());
        return toka::test::run_tokactl(all);
    }

    // Every file below the root with what a write would change: its inode (a rename makes a new one),
    // its size and its modification time, which set_old_times() set to a moment long past.
    std::map<std::string, std::string> files() const {
        // The map is ordered by path, so two snapshots compare equal whatever order the directory
        // walk takes. A file that appeared or went away makes them differ too, since its key is on
        // one side only. Directories are not recorded.
        std::map<std::string, std::string> out;
        for (const auto &e : std::filesystem::recursive_directory_iterator(host_root())) {
            if (!e.is_regular_file()) continue;
            struct stat st;
            if (::stat(e.path().c_str(), &st) != 0) continue;
            // The key is the path with the root's own prefix cut off, such as
            // /var/lib/toka-sim/host.state. The time is kept in whole seconds, which is enough
            // once set_old_times() has moved it away from the present.
            out[e.path().string().substr(host_root().size())] = std::to_string(st.st_ino) + " " +
                                                                std::to_string(st.st_size) + " " +
                                                                std::to_string(st.st_mtim.tv_sec);
        }
        return out;
    }
    // Without this, a file rewritten in place with the same size within the second of its first
    // write would look untouched. It has to come before the snapshot, because it changes the very
    // times that files() records.
    void set_old_times() const {
        for (const auto &e : std::filesystem::recursive_directory_iterator(host_root()))
            if (e.is_regular_file())
                std::filesystem::last_write_time(e.path(), std::filesystem::file_time_type{});
    }
};

// The first run makes four changes of different kinds: an address, a login option, a target and a
// session. The later runs only read, so whatever they show was brought back from disk.
TEST_F(TokactlHost, ASettingATargetWithItsSessionAndALoginOptionComeBackInTheNextRun) {
    const std::string target = std::string(kLhba) + "/Target0";
    Result r = run("qm3", std::string("do ") + kTcpip +
                              " ConfigureIPAddress IPAddress=192.168.5.40 SubnetMask=255.255.255.0\n"
                              "set " +
                              kLhba +
                              "/InitiatorLoginOptions/HeaderDigest CRC32C\n"
                              "do " +
                              kLhba +
                              " AddTarget TargetName=iqn.2010-04.com.example.storage:array1.db "
                              "IPAddress=192.168.100.11\n"
                              "do " +
                              target + " Login\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // The Login reports the group it made, so Session0 is known to come from this command here.
    // The next run has no Login and must still find it.
    EXPECT_THAT(r.out, HasSubstr("created " + target + "/Session0"));

    // The second start of the host, with nothing changed since the first one ended.
    set_old_times();
    const auto before = files();
    // Six reads, answered in this order by the six lines of the expected text. The last one reads
    // a logical unit below the target, which is there again although this run does not log in.
    const std::string reads = std::string("get ") + kTcpip +
                              "/InitiatorIPAddress\n"
                              "get " +
                              kLhba +
                              "/InitiatorLoginOptions/HeaderDigest\n"
                              "get " +
                              target +
                              "/TargetISCSIName\n"
                              "get " +
                              target +
                              "/Session0/SessionStatus\n"
                              "get " +
                              target +
                              "/Session0/Persistent\n"
                              "get " +
                              target + "/LUN1/LUNSize\n";
    const std::string expected =
        "192.168.5.40\nCRC32C\niqn.2010-04.com.example.storage:array1.db\nOpen\nTrue\n500.00 GB\n";
    r = run("qm3", reads);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, expected) << "the adapter logged its persistent entry in again at power-on";
    EXPECT_EQ(files(), before) << "a second start of an unchanged host writes no file";

    // A third start is held against the same snapshot, so the second run must not have left
    // anything behind that makes the next one write.
    r = run("qm3", reads);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(files(), before);
    // Comparing snapshots would also succeed for a host that stored nothing, so the state file is
    // checked by name.
    EXPECT_TRUE(std::filesystem::exists(host_path("/var/lib/toka-sim/host.state")));
}

// Adapters count from 0, so Quilmar15 is the last of the sixteen. The first run only reads a
// property of ROOT, which means that the files in the snapshot come from starting the host, not
// from a command.
TEST_F(TokactlHost, TheSixteenAdapterHostStartsASecondTimeWithoutWritingAFile) {
    ASSERT_EQ(run("max", "get TOKAServiceVersion\n").code, 0);
    set_old_times();
    const auto before = files();
    const Result r =
        run("max", "get Quilmar15/iSCSIPhysicalHBA1/LogicalHBA0/InitiatorLoginOptions/HeaderDigest\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "None\n");
    EXPECT_EQ(files(), before) << "the login-option records were kept, not written again";
}

TEST_F(TokactlHost, AFerroxHostStartsASecondTimeWithoutRewritingItsProfileFile) {
    ASSERT_EQ(run("ferrox", "get TOKAServiceVersion\n").code, 0);
    // The file has to be there before the snapshot is taken; otherwise equal snapshots would say
    // nothing about it.
    ASSERT_TRUE(std::filesystem::exists(host_path("/scratch/Tarvek/config_prof.txt")));
    set_old_times();
    const auto before = files();
    const Result r = run("ferrox", "get TOKAServiceVersion\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(files(), before) << "the profile file made anew holds what it held: it is not written";
}

// Everything happens in one batch, so each command builds on the ones before it: the portal is
// added, the refresh makes the targets it offers, and only then can Target1 and Target2 be logged
// in to and their logical units read.
TEST_F(TokactlHost, DiscoveryOnTheSitePortalMakesTargetsAndALoginMakesLogicalUnits) {
    const std::string discovery = std::string(kLhba) + "/Discovery";
    Result r = run("ferrox", "do " + discovery +
                                 " AddSendTargetPortal IPAddress=192.168.100.10 PortNumber=3260\n"
                                 "do " +
                                 discovery +
                                 " RefreshAvailableTargets\n"
                                 "get " +
                                 kLhba +
                                 "/Target1/TargetISCSIName\n"
                                 "get " +
                                 kLhba +
                                 "/Target1/TargetType\n"
                                 "do " +
                                 kLhba +
                                 "/Target1 Login\n"
                                 "do " +
                                 kLhba +
                                 "/Target2 Login\n"
                                 "get " +
                                 kLhba +
                                 "/Target1/LUN0/LUNSize\n"
                                 "get " +
                                 kLhba +
                                 "/Target1/LUN0/DeviceVendorName\n"
                                 "get " +
                                 kLhba +
                                 "/Target2/LUN0/BlockSize\n"
                                 "get " +
                                 kLhba + "/iSCSIStatistics/SessionCount\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // The blank after the path makes it match as a whole name: TargetPortal1 is not satisfied by a
    // TargetPortal10.
    for (const char *made : {"Target0/TargetPortal1", "Target1/TargetPortal0", "Target2/TargetPortal0",
                             "Target1/Session0", "Target1/LUN0", "Target2/LUN0"})
        EXPECT_THAT(r.out, HasSubstr("created " + std::string(kLhba) + "/" + made + " ")) << made;
    // The two reads follow each other, so matching both lines as one text ties the type to the
    // target whose name was just printed.
    EXPECT_THAT(r.out, HasSubstr("iqn.2010-04.com.example.storage:array1.backup\nDiscovered\n"));
    // In order: the size and the vendor name of Target1's unit, the block size of Target2's, and
    // the session count after the two logins. The vendor name keeps its padding, six letters and
    // two blanks to fill eight characters.
    EXPECT_THAT(r.out, HasSubstr("4.00 TB\nEXSTOR  \n4096\n2\n")) << "two open sessions";
}

TEST_F(TokactlHost, RefreshEventLogMakesTheAdaptersEntriesAndAClearLastsAcrossRuns) {
    Result r = run("qm3",
                   "do Quilmar0/EventLog RefreshEventLog\n"
                   "get Quilmar0/EventLog/EventLogEntry0/Description\n"
                   "get Quilmar0/EventLog/EventLogEntry5/Severity\n"
                   "get Quilmar0/EventLog/EventLogEntry5/Description\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // Entries count from 0, so EventLogEntry6 means that the refresh made at least seven.
    EXPECT_THAT(r.out, HasSubstr("created Quilmar0/EventLog/EventLogEntry6 "));
    EXPECT_THAT(
        r.out, HasSubstr("Management firmware load successful\nWarning\nEthernet link is down on Port :1\n"));

    // The clear is a run of its own without a refresh before it, so it does not depend on entries
    // the same run has listed.
    ASSERT_EQ(run("qm3", "do Quilmar0/EventLog ClearEventLog\n").code, 0);
    r = tokactl({"--simulate", "qm3", "get", "Quilmar0/EventLog/EventLogEntry0/ErrorCode"});
    EXPECT_EQ(r.code, 2) << "the firmware's log stayed empty: " << r.out;
}

TEST_F(TokactlHost, TheSriovScenarioShowsItsVirtualFunctionsAsNicLogicalHbas) {
    const Result r = run("ferrox-sriov",
                         "tree Quilmar0/NICPhysicalHBA1\n"
                         "get Quilmar0/NICPhysicalHBA0/SRIOVState\n"
                         "get Quilmar0/NICPhysicalHBA0/NICLogicalHBA3/LinkStatus\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // The gets print values without names, so these lines can only come from the tree. The four
    // functions are numbered 0 to 3, and the check after the loop rules out a fifth.
    for (int vf = 0; vf < 4; ++vf)
        EXPECT_THAT(r.out, HasSubstr("  NICLogicalHBA" + std::to_string(vf) + "/\n")) << vf;
    EXPECT_THAT(r.out, Not(HasSubstr("NICLogicalHBA4")));
    // The leading line break makes Enabled a whole line and not the end of a longer word.
    EXPECT_THAT(r.out, HasSubstr("\nEnabled\nUp\n"));
}

TEST_F(TokactlHost, AFlashOfAMadeImageChangesTheVersionsTheAdapterReports) {
    struct Case {
        const char *generation, *before, *after;
    } cases[] = {
        {"qm3", "10.6.144.21", "10.6.150.0"},
        {"ferrox", "12.0.261.2", "12.0.270.0"},
        {"vondrel", "2.1.4.0", "2.1.5.0"},
        {"qm2", "4.9.416.0", "4.9.420.0"},
    };
    // make-image does not create a missing directory; it ends with code 1 when the path has one.
    ASSERT_EQ(::mkdir(host_path("/images").c_str(), 0755), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.generation);
        const std::string file = std::string("/images/") + c.generation + ".img";
        // No VERSION is given, so the image gets the generation's default, which is what the
        // `after` column holds.
        Result r = tokactl({"make-image", c.generation, file});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "wrote " + host_path(file) + "\n") << "where the file is on this machine";
        r = run(c.generation,
                "get Quilmar0/FirmwareVersionOnFlash\n"
                "do Quilmar0 UpgradeFlashROM WBKFileName=" +
                    file +
                    "\n"
                    "get Quilmar0/FirmwareVersionOnFlash\n"
                    "get Quilmar0/ActiveFirmwareVersion\n");
        ASSERT_EQ(r.code, 0) << r.err;
        // The whole output is compared, so the upgrade itself must print nothing between the two
        // flash versions.
        EXPECT_EQ(r.out, std::string(c.before) + "\n" + c.after + "\n" + c.before + "\n")
            << "the new firmware waits in flash for the next power cycle";
        r = run(c.generation, "get Quilmar0/ActiveFirmwareVersion\n");
        EXPECT_EQ(r.out, std::string(c.after) + "\n");
    }
    // With a VERSION argument the image carries that version instead of the default, and flashing
    // it puts exactly that text in flash.
    const Result custom = tokactl({"make-image", "qm3", "/images/custom.img", "10.7.1.0"});
    ASSERT_EQ(custom.code, 0) << custom.err;
    EXPECT_EQ(run("qm3",
                  "do Quilmar0 UpgradeFlashROM WBKFileName=/images/custom.img\n"
                  "get Quilmar0/FirmwareVersionOnFlash\n")
                  .out,
              "10.7.1.0\n");
}

TEST_F(TokactlHost, MakeImageRefusesWhatItCannotMake) {
    // The text begins with the closing quote, so a row supplies only the part before it: "VERSION
    // 'banana" and this make the full message.
    const std::string not_a_version =
        "' is not a firmware version: four numbers joined by dots, such as 10.6.150.0";
    // The row with the long numbers has the right shape, four numbers and three dots, but 10 + 1 +
    // 10 + 1 + 8 + 1 + 1 = 32 characters, one over the limit, so it is refused for length alone.
    // The row that succeeds has to stay last: it creates /fw.img, and every refused row checks
    // that this file does not exist.
    struct Case {
        std::vector<std::string> args;
        // 2 when the arguments are refused, 1 when they are accepted but the file cannot be
        // written, 0 when the image is made.
        int code;
        // What standard error holds between "tokactl: " and the line break; not looked at in a row
        // with code 0.
        std::string message;
    } cases[] = {
        {{"make-image", "pyx", "/fw.img"},
         2,
         "no firmware file for 'pyx'; the generations are qm2, qm3, ferrox and vondrel"},
        {{"make-image", "qm3", ""}, 2, "make-image needs a FILE to write"},
        {{"make-image", "qm3", "/fw.img", "banana"}, 2, "VERSION 'banana" + not_a_version},
        {{"make-image", "qm3", "/fw.img", ""}, 2, "VERSION '" + not_a_version},
        {{"make-image", "qm3", "/fw.img", "-1.0.0.0"}, 2, "VERSION '-1.0.0.0" + not_a_version},
        {{"make-image", "qm3", "/fw.img", "10.6.150"}, 2, "VERSION '10.6.150" + not_a_version},
        {{"make-image", "qm3", "/fw.img", "10.6.150.0.1"}, 2, "VERSION '10.6.150.0.1" + not_a_version},
        {{"make-image", "qm3", "/fw.img", "10..150.0"}, 2, "VERSION '10..150.0" + not_a_version},
        {{"make-image", "qm3", "/fw.img", "10.6.150.0 "}, 2, "VERSION '10.6.150.0 " + not_a_version},
        {{"make-image", "qm3", "/fw.img", "1111111111.2222222222.33333333.4"},
         2,
         "a firmware version has at most 31 characters"},
        {{"make-image", "qm3", "/no/such/directory/fw.img"},
         1,
         "cannot write '" + host_path("/no/such/directory/fw.img") + "': No such file or directory"},
        {{"make-image", "qm3", "../../fw.img"}, 0, ""},
    };
    for (const Case &c : cases) {
        // The version is optional, so args[3] is read only in rows that have it.
        SCOPED_TRACE(c.args[1] + " " + c.args[2] + (c.args.size() > 3 ? " " + c.args[3] : ""));
        const Result r = tokactl(c.args);
        EXPECT_EQ(r.code, c.code);
        if (c.code != 0) {
            EXPECT_EQ(r.err, "tokactl: " + c.message + "\n");
            EXPECT_FALSE(std::filesystem::exists(host_path("/fw.img"))) << "nothing written";
        }
    }
    // A relative name is a path of the host root too, and ".." stops at the root.
    EXPECT_TRUE(std::filesystem::exists(host_path("/fw.img")));
    // Here FILE is left out altogether, where a row above gives it as an empty text.
    EXPECT_EQ(tokactl({"make-image", "qm3"}).code, 2);

    // The temporary root of --simulate goes when tokactl ends, and an image with it.
    const Result r = toka::test::run_tokactl({"--simulate", "qm3", "make-image", "qm3", "/fw.img"});
    // This run passes no --root, so it would write into the temporary root; it is refused with a
    // hint instead.
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, HasSubstr("name the root with --root"));
}

// Unlike the single command, a batch may make an image without --root, because the flash that uses
// it runs in the same process while the temporary root still exists.
TEST_F(TokactlHost, ABatchMakesAnImageInItsOwnTemporaryRootAndFlashesIt) {
    const Result r = toka::test::run_tokactl({"--simulate", "qm3", "-b", "-"},
                                             "make-image qm3 /fw.img 10.9.1.0\n"
                                             "do Quilmar0 UpgradeFlashROM WBKFileName=/fw.img\n"
                                             "get Quilmar0/FirmwareVersionOnFlash\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // The name of the temporary root is not known beforehand, so the pattern leaves that part of
    // the path open. MatchesRegex covers the whole output, so only these two lines may appear.
    EXPECT_THAT(r.out, MatchesRegex("wrote /.*/fw\\.img\n10\\.9\\.1\\.0\n"));
}

TEST_F(TokactlHost, MakeImageAnswersInJsonToo) {
    Result r = tokactl({"-j", "make-image", "qm3", "/fw.img"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"command\":\"make-image\",\"result\":0,\"status\":0,\"message\":\"\",\"file\":\"" +
                         host_path("/fw.img") + "\"}\n");
    EXPECT_EQ(r.err, "");
    r = tokactl({"-j", "make-image", "pyx", "/fw.img"});
    EXPECT_EQ(r.code, 2);
    // Refused arguments are reported under usage_error with code 2. A write that fails, as in the
    // next run, comes under message with result 1 and code 1, so a caller can tell the two apart.
    EXPECT_THAT(r.out, HasSubstr("\"usage_error\":\"no firmware file for 'pyx'"));
    r = tokactl({"-j", "make-image", "qm3", "/no/such/directory/fw.img"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.out, HasSubstr("\"message\":\"cannot write '" + host_path("/no/such/directory/fw.img")));
    EXPECT_THAT(r.out, HasSubstr("\"result\":1"));
    r = toka::test::run_tokactl({"-j", "--simulate", "qm3", "make-image", "qm3", "/fw.img"});
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.out, HasSubstr("\"usage_error\":\"make-image with --simulate"));
}

TEST_F(TokactlHost, APingReachesOnlyTheHostsOfTheSimulatedNetwork) {
    const std::string ping = std::string("do ") + kTcpip + " Ping IPAddress=";
    const Result r =
        run("qm3", ping + "192.168.5.1\n" + ping + "192.168.100.10\n" + ping + "192.168.100.12\n");
    ASSERT_EQ(r.code, 0) << "the gateway, the discovery portal, a target portal: " << r.err;
    // The unanswered ping has a run to itself, so the exit code and the error text belong to it
    // alone.
    const Result lost = run("qm3", ping + "10.99.99.99\n");
    EXPECT_EQ(lost.code, 1);
    EXPECT_THAT(lost.err, HasSubstr("status 53: Ping failed."));
}

TEST_F(TokactlHost, TheArpTableHoldsSixtyFourEntriesAndRefusesTheNext) {
    const std::string table = std::string(kTcpip) + "/ARPTable";
    std::string adds;
    // The gateway's entry is there already.
    for (int i = 2; i <= 64; ++i)
        adds += "do " + table + " AddARPTableEntry IPAddress=192.168.5." + std::to_string(100 + i) +
                " MACAddress=00:11:22:33:44:" + std::to_string(10 + i) + "\n";
    Result r = run("qm3", adds + "get " + table + "/ARPTableEntry63/IPAddress\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("192.168.5.164\n"));
    // The table starts over with each run, so the same adds fill it again. The extra address .200
    // and MAC ending 99 lie outside the ranges the loop uses, so the refusal comes from the full
    // table and not from a duplicate.
    r = run("qm3", adds + "do " + table +
                       " AddARPTableEntry IPAddress=192.168.5.200 MACAddress=00:11:22:33:44:99\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("status 130: Cannot add/delete ARP table entry."));
    // A refresh of the full table must keep the added entries and their numbering.
    r = run("qm3",
            adds + "do " + table + " RefreshARPTableEntry\nget " + table + "/ARPTableEntry63/IPAddress\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("192.168.5.164\n"));
    // Entry 1 is the first one the loop adds, after the gateway's entry 0, so its absence in a run
    // without adds shows that they are gone.
    EXPECT_EQ(run("qm3", "get " + table + "/ARPTableEntry1/IPAddress\n").code, 2)
        << "the ARP cache does not outlive a power cycle";
}

TEST_F(TokactlHost, SerialNumbersHaveTheirRealShape) {
    // The pattern has to match the whole output, line break included, so it fixes the length too:
    // 22 characters for qm3 and ferrox, 10 for vondrel.
    struct Case {
        const char *scenario, *pattern;
    } cases[] = {
        {"qm3", "Q3[0-9a-f]{20}\n"},
        {"ferrox", "FX[0-9a-f]{20}\n"},
        {"vondrel", "VN[0-9a-f]{8}\n"},
    };
    for (const Case &c : cases) {
        const Result r = run(c.scenario, "get Quilmar0/OEM/TarvekSerialNumber\n");
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_THAT(r.out, MatchesRegex(c.pattern)) << c.scenario;
    }
    EXPECT_EQ(run("qm3", "get Quilmar0/OEM/OEMSerialNumber\n").out, "OEMQM3T100231\n");
}

TEST_F(TokactlHost, ADamagedStateFileIsSetAsideAndTheHostStartsAsANewOne) {
    // The address is changed first, so that there is a stored setting whose loss can be seen after
    // the damage.
    ASSERT_EQ(run("qm3", std::string("do ") + kTcpip +
                             " ConfigureIPAddress IPAddress=192.168.5.40 SubnetMask=255.255.255.0\n")
                  .code,
              0);
    const std::string state = host_path("/var/lib/toka-sim/host.state");
    // Cutting the file to half its size leaves a beginning that may look right but lacks its end,
    // as a broken-off write would.
    std::filesystem::resize_file(state, std::filesystem::file_size(state) / 2);
    const Result r = run("qm3", std::string("get ") + kTcpip + "/InitiatorIPAddress\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "192.168.5.22\n");
    EXPECT_TRUE(std::filesystem::exists(state + ".damaged"));
}

}  // namespace

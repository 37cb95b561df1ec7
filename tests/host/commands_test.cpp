/*
 * Runs real programs through the POSIX command runner, then checks the recording runner and the
 * fixed clock that other tests install in its place. For both runners a return of 0 means that the
 * program ran, whatever its exit code, and -1 that it could not start, so the return value has to
 * be read before the CommandResult. The installed interfaces are shared by the whole process, so
 * the test that replaces them puts the POSIX ones back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "support/host_testing.h"

namespace {

using toka::host::CommandResult;

TEST(PosixCommandsTest, CapturesOutputAndExitCodes) {
    struct Case {
        std::vector<std::string> argv;
        int exit_code;
        std::string output;
        // Only whether there is error text is compared, because its wording depends on the system
        // and the locale.
        bool has_errors;
    } cases[] = {
        {{"echo", "hello", "world"}, 0, "hello world\n", false},
        {{"/bin/echo", "-n", "x"}, 0, "x", false},
        {{"false"}, 1, "", false},
        {{"ls", "/surely/not/here"}, 2, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argv[0]);
        CommandResult result;
        // The return value is 0 for "false" and the failing "ls" too; their failure shows only in
        // exit_code.
        ASSERT_EQ(toka::host::posix_commands().run(c.argv, result), 0);
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(!result.errors.empty(), c.has_errors);
    }
}

TEST(PosixCommandsTest, ShellMetacharactersReachTheProgramLiterally) {
    const std::string word = "a;b|c $(id) `id` > /tmp/x && *";
    CommandResult result;
    // The arguments are handed over one by one with no shell between, so nothing in the word is
    // expanded. printf adds no newline, which allows an exact comparison.
    ASSERT_EQ(toka::host::posix_commands().run({"printf", "%s", word}, result), 0);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, word);
}

TEST(PosixCommandsTest, AProgramThatCannotStartIsNotAResult) {
    CommandResult result;
    // Left-over text shows that run resets the result even when the program does not start.
    result.output = "stale";
    EXPECT_EQ(toka::host::posix_commands().run({"toka-no-such-program"}, result), -1);
    EXPECT_EQ(result.exit_code, -1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(toka::host::posix_commands().run({}, result), -1);
}

TEST(PosixCommandsTest, LargeOutputOnBothStreamsDoesNotStall) {
    // More than a pipe holds on each stream, written alternately.
    CommandResult result;
    ASSERT_EQ(
        toka::host::posix_commands().run(
            {"sh", "-c",
             "i=0; while [ $i -lt 2000 ]; do echo 0123456789012345678901234567890123456789; echo 0123456789012345678901234567890123456789 >&2; i=$((i+1)); done"},
            result),
        0);
    EXPECT_EQ(result.exit_code, 0);
    // Each stream gets 2000 lines of 40 digits and a newline, 82000 bytes, more than the usual
    // 65536 of a Linux pipe. Reading one stream to its end before the other would leave the
    // program blocked.
    EXPECT_EQ(result.output.size(), 2000u * 41);
    EXPECT_EQ(result.errors.size(), 2000u * 41);
}

TEST(RecordingCommandsTest, RecordsEveryCallAndAnswersFromTheScript) {
    toka::host::testing::RecordingCommands commands;
    commands.script("ethtool", 0, "driver: qm\n");
    commands.script("lspci", {3, "", "denied\n", false});
    commands.missing("modinfo");

    CommandResult result;
    // The script named "ethtool" answers for the full path as well.
    EXPECT_EQ(commands.run({"/sbin/ethtool", "-i", "vmnic0"}, result), 0);
    EXPECT_EQ(result.output, "driver: qm\n");
    EXPECT_EQ(commands.run({"lspci", "-n"}, result), 0);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.errors, "denied\n");
    EXPECT_EQ(commands.run({"modinfo", "qm"}, result), -1);
    // A program without a script succeeds with empty output.
    EXPECT_EQ(commands.run({"uname", "-r"}, result), 0);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, "");

    const std::vector<std::vector<std::string>> expected = {
        {"/sbin/ethtool", "-i", "vmnic0"}, {"lspci", "-n"}, {"modinfo", "qm"}, {"uname", "-r"}};
    EXPECT_EQ(commands.calls(), expected);
}

TEST(InstalledFacesTest, InstallReplacesOneFaceAndNullRestoresThePosixOne) {
    toka::host::testing::RecordingCommands commands;
    toka::host::testing::FixedClock clock;
    toka::host::install({nullptr, nullptr, &commands, &clock});
    EXPECT_EQ(&toka::host::commands(), &commands);
    EXPECT_EQ(&toka::host::clock(), &clock);
    EXPECT_EQ(&toka::host::files(), &toka::host::posix_files());
    // Must run before the local objects are destroyed, or the global pointers would dangle.
    toka::host::install({nullptr, nullptr, nullptr, nullptr});
    EXPECT_EQ(&toka::host::commands(), &toka::host::posix_commands());
    EXPECT_EQ(&toka::host::clock(), &toka::host::posix_clock());
}

TEST(FixedClockTest, LocalTimeCarriesTheOffsetAndSleepingDoesNotWait) {
    toka::host::testing::FixedClock clock;
    clock.set_time(86400 + 3600, 250000);  // 1970-01-02 01:00:00.25 UTC
    // 90000 seconds less 18000 leaves 72000, which is 20:00 on the first day.
    clock.set_utc_offset(-5 * 3600);
    struct tm tm = {};
    ASSERT_TRUE(clock.local_time(clock.now(), &tm));
    EXPECT_EQ(tm.tm_mday, 1);
    EXPECT_EQ(tm.tm_hour, 20);
    EXPECT_EQ(tm.tm_gmtoff, -5 * 3600);

    clock.sleep_seconds(3);
    // 250000 + 900000 microseconds carry one second and leave 150000; with the 3 seconds slept
    // that adds 4.
    clock.advance(0, 900000);
    EXPECT_EQ(clock.sleeps(), std::vector<unsigned>{3});
    EXPECT_EQ(clock.time_of_day().tv_sec, 86400 + 3600 + 4);
    EXPECT_EQ(clock.time_of_day().tv_usec, 150000);
}

}  // namespace

// The debug log's line format and filter, and the level file with ROOT's TOKADebugLevel.
#include "engine/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/host.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/host_testing.h"
#include "toka/toka.h"

namespace {

// Tue Mar  5 07:08:09 2024 UTC: a one-digit day shows the blank padding.
constexpr time_t kFixedTime = 1709622489;
// The text of kFixedTime as the log prints it: without the newline that ctime would add, and with
// two blanks before the 5.
constexpr char kTimeText[] = "Tue Mar  5 07:08:09 2024";

// Ends right after the key and its blank, so a test adds one digit to get the whole file. The
// library writes no newline after the level.
constexpr char kLevelFileHead[] =
    "#TOKALogLevel: Control the number of messages logged to the toka2d.log file.\n"
    "#Possible values are 0 - Disabled, 1 - FATAL, 2 - CRITICAL, 3 - ERROR, 4 - WARNING, 5 - INFORMATION, 6 - DEBUG.\n"
    "TOKALogLevel ";

using toka::test::file_text;
using toka::test::write_whole;

// The fixture leaves init() to the tests, so that each can first lay out the log, the level file
// or a directory in the wrong place.
class LogTest : public toka::test::LibraryTest {
  protected:
    LogTest() { defer_init(); }

    // A fixed time and process id make the start of each log line a constant that the tests can
    // compare in full.
    void install_host() override {
        clock_.set_time(kFixedTime);
        clock_.set_pid(4242);
        toka::host::install({nullptr, nullptr, nullptr, &clock_});
    }

    // Both settings are globals and would carry over into the next test. They are put back before
    // the base class takes its own part down.
    void TearDown() override {
        toka_debug_level = 0;
        toka_debug_subsystem = 3;
        LibraryTest::TearDown();
    }

    std::string log_path() const { return host_path("/tmp/toka2d.log"); }
    std::string level_path() const { return host_path("/scratch/Tarvek/libtoka.conf"); }
    void make_config_dir() const { ASSERT_EQ(::mkdir(host_path("/scratch/Tarvek").c_str(), 0755), 0); }

    // What the log gained since the last call.
    std::string new_log_text() {
        // The whole file is read and cut at the length seen last time: with 40 bytes seen and 65
        // in the file, the last 25 are returned. The minimum matters when the log has become
        // shorter, since substr throws for a start beyond the end.
        std::string all = file_text(log_path());
        std::string fresh = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        return fresh;
    }

    toka::host::testing::FixedClock clock_;
    size_t seen_ = 0;
};

TEST_F(LogTest, LineCarriesTimePidLevelWordAndMessage) {
    toka_open_log();
    ASSERT_NE(toka_log_fp, nullptr);
    // Three blanks follow the process id, and the level word comes directly after them, with no
    // blank between it and the message.
    const std::string prefix = std::string(kTimeText) + ",4242,   ";
    struct Case {
        int32_t configured;
        uint32_t source;
        int32_t level;
        const char *expected_word;  // nullptr: nothing written
    };
    // A message is written when its level is not above the configured one. With 0 configured
    // nothing is written, not even a message of level 0. Level 6 has no word of its own, so its
    // message follows the blanks directly.
    const Case cases[] = {
        {3, LOG_BACKEND, 3, "ERROR:"},    {3, LOG_BACKEND, 4, nullptr},   {6, LOG_ENGINE, 6, ""},
        {0, LOG_ENGINE, 1, nullptr},      {0, LOG_ENGINE, 0, nullptr},    {5, LOG_ENGINE, 1, "FATAL:"},
        {5, LOG_BACKEND, 2, "CRITICAL:"}, {5, LOG_ENGINE, 4, "Warning:"}, {5, LOG_BACKEND, 5, "INFO:"},
        {5, LOG_BACKEND, 6, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "configured " << c.configured << ", message level " << c.level);
        toka_debug_level = c.configured;
        pdebug(c.source, c.level, "%s: %d%%\n", "disk", 97);
        // Read in each case, also where nothing is expected, so that text from one case cannot be
        // counted in the next.
        const std::string written = new_log_text();
        if (c.expected_word == nullptr)
            EXPECT_EQ(written, "");
        else
            EXPECT_EQ(written, prefix + c.expected_word + "disk: 97%\n");
    }
}

TEST_F(LogTest, SourcesOutsideTheMaskAreNotWritten) {
    toka_open_log();
    toka_debug_level = 6;
    // Both messages have level 1 and the limit is 6, so only the source decides. The one from
    // LOG_BACKEND is dropped without a trace.
    toka_debug_subsystem = LOG_ENGINE;
    pdebug(LOG_BACKEND, 1, "back end\n");
    pdebug(LOG_ENGINE, 1, "engine\n");
    EXPECT_EQ(new_log_text(), std::string(kTimeText) + ",4242,   FATAL:engine\n");
}

TEST_F(LogTest, LongMessageIsWrittenWholeAndArgumentsAreNeverFormats) {
    toka_open_log();
    toka_debug_level = 6;
    const std::string long_text(5000, 'x');
    // The percent signs in the second argument must come out unchanged. They would be read as
    // conversions if the finished text were used as a format again. The 5000 letters show that the
    // line is not cut to a fixed length.
    pdebug(LOG_BACKEND, 6, "%s|%s\n", long_text.c_str(), "%n%s%x");
    EXPECT_EQ(new_log_text(), std::string(kTimeText) + ",4242,   " + long_text + "|%n%s%x\n");
}

TEST_F(LogTest, NothingIsWrittenWhileTheLogIsClosed) {
    // The level would let the message through; it is dropped because no log was opened, and pdebug
    // does not create the file itself.
    toka_debug_level = 6;
    pdebug(LOG_ENGINE, 1, "lost\n");
    EXPECT_NE(::access(log_path().c_str(), F_OK), 0);
}

TEST_F(LogTest, InitLogsThroughTheHostClockAndAppendsToEarlierRuns) {
    write_whole(log_path(), "an earlier run\n");
    make_config_dir();
    write_whole(level_path(), std::string(kLevelFileHead) + "6");
    init();  // reads level 6 only after its entering line
    // The first init started with the level still at 0, so its entering line was not written. Only
    // this second one, with level 6 in force, logs that line and the message about client 2.
    init();
    const std::string log = file_text(log_path());
    // A reverse search limited to position 0 is a test for the beginning of the text: the old line
    // must still come first.
    EXPECT_EQ(log.rfind("an earlier run\n", 0), 0u);
    const std::string line = std::string(kTimeText) + ",4242,   --- entering TOKA_init ---\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(kTimeText) + ",4242,   INFO:New client #2!\n"), std::string::npos) << log;
}

TEST_F(LogTest, LogPlantedAsSymbolicLinkIsNotFollowed) {
    const std::string victim = host_path("/victim");
    write_whole(victim, "keep\n");
    ASSERT_EQ(::symlink(victim.c_str(), log_path().c_str()), 0);
    init();
    // The link goes, what it pointed to stays as it was, and the log starts afresh in its place.
    ASSERT_NE(toka_log_fp, nullptr);
    toka_debug_level = 6;
    pdebug(LOG_ENGINE, 1, "goes to the new log\n");
    EXPECT_EQ(file_text(victim), "keep\n");
    struct stat st;
    // The check uses lstat because stat would follow a link that was still there and report the
    // regular file behind it.
    ASSERT_EQ(::lstat(log_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_NE(file_text(log_path()).find("goes to the new log\n"), std::string::npos);
}

TEST_F(LogTest, ADirectoryInTheLogsPlaceIsSetAside) {
    // A directory cannot be opened as a log. Start-up moves it to a numbered name beside the log
    // and goes on, so logging works and the directory is kept.
    ASSERT_EQ(::mkdir(log_path().c_str(), 0700), 0);
    init();
    ASSERT_NE(toka_log_fp, nullptr);
    struct stat st;
    ASSERT_EQ(::stat((log_path() + ".corrupt.1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "a directory's mode is never changed";
}

// ---- the level file -------------------------------------------------------------------------------

TEST_F(LogTest, LevelFileIsCreatedWithTheLevelInForceAndMode0644) {
    make_config_dir();
    // No level file exists yet, so the value in memory is what gets written. Creating the file
    // must not change the level itself.
    toka_debug_level = 4;
    EXPECT_EQ(TOKA_update_loglevel(), 0u);
    EXPECT_EQ(file_text(level_path()), std::string(kLevelFileHead) + "4");
    struct stat st;
    ASSERT_EQ(::stat(level_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(toka_debug_level, 4);
}

TEST_F(LogTest, MissingDirectoryLeavesTheLevelAlone) {
    toka_debug_level = 2;
    // Storing and reading each report 1 without the directory, while the update that combines them
    // still returns 0 and keeps the level at 2.
    EXPECT_EQ(TOKA_set_debug_level(), 1u);
    EXPECT_EQ(TOKA_get_debug_level(), 1u);
    EXPECT_EQ(TOKA_update_loglevel(), 0u);
    EXPECT_EQ(toka_debug_level, 2);
}

// The level must survive the next connect; a write that cannot store it is no success.
TEST_F(LogTest, DebugLevelWriteWithoutAWritableConfigurationDirectoryFails) {
    struct Case {
        const char *why;
        // Decides whether prepare runs before or after init(), that is, whether the directory
        // could not be made at all or was lost later.
        bool after_init;
        void (*prepare)(const std::string &root);
    };
    const Case cases[] = {
        {"a file stands where the directory belongs", false,
         [](const std::string &root) { write_whole(root + "/scratch/Tarvek", "not a directory"); }},
        {"the directory went away after start-up", true,
         [](const std::string &root) { std::filesystem::remove_all(root + "/scratch/Tarvek"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case begins from nothing, because the one before may have left a plain file where
        // the directory belongs.
        std::filesystem::remove_all(host_path("/scratch/Tarvek"));
        if (!c.after_init) c.prepare(host_root());
        init();
        if (c.after_init) c.prepare(host_root());
        uint32_t tag = 0;
        ASSERT_EQ(TOKA_get_node_tag(0, "TOKADebugLevel", &tag, 2), 0u);
        // The level in force after start-up is the value that a failed write has to leave behind,
        // in memory and in what a client reads back.
        const int32_t before = toka_debug_level;
        char value[256] = "5";
        // Level 5 is a valid value, so the failure can come only from storing it. The error text
        // has to name the file, so that the user can tell what to repair.
        EXPECT_EQ(TOKA_set_property_val(0, static_cast<int32_t>(tag), value, sizeof value), 1u);
        const toka::test::Status status = toka::test::last_status();
        EXPECT_EQ(status.code, 1u);
        EXPECT_NE(status.text.find("/scratch/Tarvek/libtoka.conf"), std::string::npos) << status.text;
        EXPECT_EQ(toka_debug_level, before);
        char read_back[256] = {};
        // Reading the property still succeeds without the file and gives the level in force.
        EXPECT_EQ(TOKA_get_property_val(0, static_cast<int32_t>(tag), read_back, sizeof read_back), 0u);
        EXPECT_EQ(std::string(read_back), std::to_string(before));
        while (toka_client_count() > 0) TOKA_exit();
    }
}

TEST_F(LogTest, DebugLogIsCreatedReadableByAllAndWritableByItsOwnerOnly) {
    // With an empty mask the file gets exactly the mode that the library asks for. The old mask is
    // put back right after init() because it belongs to the whole test process.
    const mode_t old_mask = ::umask(0);
    init();
    ::umask(old_mask);
    struct stat st;
    ASSERT_EQ(::stat(log_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(LogTest, LevelFileContentsAsWrittenByHand) {
    make_config_dir();
    struct Case {
        const char *contents;
        int32_t level;          // after reading, starting from 4
        const char *rewritten;  // the file afterwards when the library had to rewrite it
    };
    // A word that is not a number reads as 0 and is accepted. A number outside 0 to 6 is not
    // taken, and the file is rewritten with the level in force. When several lines are valid, the
    // last one wins.
    const Case cases[] = {
        {"TOKALogLevel 5\n", 5, nullptr},
        {"TOKALogLevel 5", 5, nullptr},
        {"TOKALogLevel  5\n", 5, nullptr},
        {"x TOKALogLevel 3\n", 0, nullptr},  // the second word is the key itself
        {"TOKALogLevel abc\n", 0, nullptr},
        {"TOKALogLevel\n", 4, nullptr},  // no key with its blank: not a key line
        {"#TOKALogLevel: 1\nTOKALogLevel 2\n", 2, nullptr},
        {"TOKALogLevel 9\n", 4, "4"},
        {"TOKALogLevel -1\n", 4, "4"},
        {"TOKALogLevel 99999999999999999999\n", 4, "4"},
        // Read completely before the rewrite: the valid line after the bad one still counts.
        {"TOKALogLevel 9\nTOKALogLevel 1\n", 1, "1"},
        {"TOKALogLevel 2\nTOKALogLevel 6\n", 6, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contents);
        write_whole(level_path(), c.contents);
        // Starting from 4, a result of 4 shows that the file had no usable level. It is set for
        // each case because the one before changed it.
        toka_debug_level = 4;
        EXPECT_EQ(TOKA_update_loglevel(), 0u);
        EXPECT_EQ(toka_debug_level, c.level);
        // For 9 followed by 1, the 9 is passed over and marks the file for rewriting, then the 1
        // is taken, so the new file ends in 1. A file that needs no rewrite must stay the same
        // byte for byte.
        EXPECT_EQ(file_text(level_path()), c.rewritten != nullptr ? std::string(kLevelFileHead) + c.rewritten
                                                                  : std::string(c.contents));
    }
}

// ---- ROOT's TOKADebugLevel ------------------------------------------------------------------------

class DebugLevelPropertyTest : public LogTest {
  protected:
    // The directory comes before init(), so that a level can be stored from the start. The tag can
    // be looked up only once init() has built the tree.
    void SetUp() override {
        LogTest::SetUp();
        make_config_dir();
        init();
        ASSERT_EQ(TOKA_get_node_tag(0, "TOKADebugLevel", &tag_, 2), 0u);
    }
    uint32_t tag_ = 0;
};

TEST_F(DebugLevelPropertyTest, SettingALevelTakesEffectAtOnceAndIsStored) {
    char value[256] = "6";
    EXPECT_EQ(TOKA_set_property_val(0, static_cast<int32_t>(tag_), value, sizeof value), 0u);
    EXPECT_EQ(toka_debug_level, 6);
    EXPECT_EQ(file_text(level_path()), std::string(kLevelFileHead) + "6");
    // Drops what was logged so far, so that the next comparison sees only the one line written at
    // the new level.
    new_log_text();
    pdebug(LOG_BACKEND, 6, "now visible\n");
    EXPECT_EQ(new_log_text(), std::string(kTimeText) + ",4242,   now visible\n");

    // One above the highest level. The call returns 1, the status holds code 6, and the level set
    // before stays.
    char too_high[256] = "7";
    EXPECT_EQ(TOKA_set_property_val(0, static_cast<int32_t>(tag_), too_high, sizeof too_high), 1u);
    EXPECT_EQ(toka::test::last_status().code, 6u);
    EXPECT_EQ(toka_debug_level, 6);
}

TEST_F(DebugLevelPropertyTest, ReadingFollowsAHandEditOfTheFile) {
    write_whole(level_path(), std::string(kLevelFileHead) + "2");
    char value[256] = {};
    // Reading the property goes back to the file first, so the edit reaches the caller, the level
    // in force and the value kept in the tree in one step.
    EXPECT_EQ(TOKA_get_property_val(0, static_cast<int32_t>(tag_), value, sizeof value), 0u);
    EXPECT_STREQ(value, "2");
    EXPECT_EQ(toka_debug_level, 2);
    EXPECT_EQ(toka::test::stored_value("TOKADebugLevel"), "2");
}

TEST_F(DebugLevelPropertyTest, UncheckedTextFromARestoreIsRefusedByTheHandler) {
    toka_debug_level = 3;
    // Puts a known level into the file first, so that the check after the loop can tell whether a
    // refused text was written.
    ASSERT_EQ(TOKA_set_debug_level(), 0u);
    toka_node *property = toka::test::find_node("TOKADebugLevel");
    ASSERT_NE(property, nullptr);
    for (const char *text : {"9", "abc", "", "33", "-1"}) {
        SCOPED_TRACE(text);
        char buffer[256] = {};
        std::snprintf(buffer, sizeof buffer, "%s", text);
        // The handler is called directly, without the checks that a client's write passes through.
        // The text 33 shows that the whole text counts and not just a first digit in range.
        EXPECT_EQ(handle_TOKADebugLevel(property, buffer, 1), 6u);
        EXPECT_EQ(toka_debug_level, 3);
    }
    EXPECT_EQ(file_text(level_path()), std::string(kLevelFileHead) + "3")
        << "an unusable level reached the file";
}

TEST_F(DebugLevelPropertyTest, DeletedLevelFileIsRecreatedAtTheNextConnect) {
    // Changed in memory only, and the file is then removed. The next init finds no file and writes
    // the level in force, 5, not a default.
    toka_debug_level = 5;
    ASSERT_EQ(::unlink(level_path().c_str()), 0);
    init();
    EXPECT_EQ(file_text(level_path()), std::string(kLevelFileHead) + "5");
    struct stat st;
    ASSERT_EQ(::stat(level_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

}  // namespace

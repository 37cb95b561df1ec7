// Marker-file locks and the whole-file lock between real processes, and the atomic rewrite.
#include "engine/locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "host/host.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/processes.h"

namespace {

// Real process ids (the locks are between processes) and sleeps that return at once, running a hook
// in place of the wait.
class HookClock final : public toka::host::Clock {
  public:
    // A constant clock keeps wall time out of the results.
    time_t now() override { return 1700000000; }
    bool local_time(time_t t, struct tm *out) override { return gmtime_r(&t, out) != nullptr; }
    // The length is recorded before the hook runs, so a hook that looks at sleeps already sees its
    // own wait. The hook is tested first because calling an empty std::function throws.
    void sleep_seconds(unsigned seconds) override {
        sleeps.push_back(seconds);
        if (during_sleep) during_sleep();
    }
    // The process id is asked for at each call and not kept, so a spawned child that inherits this
    // object reports its own number and not its parent's.
    int pid() override { return static_cast<int>(::getpid()); }
    std::string host_name() override { return "testhost"; }

    std::vector<unsigned> sleeps;
    // Left empty, a wait simply returns. A test that needs something to happen during the wait,
    // such as another process releasing the marker, sets it just before the call under test.
    std::function<void()> during_sleep;
};

using toka::test::Channel;
using toka::test::exit_code;
using toka::test::file_text;
using toka::test::spawn;

class LocksTest : public toka::test::LibraryTest {
  protected:
    LocksTest() { defer_init(); }
    // Only the clock is replaced. The other slots are null, and the tests still reach the disk
    // through toka::host::files(). The host gets the address of clock_, so clock_ has to be a
    // member and not a local of this method.
    void install_host() override { toka::host::install({nullptr, nullptr, nullptr, &clock_}); }

    // The access call follows symbolic links, so a link whose target is gone counts as absent.
    // F_OK asks for existence only, and permissions play no part.
    bool exists(const std::string &host_file) const {
        return ::access(host_path(host_file).c_str(), F_OK) == 0;
    }

    HookClock clock_;
};

// ---- marker locks ---------------------------------------------------------------------------------

TEST_F(LocksTest, MarkerIsTakenAtOnceAndASecondTakeWaitsOnceThenGivesUp) {
    EXPECT_EQ(toka_init_acquire_lock(), 0u);
    EXPECT_TRUE(exists("/tmp/toka_lock_init.txt"));
    EXPECT_TRUE(clock_.sleeps.empty());

    // The marker does not nest: the holder's own second take counts as busy. Its process is alive,
    // so the marker is not reclaimed; the call waits 3 seconds once, tries again and returns 1.
    EXPECT_EQ(toka_init_acquire_lock(), 1u);
    EXPECT_EQ(clock_.sleeps, std::vector<unsigned>{3});

    // The take that gave up must leave the first marker in place, so this release still succeeds.
    // The next one finds no marker and reports 1.
    EXPECT_EQ(toka_init_release_lock(), 0u);
    EXPECT_FALSE(exists("/tmp/toka_lock_init.txt"));
    EXPECT_EQ(toka_init_release_lock(), 1u);
}

TEST_F(LocksTest, AsicNamesThatCannotBeOneFileNameAreRefusedUntouched) {
    const std::string too_long(300, 'a');
    // The cast gives the null entry the same type as the literals; a bare nullptr would keep the
    // braced list from having one element type. The name x..y has no slash and could be a file
    // name, yet two dots in a row are enough to refuse it.
    for (const char *name : {static_cast<const char *>(nullptr), "", "a/b", "..", "x..y", "../../etc/passwd",
                             too_long.c_str()}) {
        SCOPED_TRACE(name != nullptr ? name : "(null)");
        // A refused name returns 1, the same value as a busy marker. What tells the two apart is
        // the empty list of sleeps checked after the loop: refusal comes before any wait.
        EXPECT_EQ(toka_acquire_lock(name), 1u);
        EXPECT_EQ(toka_release_lock(name), 1u);
    }
    std::vector<std::string> names;
    // An empty directory shows that no name left a marker behind, not even the 300 letters in a
    // shortened form.
    ASSERT_EQ(toka::host::files().list_dir("/tmp", names), 0);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(clock_.sleeps.empty());

    // A long name that fits is used whole, never cut.
    const std::string fits(236, 'b');
    // With the 10 characters of TOKA_ASIC_ and the 4 of .txt, 236 letters make a file name of 250
    // and, with /tmp/ in front, a path of 255. One letter more is refused.
    EXPECT_EQ(toka_acquire_lock(fits.c_str()), 0u);
    EXPECT_TRUE(exists("/tmp/TOKA_ASIC_" + fits + ".txt"));
    EXPECT_EQ(toka_acquire_lock((fits + "b").c_str()), 1u);
    EXPECT_EQ(toka_release_lock(fits.c_str()), 0u);
}

TEST_F(LocksTest, TwoAsicNamesUseTwoIndependentMarkers) {
    EXPECT_EQ(toka_acquire_lock("QM3-0"), 0u);
    EXPECT_EQ(toka_acquire_lock("QM3-1"), 0u);
    // The first marker is released while the second is still held, so a release that removed more
    // than its own file would show up in the next two checks.
    EXPECT_EQ(toka_release_lock("QM3-0"), 0u);
    EXPECT_TRUE(exists("/tmp/TOKA_ASIC_QM3-1.txt"));
    EXPECT_FALSE(exists("/tmp/TOKA_ASIC_QM3-0.txt"));
    EXPECT_EQ(toka_release_lock("QM3-1"), 0u);
}

TEST_F(LocksTest, AnotherProcessFindsTheMarkerBusyAndCannotReleaseIt) {
    ASSERT_EQ(toka_acquire_lock("asic"), 0u);
    // The marker is taken before the child is started, so the child meets a live holder. Its exit
    // code tells which step went wrong: 1 for a take that did not report busy, 2 for a release
    // that was not refused.
    pid_t child = spawn([] {
        if (toka_acquire_lock("asic") != 1) return 1;
        if (toka_release_lock("asic") != 1) return 2;
        return 0;
    });
    EXPECT_EQ(exit_code(child), 0);
    EXPECT_TRUE(exists("/tmp/TOKA_ASIC_asic.txt"));
    EXPECT_EQ(toka_release_lock("asic"), 0u);
}

TEST_F(LocksTest, MarkerOfAHolderThatDiedIsReclaimed) {
    // The exit code is collected before the parent tries, so by then the holder's process is gone
    // and its id no longer names a running process.
    pid_t child = spawn([] { return toka_init_acquire_lock() == 0 ? 0 : 1; });  // exits holding it
    ASSERT_EQ(exit_code(child), 0);
    ASSERT_TRUE(exists("/tmp/toka_lock_init.txt"));

    // A dead holder is noticed on the first try, so there is no wait. The marker's text is the
    // holder's process id and a newline, and after the reclaim it must be the id of this process.
    EXPECT_EQ(toka_init_acquire_lock(), 0u);
    EXPECT_TRUE(clock_.sleeps.empty());
    EXPECT_EQ(file_text(host_path("/tmp/toka_lock_init.txt")), std::to_string(::getpid()) + "\n");
    EXPECT_EQ(toka_init_release_lock(), 0u);
}

TEST_F(LocksTest, MarkerNotMadeByAHolderIsNeverTakenForAbandoned) {
    // An empty marker names no process, so nothing proves that its holder died. It counts as busy
    // for a take, and a release refuses it because it does not name the caller.
    std::ofstream(host_path("/tmp/toka_lock_init.txt")).close();
    EXPECT_EQ(toka_init_acquire_lock(), 1u);
    EXPECT_EQ(toka_init_release_lock(), 1u);
    EXPECT_TRUE(exists("/tmp/toka_lock_init.txt"));
}

TEST_F(LocksTest, MarkerReleasedDuringTheWaitIsTakenAfterIt) {
    // Two channels fix the order: taken tells the parent that the child holds the marker, and go
    // tells the child to release it.
    Channel taken, go;
    pid_t holder = spawn([&] {
        if (toka_init_acquire_lock() != 0) return 1;
        taken.send('t');
        go.receive();
        return toka_init_release_lock() == 0 ? 0 : 2;
    });
    // Without this wait the parent could try first, take the free marker and never reach the sleep
    // that the test is about.
    ASSERT_EQ(taken.receive(), 't');
    int holder_result = -1;
    // Runs inside the parent's one wait. It lets the child release the marker and collects its
    // exit code, so the marker is certainly gone when the sleep returns and the second try begins.
    clock_.during_sleep = [&] {
        go.send('g');
        holder_result = exit_code(holder);
    };
    EXPECT_EQ(toka_init_acquire_lock(), 0u);
    // A value of -1 here would mean that the hook never ran, and 2 that the child could not
    // release its marker.
    EXPECT_EQ(holder_result, 0);
    EXPECT_EQ(clock_.sleeps, std::vector<unsigned>{3});
    EXPECT_TRUE(exists("/tmp/toka_lock_init.txt"));
    EXPECT_EQ(toka_init_release_lock(), 0u);
}

TEST_F(LocksTest, OnlyOneOfManyRacingProcessesTakesTheMarker) {
    constexpr int kRacers = 8;
    Channel start, results, done;
    std::vector<pid_t> racers;
    for (int i = 0; i < kRacers; ++i) {
        // Each racer blocks on start until all of them exist, which brings their attempts close
        // together.
        racers.push_back(spawn([&] {
            start.receive();
            // A loser goes through its wait and second try before it answers L. The sleep returns
            // at once, so the race stays short.
            const char result = toka_acquire_lock("race") == 0 ? 'W' : 'L';
            results.send(result);
            done.receive();  // hold on until every racer has tried
            return 0;
        }));
    }
    for (int i = 0; i < kRacers; ++i) start.send('s');
    int winners = 0;
    for (int i = 0; i < kRacers; ++i) winners += results.receive() == 'W';
    // Sent only after all eight results are in. A winner that exited earlier would leave the
    // marker of a dead process, which a slower racer could reclaim, and the count would come to
    // two.
    for (int i = 0; i < kRacers; ++i) done.send('d');
    for (pid_t pid : racers) EXPECT_EQ(exit_code(pid), 0);
    EXPECT_EQ(winners, 1);
}

TEST_F(LocksTest, MarkerPlantedAsSymbolicLinkIsNotFollowed) {
    const std::string victim = host_path("/victim");
    std::ofstream(victim) << "keep";
    // The link stands where the marker belongs and points at a file with known text. Opening
    // through it would create, cut or overwrite that file, so both calls must refuse and the text
    // must stay.
    ASSERT_EQ(::symlink(victim.c_str(), host_path("/tmp/toka_lock_init.txt").c_str()), 0);
    EXPECT_EQ(toka_init_acquire_lock(), 1u);
    EXPECT_EQ(toka_init_release_lock(), 1u);
    EXPECT_EQ(file_text(victim), "keep");
}

TEST_F(LocksTest, HooksDoNothing) {
    EXPECT_EQ(toka_lock_init(), 0u);
    EXPECT_EQ(toka_lock_free(), 0u);
}

// ---- the whole-file lock --------------------------------------------------------------------------

class FileLockTest : public LocksTest {
  protected:
    // The base runs first because mkdir makes a single level: the /scratch directory has to exist
    // by then.
    void SetUp() override {
        LocksTest::SetUp();
        ASSERT_EQ(::mkdir(host_path("/scratch/Tarvek").c_str(), 0755), 0);
    }
    // A static constant, so that the worker lambdas can name it without capturing the fixture.
    static constexpr char kTarget[] = "/scratch/Tarvek/savetgt.txt";

    std::string target() const { return host_path(kTarget); }

    // Whether another process could take the lock on the file right now, without waiting.
    bool lockable_elsewhere(const std::string &real_path) {
        // The child opens the file itself, because a flock lock belongs to the open file and not
        // to the process. The lock it gains ends with its exit, so the probe changes nothing. The
        // file must exist: a failed open, code 2, also counts as not lockable.
        pid_t child = spawn([&] {
            int fd = ::open(real_path.c_str(), O_RDONLY);
            if (fd < 0) return 2;
            return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
        });
        return exit_code(child) == 0;
    }
};

TEST_F(FileLockTest, ReadModifyRenameCyclesOfSeveralProcessesLoseNoUpdate) {
    constexpr int kProcesses = 4;
    constexpr int kIncrements = 100;
    std::vector<pid_t> workers;
    for (int p = 0; p < kProcesses; ++p) {
        workers.push_back(spawn([] {
            for (int i = 0; i < kIncrements; ++i) {
                // The lock is taken by the constructor and kept until the end of this loop body,
                // so reading, adding and committing form one step for the other processes. Two
                // processes reading the same number would otherwise both write its successor.
                toka::FileRewrite rewrite(kTarget);
                std::string current;
                if (!rewrite.locked() || rewrite.read_current(current) != 0) return 1;
                // No file yet reads as success with empty text, so the first cycle writes 1. Four
                // processes with 100 cycles each must end at 400.
                const int value = current.empty() ? 0 : std::stoi(current);
                if (rewrite.commit(std::to_string(value + 1) + "\n") != 0) return 2;
            }
            return 0;
        }));
    }
    for (pid_t pid : workers) EXPECT_EQ(exit_code(pid), 0);
    EXPECT_EQ(file_text(target()), std::to_string(kProcesses * kIncrements) + "\n");
    EXPECT_NE(::access((target() + ".tmp").c_str(), F_OK), 0);
}

TEST_F(FileLockTest, LockIsHeldUntilTheRewriteEndsWhateverElseIsClosed) {
    {
        toka::FileRewrite rewrite(kTarget);
        ASSERT_TRUE(rewrite.locked());
        // Another descriptor of the lock file opened and closed in the holder: a record lock would be
        // gone now.
        ::close(::open((target() + ".lock").c_str(), O_RDONLY));
        // The lock is on a separate file beside the target. The commit renames a new file over the
        // target, and a lock on the old target would stay with the replaced file.
        EXPECT_FALSE(lockable_elsewhere(target() + ".lock"));
        ASSERT_EQ(rewrite.commit("new\n"), 0);
        EXPECT_FALSE(lockable_elsewhere(target() + ".lock")) << "the rename must not end the lock";
    }
    // The destructor, not the commit, gives the lock back.
    EXPECT_TRUE(lockable_elsewhere(target() + ".lock"));
    EXPECT_EQ(file_text(target()), "new\n");
}

TEST_F(FileLockTest, EveryNewVersionGetsTheLibrarysModeAndSecretsStayPrivate) {
    using Content = toka::FileRewrite::Content;
    struct Case {
        const char *path;
        int existing_mode;  // -1: no target yet
        mode_t mode;
        Content content;
        mode_t expected;
    };
    constexpr const char *kPlain = "/scratch/Tarvek/config_prof.txt";
    const Case cases[] = {
        {kPlain, -1, 0644, Content::Plain, 0644},
        {kPlain, 0640, 0644, Content::Plain, 0644},
        {kPlain, 0666, 0644, Content::Plain, 0644},
        {kPlain, 0600, 0644, Content::Plain, 0644},
        {kPlain, -1, 0644, Content::Secret, 0600},
        {kPlain, 0644, 0644, Content::Secret, 0600},
        // The files that hold iSCSI records and secrets stay private even when a writer forgets to say so.
        {kTarget, -1, 0644, Content::Plain, 0600},
        {kTarget, 0666, 0644, Content::Plain, 0600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << ", existing " << std::oct << c.existing_mode);
        const std::string real = host_path(c.path);
        ::unlink(real.c_str());
        if (c.existing_mode >= 0) {
            std::ofstream(real) << "old\n";
            // The mode is set after creation because the umask would take bits away from a mode
            // given while creating.
            ASSERT_EQ(::chmod(real.c_str(), static_cast<mode_t>(c.existing_mode)), 0);
        }
        // Declared inside the loop so that its lock is gone before the next case opens the same
        // path.
        toka::FileRewrite rewrite(c.path, c.mode, c.content);
        std::string current;
        // Starts as true, so the cases without a target prove that read_current sets it to false.
        bool existed = true;
        ASSERT_EQ(rewrite.read_current(current, &existed), 0);
        EXPECT_EQ(existed, c.existing_mode >= 0);
        EXPECT_EQ(current, c.existing_mode >= 0 ? "old\n" : "");
        ASSERT_EQ(rewrite.commit("new\n"), 0);
        // One rewrite commits once. The second call returns 1 and the text of the first stays in
        // place.
        EXPECT_EQ(rewrite.commit("again\n"), 1);
        struct stat st;
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(file_text(real), "new\n");
    }
}

TEST_F(FileLockTest, AbandonedOrFailedRewriteLeavesTheOldVersion) {
    std::ofstream(target()) << "old\n";
    {
        // This rewrite goes out of scope without a commit. It names its own temporary file, which
        // must not be left behind.
        toka::FileRewrite rewrite(kTarget, 0644, toka::FileRewrite::Content::Plain,
                                  "/scratch/Tarvek/temp_tgt.txt");
        ASSERT_TRUE(rewrite.locked());
    }
    EXPECT_EQ(file_text(target()), "old\n");
    EXPECT_NE(::access(host_path("/scratch/Tarvek/temp_tgt.txt").c_str(), F_OK), 0);

    // A temporary file that cannot be made (a directory stands in its way) fails the commit.
    ASSERT_EQ(::mkdir((target() + ".tmp").c_str(), 0755), 0);
    {
        toka::FileRewrite rewrite(kTarget);
        EXPECT_EQ(rewrite.commit("new\n"), 1);
    }
    EXPECT_EQ(file_text(target()), "old\n");

    // Without the directory no lock can be had. The object can still be made; locked() says false,
    // and reading and committing both return 1.
    toka::FileRewrite nowhere("/scratch/Missing/file.txt");
    EXPECT_FALSE(nowhere.locked());
    std::string current;
    EXPECT_EQ(nowhere.read_current(current), 1);
    EXPECT_EQ(nowhere.commit("x"), 1);
}

TEST_F(FileLockTest, LockFileCallsExcludeOtherProcesses) {
    std::ofstream(target()) << "data\n";
    FILE *stream = toka::host::files().fopen(kTarget, "r+");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(toka_lock_file(stream), 0u);
    EXPECT_FALSE(lockable_elsewhere(target()));
    EXPECT_EQ(toka_unlock_file(stream), 0u);
    EXPECT_TRUE(lockable_elsewhere(target()));

    // A second process waits in toka_lock_file until the holder closes the file.
    EXPECT_EQ(toka_lock_file(stream), 0u);
    Channel ready, got;
    // The child must drop its inherited descriptor first. While it stays open, the parent's fclose
    // does not end the lock, and the child would wait for a lock that it keeps alive itself.
    pid_t waiter = spawn([&] {
        ::close(fileno(stream));  // the inherited descriptor shares the holder's lock
        FILE *own = toka::host::files().fopen(kTarget, "r+");
        if (own == nullptr) return 1;
        ready.send('r');
        if (toka_lock_file(own) != 0) return 2;
        got.send('g');
        return 0;
    });
    ASSERT_EQ(ready.receive(), 'r');
    // The file is closed without an unlock, so the release has to come from the closing. It does
    // not matter whether the child is already waiting by then: it gets the lock either way.
    std::fclose(stream);
    EXPECT_EQ(got.receive(), 'g');
    EXPECT_EQ(exit_code(waiter), 0);
}

TEST_F(FileLockTest, FailuresAreLogged) {
    std::ofstream(host_path("/tmp/toka2d.log")).close();
    toka_open_log();
    toka_debug_level = 3;
    EXPECT_EQ(toka_lock_file(nullptr), 1u);
    EXPECT_EQ(toka_unlock_file(nullptr), 1u);
    // The level is a global that outlives this test, so it goes back to 0 before the checks.
    toka_debug_level = 0;
    const std::string log = file_text(host_path("/tmp/toka2d.log"));
    EXPECT_NE(log.find("ERROR:toka_lock_file Failed to get file lock\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR:toka_unlock_file Failed to unlock file\n"), std::string::npos) << log;
}

}  // namespace

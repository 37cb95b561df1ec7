// Writers of persisted files killed at random moments: the level file through ROOT's TOKADebugLevel,
// and a file through the rewrite helper. Whenever the writer dies, the file holds a whole version (the
// one before the write that was cut off, or the one it was writing), never an empty or partial one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "engine/locks.h"
#include "reliability/persisted_files.h"
#include "support/fixture.h"
#include "support/restart.h"
#include "toka/toka.h"

namespace toka::test {
namespace {

constexpr int kKills = 150;  // per file, at least

class CrashTest : public LibraryTest {
  protected:
    CrashTest() { defer_init(); }
    void SetUp() override {
        LibraryTest::SetUp();
        ASSERT_EQ(::mkdir(host_path("/scratch/Tarvek").c_str(), 0755), 0);
    }

    // A temporary file beside the target means the kill came while a new version was being written;
    // the next writer replaces it, the test counts and removes it.
    bool interrupted_rewrite(const std::string &target) {
        const std::string temporary = host_path(target + ".tmp");
        if (::access(temporary.c_str(), F_OK) != 0) return false;
        ::unlink(temporary.c_str());
        return true;
    }

    KillLoop loop_{20261226};
};

TEST_F(CrashTest, LevelFileIsAWholeVersionWhereverItsWriterIsKilled) {
    const std::string level_file = "/scratch/Tarvek/libtoka.conf";
    write_whole(host_path(level_file), level_file_text(3));
    int interrupted = 0;
    int kill = 0;
    for (; keep_killing(kill, kKills, interrupted); ++kill) {
        uint32_t tag = 0;
        loop_.run_and_kill(
            [&] { return TOKA_init() == 0 && TOKA_get_node_tag(0, "TOKADebugLevel", &tag, 2) == 0; },
            [&, i = 0]() mutable {
                char value[256];
                std::snprintf(value, sizeof value, "%d", i++ % 7);
                return TOKA_set_property_val(0, static_cast<int32_t>(tag), value, sizeof value) == 0;
            });
        if (HasFailure()) return;
        const std::optional<std::string> text = read_whole(host_path(level_file));
        ASSERT_TRUE(text.has_value()) << "kill " << kill << ": the level file is gone";
        ASSERT_TRUE(level_in(*text).has_value()) << "kill " << kill << ": \"" << *text << "\"";
        if (interrupted_rewrite(level_file)) ++interrupted;
    }
    std::printf("level file: %d kills, %d of them inside a rewrite\n", kill, interrupted);
    EXPECT_GT(interrupted, 0) << "no kill came during a write: the test proves nothing";
}

TEST_F(CrashTest, RewrittenFileIsAWholeVersionWhereverItsWriterIsKilled) {
    const std::string target = "/scratch/Tarvek/config_prof.txt";
    write_whole(host_path(target), version_text(0));
    int last = 0;
    int interrupted = 0;
    int kill = 0;
    for (; keep_killing(kill, kKills, interrupted); ++kill) {
        loop_.run_and_kill([&] {
            toka::FileRewrite rewrite(target.c_str());
            std::string current;
            if (!rewrite.locked() || rewrite.read_current(current) != 0) return false;
            const std::optional<int> k = version_in(current);
            return k.has_value() && rewrite.commit(version_text(*k + 1)) == 0;
        });
        if (HasFailure()) return;
        const std::optional<std::string> text = read_whole(host_path(target));
        ASSERT_TRUE(text.has_value()) << "kill " << kill << ": the file is gone";
        const std::optional<int> k = version_in(*text);
        ASSERT_TRUE(k.has_value()) << "kill " << kill << ": a partial version of " << text->size()
                                   << " bytes";
        EXPECT_GE(*k, last) << "kill " << kill << ": an older version came back";
        last = *k;
        if (interrupted_rewrite(target)) ++interrupted;
    }
    std::printf("rewrite helper: %d kills, %d of them inside a rewrite, %d versions written\n", kill,
                interrupted, last);
    EXPECT_GT(interrupted, 0) << "no kill came during a write: the test proves nothing";
}

}  // namespace
}  // namespace toka::test

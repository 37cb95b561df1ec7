// Two processes update the same persisted files a thousand times each through the library's own calls,
// while a third reads them all along: no update is lost, and no read meets a missing or partial file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/locks.h"
#include "reliability/persisted_files.h"
#include "support/fixture.h"
#include "support/processes.h"
#include "toka/toka.h"

namespace toka::test {
namespace {

constexpr int kUpdates = 1000;  // per writer

class TwoProcessTest : public LibraryTest {
  protected:
    TwoProcessTest() { defer_init(); }
    void SetUp() override {
        LibraryTest::SetUp();
        ASSERT_EQ(::mkdir(host_path("/scratch/Tarvek").c_str(), 0755), 0);
    }

    // Reads the file until told to stop; sends back how many reads it made, or -1 after the first read
    // that `whole` refused (which it reports on standard error).
    pid_t start_reader(const std::string &path, const Channel &stop, const Channel &result,
                       const std::function<bool(const std::string &)> &whole) {
        return spawn([&, path] {
            int64_t reads = 0;
            while (!stop.ready()) {
                const std::optional<std::string> text = read_whole(path);
                ++reads;
                if (!text || !whole(*text)) {
                    std::fprintf(stderr, "read %lld: %s\n", static_cast<long long>(reads),
                                 text ? ("partial: \"" + text->substr(0, 80) + "\"").c_str() : "missing");
                    result.send_count(-1);
                    return 1;
                }
            }
            result.send_count(reads);
            return 0;
        });
    }
};

TEST_F(TwoProcessTest, TwoWritersOfTheDebugLevelAndAReader) {
    const std::string level_file = host_path("/scratch/Tarvek/libtoka.conf");
    write_whole(level_file, level_file_text(3));
    Channel stop, result;
    const pid_t reader = start_reader(level_file, stop, result,
                                      [](const std::string &text) { return level_in(text).has_value(); });
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        writers.push_back(spawn([w] {
            if (TOKA_init() != 0) return 2;
            uint32_t tag = 0;
            if (TOKA_get_node_tag(0, "TOKADebugLevel", &tag, 2) != 0) return 3;
            for (int i = 0; i < kUpdates; ++i) {
                char value[256];
                // Writer 0 sets the even levels, writer 1 the odd ones, and each ends on its own.
                std::snprintf(value, sizeof value, "%d", w == 0 ? (i % 4) * 2 : (i % 3) * 2 + 1);
                if (TOKA_set_property_val(0, static_cast<int32_t>(tag), value, sizeof value) != 0) return 4;
            }
            TOKA_exit();
            return 0;
        }));
    }
    for (pid_t w : writers) EXPECT_EQ(exit_code(w), 0) << "a write of TOKADebugLevel failed";
    stop.send('s');
    const int64_t reads = result.receive_count();
    EXPECT_EQ(exit_code(reader), 0);
    EXPECT_GT(reads, 0);
    // The last write of either writer is what stays: 6 from writer 0 (i = 999 gives 6) or 1 from writer 1.
    const std::optional<int> level = level_in(read_whole(level_file).value_or(""));
    ASSERT_TRUE(level.has_value());
    EXPECT_TRUE(*level == 6 || *level == 1) << *level;
    std::printf("debug level: 2 x %d updates, %lld reads, none partial or missing\n", kUpdates,
                static_cast<long long>(reads));
}

// Each writer appends its own numbered line in a read-modify-write through the helper; at the end every
// line of both is there, each writer's in its order.
TEST_F(TwoProcessTest, TwoWritersAppendingThroughTheRewriteHelperAndAReader) {
    const char *target = "/scratch/Tarvek/config_prof.txt";
    const std::string path = host_path(target);
    write_whole(path, "");
    // A whole file: complete lines "<writer> <n>", each writer's numbers consecutive from 0.
    auto whole = [](const std::string &text) {
        if (!text.empty() && text.back() != '\n') return false;
        std::istringstream in(text);
        int next[2] = {0, 0};
        for (std::string line; std::getline(in, line);) {
            int writer = -1, n = -1;
            if (std::sscanf(line.c_str(), "%d %d", &writer, &n) != 2 || writer < 0 || writer > 1)
                return false;
            if (n != next[writer]++) return false;
        }
        return true;
    };
    Channel stop, result;
    const pid_t reader = start_reader(path, stop, result, whole);
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        writers.push_back(spawn([w, target] {
            for (int i = 0; i < kUpdates; ++i) {
                toka::FileRewrite rewrite(target);
                std::string current;
                if (!rewrite.locked() || rewrite.read_current(current) != 0) return 2;
                if (rewrite.commit(current + std::to_string(w) + " " + std::to_string(i) + "\n") != 0)
                    return 3;
            }
            return 0;
        }));
    }
    for (pid_t w : writers) EXPECT_EQ(exit_code(w), 0);
    stop.send('s');
    const int64_t reads = result.receive_count();
    EXPECT_EQ(exit_code(reader), 0);
    const std::string text = read_whole(path).value_or("");
    EXPECT_TRUE(whole(text));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * kUpdates) << "updates were lost";
    std::printf("rewrite helper: 2 x %d updates, %lld reads, none partial or missing\n", kUpdates,
                static_cast<long long>(reads));
}

}  // namespace
}  // namespace toka::test

// A writer killed at a random moment, again and again: the loop of the tests that prove a rewrite leaves
// a whole old or a whole new version wherever its process dies.
//
//   toka::test::KillLoop loop(20261226);
//   for (int kill = 0; kill < 60 && !HasFailure(); ++kill) {
//       ASSERT_TRUE(loop.run_and_kill([&] { return write_once() == 0; }));
//       EXPECT_TRUE(whole(read_back()));
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <random>

namespace toka::test {

// Whether a kill loop goes on: for `kills` kills at least, and past them, up to ten times as many, until
// one came while a rewrite was under way: a loop in which none did proves nothing, and on a slow build
// (the sanitizers') the moments inside a rewrite are few.
inline bool keep_killing(int done, int kills, int interrupted) {
    return done < kills || (interrupted == 0 && done < 10 * kills);
}

class KillLoop {
  public:
    explicit KillLoop(uint32_t seed) : random_(seed) {}

    // Starts a writer child that runs `rewrite` over and over (false ends it with exit code 3). Once the
    // first rewrite is done the child tells how long it took, and it is killed at a random moment of the
    // next two. False, with a test failure, when the writer failed before that.
    bool run_and_kill(const std::function<bool()> &rewrite) { return run_and_kill({}, rewrite); }
    // The same, the child running `prepare` once before its first rewrite (false ends it with exit code 2).
    bool run_and_kill(const std::function<bool()> &prepare, const std::function<bool()> &rewrite);

  private:
    std::mt19937 random_;
};

}  // namespace toka::test

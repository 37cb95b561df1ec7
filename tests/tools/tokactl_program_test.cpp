// The built tokactl as a process of its own: a batch is one library session while separate runs each
// get a fresh simulated host, and an interrupted run leaves no temporary host root behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

using toka::test::ProgramResult;

class TokactlProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = toka::test::built_tokactl();
        if (program_.empty()) GTEST_SKIP() << "tokactl is not built next to the tests";
        std::string pattern = (std::filesystem::temp_directory_path() / "tokactl-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        temp_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!temp_.empty()) std::filesystem::remove_all(temp_, ignored);
    }

    // What the program leaves in the temporary directory it was given.
    size_t left_behind() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(temp_), {}));
    }
    std::vector<std::string> environment() const { return {"TMPDIR=" + temp_}; }

    std::string program_;
    std::string temp_;
};

TEST_F(TokactlProgram, ABatchKeepsItsHostWhileEachRunStartsAfresh) {
    ProgramResult r = toka::test::run_program({program_, "--simulate", "qm3", "--batch", "-"},
                                              "set TOKADebugLevel 5\nget TOKADebugLevel\n", environment());
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    EXPECT_EQ(r.out, "5\n");

    r = toka::test::run_program({program_, "--simulate", "qm3", "get", "TOKADebugLevel"}, "", environment());
    EXPECT_EQ(r.out, "0\n") << "a new host, and the level a fresh host has";
    EXPECT_EQ(left_behind(), 0u);
}

TEST_F(TokactlProgram, AnInterruptedRunRemovesItsTemporaryHostRoot) {
    // A broken pipe under the test itself must not end the test.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    for (const int signal_number : {SIGTERM, SIGINT, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal_number));
        toka::test::Program p =
            toka::test::start_program({program_, "--simulate", "qm3", "-b", "-"}, environment());
        ASSERT_GT(p.pid, 0);
        // The first answer shows the session open, with its root made; then the batch waits for more.
        toka::test::write_all(p.in, "get TOKAServiceVersion\n");
        ASSERT_EQ(toka::test::read_until(p.out, "1.0.99.0\n"), "1.0.99.0\n");
        EXPECT_EQ(left_behind(), 1u);
        if (signal_number == SIGPIPE) {
            // Nobody reads its output any more: the next answer breaks the pipe.
            close(p.out);
            p.out = -1;
            toka::test::write_all(p.in, "tree\n");
        } else {
            kill(p.pid, signal_number);
        }
        const int status = toka::test::wait_program(p);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(left_behind(), 0u);
    }
    sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace

// The README's examples as a reader runs them: every indented block that calls tokactl runs as
// written, from the repository root, in a shell whose path begins with the directory of the built
// tokactl (as the README's set-up has the reader put it), against simulated hosts in a directory of
// its own, and ends with exit status 0.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

struct Block {
    size_t line;  // where it begins in the README
    std::string text;
};

// The README's indented blocks: runs of lines that begin with four blanks.
std::vector<Block> indented_blocks(const std::string &readme) {
    std::vector<Block> blocks;
    std::istringstream lines(readme);
    std::string line;
    bool in_block = false;
    for (size_t number = 1; std::getline(lines, line); ++number) {
        if (line.rfind("    ", 0) != 0) {
            in_block = false;
            continue;
        }
        if (!in_block) blocks.push_back({number, ""});
        in_block = true;
        blocks.back().text += line.substr(4) + "\n";
    }
    return blocks;
}

// Whether a block runs tokactl by its name: a line or a part of a pipeline or list that begins with it,
// after any variables set for it. The set-up's build names its target and runs build/default/tokactl.
bool calls_tokactl(const std::string &block) {
    static const std::regex command(R"((^|[|;&(])\s*([A-Za-z_][A-Za-z0-9_]*=\S*\s+)*tokactl(\s|$))");
    std::istringstream lines(block);
    std::string line;
    while (std::getline(lines, line))
        if (std::regex_search(line, command)) return true;
    return false;
}

TEST(ReadmeExamples, EveryExampleThatCallsTokactlRunsAsWritten) {
    const std::string program = toka::test::built_tokactl();
    if (program.empty()) GTEST_SKIP() << "tokactl is not built next to the tests";
    const std::filesystem::path source = TOKA_SOURCE_DIR;
    std::ifstream file(source / "README.md");
    ASSERT_TRUE(file) << "no README.md in " << source;
    std::stringstream readme;
    readme << file.rdbuf();

    std::vector<Block> examples;
    for (const Block &b : indented_blocks(readme.str()))
        if (calls_tokactl(b.text)) examples.push_back(b);
    ASSERT_FALSE(examples.empty()) << "the README's examples were not found";

    const std::string bin = std::filesystem::path(program).parent_path().string();
    const char *path = getenv("PATH");
    for (const Block &b : examples) {
        SCOPED_TRACE("README.md:" + std::to_string(b.line) + ": " + b.text.substr(0, b.text.find('\n')));
        std::string pattern = (std::filesystem::temp_directory_path() / "readme-example-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const std::vector<std::string> env{"PATH=" + bin + ":" + (path != nullptr ? path : "/usr/bin:/bin"),
                                           "TMPDIR=" + pattern};
        // A secret read from the terminal in the examples comes from standard input here.
        const toka::test::ProgramResult r = toka::test::run_program(
            {"/bin/bash", "-euo", "pipefail", "-c", "cd \"$0\"\n" + b.text, source.string()},
            "abcdefghijkl\n", env);
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
        ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status << "\n" << r.err;
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << b.text << "\nstandard output:\n"
                                            << r.out.substr(0, 2000) << "\nstandard error:\n"
                                            << r.err;
    }
}

}  // namespace

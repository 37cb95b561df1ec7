// tokactl's own options: help and version need no library, and the exit codes are part of the usage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toka/sim.h"
#include "tokactl_runner.h"

namespace {

using toka::test::run_tokactl;

TEST(TokactlUsage, HelpGoesToStandardOutputAndSucceeds) {
    for (const char *flag : {"--help", "-h"}) {
        const toka::test::TokactlResult r = run_tokactl({flag});
        EXPECT_EQ(r.code, 0) << flag;
        EXPECT_EQ(r.out.rfind("usage: tokactl", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // Help wins over whatever else the line holds, as it does for other tools.
    EXPECT_EQ(run_tokactl({"get", "--help"}).code, 0);
}

TEST(TokactlUsage, HelpNamesEveryScenarioWithWhatItHolds) {
    const std::string help = run_tokactl({"--help"}).out;
    // The descriptions are broken into lines: the words are compared with one blank between them.
    std::string words;
    for (char c : help) {
        if (c != ' ' && c != '\n') {
            words += c;
        } else if (!words.empty() && words.back() != ' ') {
            words += ' ';
        }
    }
    for (size_t i = 0; i < toka_sim_scenario_count(); ++i) {
        const std::string name = toka_sim_scenario_name(i);
        EXPECT_NE(help.find("\n  " + name + "  "), std::string::npos) << name;
        EXPECT_NE(words.find(" " + name + " " + toka_sim_scenario_description(i) + " "), std::string::npos)
            << name;
    }
}

TEST(TokactlUsage, VersionIsTheLibrarysServiceVersion) {
    const toka::test::TokactlResult r = run_tokactl({"--version"});
    EXPECT_EQ(r.code, 0);
    const toka::test::TokactlResult read = run_tokactl({"--simulate", "qm3", "get", "TOKAServiceVersion"});
    ASSERT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(r.out, "tokactl " + read.out);
}

}  // namespace

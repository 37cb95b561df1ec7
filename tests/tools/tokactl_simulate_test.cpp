// tokactl --simulate: the library opened against a scenario of the simulated adapter, in the host root
// given or in a temporary one of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "support/fixture.h"
#include "toka/sim.h"
#include "tokactl_runner.h"
#include "tools/tokactl/words.h"

namespace {

// Runs whole tokactl command lines in process against simulated hosts and checks the exit code,
// the printed text or JSON, and what stays on disk. Each call of tokactl() is a run of its own, so
// the tests that write a value and read it back put both commands in one batch input. Exit code 0
// means done, 1 that the library refused, and 2 that the command line or a batch line could not be
// used. The last test leaves the fixture aside and calls split_words, which cuts a batch line into
// words, directly.
class TokactlSimulate : public toka::test::LibraryTest {
  protected:
    // Called from the constructor because gtest constructs the fixture before it runs SetUp, so
    // the request is in place by then.
    TokactlSimulate() { defer_init(); }

    using Result = toka::test::TokactlResult;
    static Result tokactl(const std::vector<std::string> &args, const std::string &input = "") {
        return toka::test::run_tokactl(args, input);
    }
};

TEST_F(TokactlSimulate, TreeShowsTheScenariosAdaptersAndClosesEverything) {
    const Result r = tokactl({"--root", host_root(), "--simulate", "two-qm3", "tree"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The search accepts a match anywhere, so the leading spaces prove a least depth: two for an
    // adapter under ROOT, four for a group inside an adapter.
    for (const char *line :
         {"  TOKAServiceVersion = 1.0.99.0  [RO]\n", "  Quilmar0/\n", "  Quilmar1/\n",
          "    iSCSIPhysicalHBA1/\n", "    NICPhysicalHBA1/\n", "    PortDiscoveryAndConfiguration1/\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    EXPECT_EQ(toka_sim_open_descriptors(), 0);
    // A root given with --root outlives the run, unlike the temporary one in the next test.
    EXPECT_TRUE(std::filesystem::exists(host_path("/etc/vmware/esx.conf")))
        << "the driver environment's file";
}

TEST_F(TokactlSimulate, WithoutRootItRunsInATemporaryRootAndRemovesIt) {
    // The host root is shared by the whole process, so a run that switches it has to put it back,
    // or later code in this process would work on a removed directory.
    const std::string before = toka::host::root();
    const Result r = tokactl({"--simulate=qm3", "get", "Quilmar0/NICPhysicalHBA1/IfName"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("vmnic1"), std::string::npos) << r.out;
    EXPECT_EQ(toka::host::root(), before);
    // The fixture's own root must stay untouched, which shows that the run wrote elsewhere.
    EXPECT_FALSE(std::filesystem::exists(host_path("/etc/vmware/esx.conf")));
}

TEST_F(TokactlSimulate, UnknownScenarioIsAUsageErrorThatNamesTheScenarios) {
    Result r = tokactl({"--simulate", "qm9", "tree"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(
        r.err,
        "tokactl: unknown scenario 'qm9'; the scenarios are none, qm2, qm3, vondrel, ferrox, ferrox-sriov, "
        "pyx, nic-only, iscsi-only, two-qm3, mixed, max (tokactl --help tells what each holds)\n");
    // With -j the same mistake moves into the document on standard output, and standard error
    // stays empty.
    r = tokactl({"-j", "--simulate", "qm9", "get", "TOKADebugLevel"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "");
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["command"], "get");
    // rfind with position 0 can match at the start alone, so this is a prefix test that leaves the
    // rest of the list open.
    EXPECT_EQ(
        j["usage_error"].get<std::string>().rfind("unknown scenario 'qm9'; the scenarios are none, ", 0), 0u);
    // A missing scenario word and an empty one are both mistakes; neither falls back to a default
    // scenario.
    EXPECT_EQ(tokactl({"--simulate"}).code, 2);
    const Result empty = tokactl({"--simulate", "", "tree"});
    EXPECT_EQ(empty.code, 2);
    EXPECT_NE(empty.err.find("--simulate needs a scenario"), std::string::npos) << empty.err;
}

// ConfigureCHAP checks a text secret for 12 to 16 characters, tighter than its template's 12 to 34:
// what tokactl says the parameter takes is the bound the library refused it by, and the secret itself
// is never shown.
TEST_F(TokactlSimulate, ARefusedChapSecretIsToldTheBoundTheLibraryRefusedItBy) {
    // These 17 characters fit the template's 12 to 34 and exceed the handler's 16 by one, so the
    // refusal has to come from the handler.
    const std::string secret = "seventeen-chars-x";
    // The batch splitter reads this line, so the quotes keep 'One-Way CHAP' together as one
    // parameter value.
    const std::string line =
        "do Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/InitiatorLoginOptions/Authentication ConfigureCHAP "
        "AuthenticationMethod='One-Way CHAP' TargetCHAPName=host1 TargetSecret=" +
        secret + "\n";
    Result r = tokactl({"--simulate", "qm3", "-b", "-"}, line);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("status 8: TargetSecret: Number of characters should be from 12 to 16.\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("tokactl: line 1: parameter 'TargetSecret' takes a string of 12 to 16 characters\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("34"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;

    r = tokactl({"-j", "--simulate", "qm3", "-b", "-"}, line);
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["takes"]["min"], 12);
    EXPECT_EQ(j["takes"]["max"], 16);
    EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
}

TEST_F(TokactlSimulate, ABatchIsOneSessionSoAWriteIsReadBack) {
    // Comment and blank lines print nothing and a successful set is silent, so the output holds
    // just the answers of the two get lines.
    const Result r = tokactl({"--simulate", "qm3", "--batch", "-"},
                             "# the level is kept in the host's configuration directory\n"
                             "\n"
                             "set TOKADebugLevel 5\n"
                             "get TOKADebugLevel\n"
                             "get 'Quilmar0/NICPhysicalHBA1/IfName'   # quoted\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "5\nvmnic1\n");
}

TEST_F(TokactlSimulate, ABatchStopsAtTheFirstFailureUnlessForced) {
    const std::string commands =
        "get TOKAServiceVersion\n"
        "set TOKAServiceVersion 2.0.0.0\n"
        "get Nothing\n"
        "get TOKAHierarchyVersion\n";
    Result r = tokactl({"--simulate", "qm3", "-b", "-"}, commands);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "1.0.99.0\n");
    EXPECT_NE(
        r.err.find("tokactl: line 2: writing 'TOKAServiceVersion' failed: status 10: Read only property"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("line 3"), std::string::npos) << "stopped";

    r = tokactl({"--simulate", "qm3", "--force", "-b", "-"}, commands);
    EXPECT_EQ(r.code, 1) << "the first failure's code";
    EXPECT_EQ(r.out, "1.0.99.0\n10.6\n");
    EXPECT_NE(r.err.find("tokactl: line 3: no node 'Nothing'"), std::string::npos) << r.err;

    // Here the first failure is the unknown command, so the code is 2; a line that cannot even be
    // split does not stop a forced batch either.
    r = tokactl({"--simulate", "qm3", "--force", "-b", "-"}, "fly\nget 'open\nget TOKAHierarchyVersion\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "10.6\n");
    EXPECT_NE(r.err.find("tokactl: line 1: unknown command 'fly'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tokactl: line 2: unterminated single quote"), std::string::npos) << r.err;
}

TEST_F(TokactlSimulate, ABatchFileAndJsonDocumentsPerLine) {
    // The inner block closes the stream, so the file is complete before tokactl reads it. Its
    // lines end in CR LF: a carriage return kept on the word would make a path that names no node.
    const std::string file = host_path("/commands");
    {
        std::ofstream out(file);
        out << "get TOKAServiceVersion\r\ndescribe Quilmar0\r\n";
    }
    const Result r = tokactl({"--simulate", "qm3", "--json", "--batch", file});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::vector<nlohmann::json> documents;
    while (std::getline(lines, line)) documents.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(documents.size(), 2u) << r.out;
    EXPECT_EQ(documents[0]["value"], "1.0.99.0");
    EXPECT_EQ(documents[1]["kind"], "group");
}

// A '#' starts a comment only where a word would start, so x#y stays whole and a quoted '#' is a
// word. Quotes may open inside a word, as in Name='x y', and '' gives an empty word rather than
// none. A blank line gives an empty list, which is a success and not an error.
TEST(TokactlBatchWords, LinesSplitAsAShellWouldQuoteThem) {
    struct Case {
        const char *line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   # only a comment", {}},
        {"get  a/b\t", {"get", "a/b"}},
        {"set a 'two words'", {"set", "a", "two words"}},
        {"set a \"say \\\"hi\\\"\"", {"set", "a", "say \"hi\""}},
        {"set a ''", {"set", "a", ""}},
        {"set a b\\ c", {"set", "a", "b c"}},
        {"set a x#y", {"set", "a", "x#y"}},
        {"set a '#' # comment", {"set", "a", "#"}},
        {"do G A Name='x y'", {"do", "G", "A", "Name=x y"}},
    };
    for (const Case &c : cases) {
        std::string error;
        const std::optional<std::vector<std::string>> words = tokactl::split_words(c.line, &error);
        ASSERT_TRUE(words.has_value()) << c.line << ": " << error;
        EXPECT_EQ(*words, c.words) << c.line;
    }
    // The lengths 12 and 9 keep the NUL inside the string; built from the literal alone, it would
    // end there. The last case shows that a NUL is refused even within a comment.
    for (const std::string &bad :
         {std::string("set a 'open"), std::string("set a \"open"), std::string("set a \\"),
          std::string("set a 5\0junk", 12), std::string("get a # \0", 9)}) {
        std::string error;
        EXPECT_FALSE(tokactl::split_words(bad, &error).has_value()) << bad;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace

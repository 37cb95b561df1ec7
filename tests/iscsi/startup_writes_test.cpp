// What a start-up writes of the persisted files: the default initiator records of its logical HBAs in one
// rewrite, nothing at all when it finds the configuration as the last one left it, and the persistence
// of the adapter's targets answered from one reading of the sessions.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <filesystem>
#include <memory>
#include <string>

#include "file_events.h"
#include "support/flush_count.h"
#include "initiator_fixture.h"
#include "iscsi/sessions.h"
#include "iscsi_tree.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;

// Counts file replacements, flushes and firmware commands to show how little work start-up and the
// persistence lookup do. The fixture holds a directory watch that each test starts at the moment
// its measurement begins: before start-up for the default records, between two start-ups for the
// unchanged configuration. The persistence tests leave the watch alone and add sessions to the
// simulated initiator, then compare a search per target with one SessionPersistence object that
// keeps what it has read.
class StartupWritesTest : public InitiatorTest {
  protected:
    explicit StartupWritesTest(std::string scenario = "qm3") : InitiatorTest(std::move(scenario)) {}
    // The directory has to exist before it can be watched. Only IN_MOVED_TO is asked for, so a
    // file counts once each time a finished copy is renamed into place, and writes to a temporary
    // file do not count.
    void watch() {
        std::filesystem::create_directories(host_path("/scratch/Tarvek"));
        events = std::make_unique<FileEvents>(host_path("/scratch/Tarvek"), IN_MOVED_TO);
        ASSERT_TRUE(events->ok());
    }
    std::unique_ptr<FileEvents> events;
};

class DefaultRecordsTest : public StartupWritesTest {
  protected:
    // The watch is set here and not in the test body, because the records are written during
    // start-up and their events would otherwise be missed.
    void prepare() override {
        two_adapters();
        watch();
    }
};

TEST_F(DefaultRecordsTest, TheDefaultRecordsOfEveryLogicalHbaGoInOneRewrite) {
    const auto saved = records(kLoginOptions);
    // Two adapters with two physical HBAs each, and one LogicalHBA0 under each of those.
    ASSERT_EQ(saved.size(), 4u);
    const char *const keys[] = {
        "Quilmar0,iSCSIPhysicalHBA0,LogicalHBA0", "Quilmar0,iSCSIPhysicalHBA1,LogicalHBA0",
        "Quilmar1,iSCSIPhysicalHBA0,LogicalHBA0", "Quilmar1,iSCSIPhysicalHBA1,LogicalHBA0"};
    for (size_t k = 0; k < 4; ++k) {
        // The record comes back split into fields; joining them again lets one comparison cover
        // the key and all the default options.
        std::string line = saved[k][0];
        for (size_t f = 1; f < saved[k].size(); ++f) line += "," + saved[k][f];
        EXPECT_EQ(line, std::string(keys[k]) + "," + kDefaultOptions);
    }
    // Four records but one rename: a rewrite for each logical HBA would count 4.
    EXPECT_EQ(events->count("intr_logopts.txt"), 1);
    EXPECT_EQ(read(lhba(1, 1) + "/InitiatorLoginOptions/HeaderParam").value, "Prohibited");
}

class UnchangedStartupTest : public StartupWritesTest {
  protected:
    UnchangedStartupTest() : StartupWritesTest("ferrox") {}
};

TEST_F(UnchangedStartupTest, ASecondStartUpOfAnUnchangedConfigurationWritesAndFlushesNothing) {
    for (int n = 0; n < 3; ++n) {
        const std::string name = "iqn.2001-05.com.example:disk" + std::to_string(n);
        ASSERT_EQ(act(lhba(), "AddTarget", {name, "10.5.5." + std::to_string(n + 1)}).result, 0u) << name;
    }
    const std::string saved = read_file(kTargets), options = read_file(kLoginOptions);
    // A complete restart comes first, so that anything it still has to write is done. The watch
    // and the flush count begin only after the second exit, which leaves the last TOKA_init as the
    // one measured.
    TOKA_exit();
    ASSERT_EQ(TOKA_init(), 0u);
    TOKA_exit();
    watch();
    const uint64_t before = flushes();
    ASSERT_EQ(TOKA_init(), 0u);
    EXPECT_EQ(flushes(), before);
    for (const char *file :
         {"savetgt.txt", "intr_logopts.txt", "savestp.txt", "config_prof.txt", "libtoka.conf"})
        EXPECT_EQ(events->count(file), 0) << file;
    // The watch sees renames only; comparing the contents also catches a file changed in place.
    EXPECT_EQ(read_file(kTargets), saved);
    EXPECT_EQ(read_file(kLoginOptions), options);
    EXPECT_EQ(instances_of(lhba(), "Target"), (Numbers{0, 1, 2}));
    EXPECT_EQ(instances_of(lhba() + "/Target2", "Session"), (Numbers{0}));
}

class PersistenceTest : public StartupWritesTest {
  protected:
    // Sessions the firmware reports after start-up, for the logical HBA's questions.
    void session(const std::string &name, uint32_t handle, bool persistent) {
        toka::sim::Session s;
        s.handle = handle;
        s.target = name;
        s.initiator = initiator().name;
        // Bit 0 set marks a session as not persistent, so a persistent one has no flags at all.
        s.flags = persistent ? 0 : 1;
        initiator().sessions.push_back(s);
    }
    static size_t record_reads(toka::sim::Simulator &sim) { return sim.commands(6, 0x0E).size(); }
};

TEST_F(PersistenceTest, OneReadingOfTheSessionsAnswersAsTheSearchForEachTarget) {
    // The target iqn.a:one has a persistent and a non-persistent session and must answer True. The
    // cases also ask for it in capitals, and for iqn.a:none, which has no session: that succeeds
    // and leaves the text untouched.
    session("iqn.a:one", 0x3001, true);
    session("iqn.a:two", 0x3002, false);
    session("iqn.a:one", 0x3003, false);
    session("iqn.a:three", 0x3004, false);
    struct Case {
        const char *name;
        uint32_t result;
        const char *text;  // "keep": left as it was
    } cases[] = {
        {"IQN.A:ONE", 0, "True"},    {"iqn.a:two", 0, "False"}, {"iqn.a:none", 0, "keep"},
        {"iqn.a:three", 0, "False"}, {"iqn.a:one", 0, "True"},
    };
    toka_node *node = toka::test::find_node(lhba());
    ASSERT_NE(node, nullptr);
    // The search for each target on its own...
    std::vector<std::pair<uint32_t, std::string>> searched;
    for (const Case &c : cases) {
        char text[35] = "keep";
        // The array is passed by reference and becomes a string only inside emplace_back, after
        // the call has filled it, so the order in which the arguments are evaluated does not
        // matter.
        searched.emplace_back(TOKA_get_tgt_persistent_val(node, c.name, text), text);
        EXPECT_EQ(searched.back(), (std::pair<uint32_t, std::string>{c.result, c.text})) << c.name;
    }
    // ...and one reading for all of them, which reads each record once at most.
    sim.clear_journal();
    toka::iscsi::SessionPersistence sessions(node);
    for (size_t i = 0; i < std::size(cases); ++i) {
        char text[35] = "keep";
        const uint32_t result = sessions.answer(cases[i].name, text);
        EXPECT_EQ((std::pair<uint32_t, std::string>{result, text}), searched[i]) << cases[i].name;
    }
    // Four sessions and five questions: each record is read once, and the list of handles once,
    // however many targets are asked for.
    EXPECT_EQ(record_reads(sim), 4u);
    EXPECT_EQ(sim.commands(6, 0x1D).size(), 1u);
}

TEST_F(PersistenceTest, WhatFailedIsReadAgainByTheNextQuestion) {
    session("iqn.a:one", 0x3001, true);
    session("iqn.a:two", 0x3002, false);
    toka_node *node = toka::test::find_node(lhba());
    ASSERT_NE(node, nullptr);
    toka::iscsi::SessionPersistence sessions(node);
    char text[35] = "keep";
    sim.fail_commands(6, 0x1D, 1, 1);
    EXPECT_EQ(sessions.answer("iqn.a:two", text), 1u) << "the list";
    // Reaching this failure at all shows that the failed list was not kept: the second question
    // reads the list again and then stops at the first record. The third question succeeds on the
    // same object.
    sim.fail_commands(6, 0x0E, 1, 1);
    EXPECT_EQ(sessions.answer("iqn.a:two", text), 1u) << "the first record";
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(sessions.answer("iqn.a:two", text), 0u);
    EXPECT_STREQ(text, "False");
    EXPECT_EQ(sessions.answer("iqn.a:one", text), 0u);
    EXPECT_STREQ(text, "True");
}

}  // namespace

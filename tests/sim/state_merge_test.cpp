// Two processes that change one record of the state file between their writes: each keeps what it
// changed and takes in what the other did, setting by setting.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/sim.h"
#include "sim/state.h"
#include "support/fixture.h"

namespace toka::test {
namespace {

// A three-way merge on text lines: base is what both sides last agreed on, and a side counts as
// having changed a line when it differs from base.
TEST(MergeRecord, EachSettingIsTakenFromTheSideThatChangedIt) {
    const std::string base =
        "record adapter A1\nsignature 01\nevents\nevent 1 0 1 0 0 0 0 0 0 %\npause 0 0 0 0\npause 1 0 0 0\n"
        "ffv %\n";
    // Lines that repeat a keyword are matched by keyword and number, so mine's "pause 0 3 3 0" and
    // theirs' "pause 1 5 5 0" both survive. The events form one list under their opening line:
    // where mine left them alone, theirs' added event 2 comes in while mine's signature 03 stays.
    struct Case {
        const char *what;
        std::string mine, theirs, merged;
    } cases[] = {
        {"theirs alone changed a line", base,
         "record adapter A1\nsignature 02\nevents\nevent 1 0 1 0 0 0 0 0 0 %\npause 0 0 0 0\npause 1 0 0 0\nffv %\n",
         "record adapter A1\nsignature 02\nevents\nevent 1 0 1 0 0 0 0 0 0 %\npause 0 0 0 0\npause 1 0 0 0\nffv %\n"},
        {"each changed its own line, one of a keyed family",
         "record adapter A1\nsignature 01\nevents\nevent 1 0 1 0 0 0 0 0 0 %\npause 0 3 3 0\npause 1 0 0 0\nffv %\n",
         "record adapter A1\nsignature 01\nevents\nevent 1 0 1 0 0 0 0 0 0 %\npause 0 0 0 0\npause 1 5 5 0\nffv x\n",
         "record adapter A1\nsignature 01\nevents\nevent 1 0 1 0 0 0 0 0 0 %\npause 0 3 3 0\npause 1 5 5 0\nffv x\n"},
        {"both changed one line: mine, the later",
         "record adapter A1\nsignature 07\nevents\nevent 1 0 1 0 0 0 0 0 0 %\npause 0 0 0 0\npause 1 0 0 0\nffv %\n",
         "record adapter A1\nsignature 09\nevents\nevent 1 0 1 0 0 0 0 0 0 %\npause 0 0 0 0\npause 1 0 0 0\nffv %\n",
         "record adapter A1\nsignature 07\nevents\nevent 1 0 1 0 0 0 0 0 0 %\npause 0 0 0 0\npause 1 0 0 0\nffv %\n"},
        {"a list changes as a whole with the line that opens it",
         "record adapter A1\nsignature 03\nevents\nevent 1 0 1 0 0 0 0 0 0 %\npause 0 0 0 0\npause 1 0 0 0\nffv %\n",
         "record adapter A1\nsignature 01\nevents\nevent 1 0 1 0 0 0 0 0 0 %\nevent 2 0 2 0 0 0 0 0 0 %\npause 0 0 0 0\n"
         "pause 1 0 0 0\nffv %\n",
         "record adapter A1\nsignature 03\nevents\nevent 1 0 1 0 0 0 0 0 0 %\nevent 2 0 2 0 0 0 0 0 0 %\npause 0 0 0 0\n"
         "pause 1 0 0 0\nffv %\n"},
        {"a line theirs added stays, one mine took away goes",
         "record adapter A1\nsignature 01\nevents\nevent 1 0 1 0 0 0 0 0 0 %\npause 0 0 0 0\nffv %\n",
         base + "oem-exec 3 aa\n",
         "record adapter A1\nsignature 01\nevents\nevent 1 0 1 0 0 0 0 0 0 %\npause 0 0 0 0\nffv %\noem-exec 3 aa\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Compared as exact text, so the order of lines counts as well as their values.
        EXPECT_EQ(sim::merge_record(base, c.mine, c.theirs), c.merged);
    }
}

// Runs several simulated hosts side by side in one process. They are not installed as the host's
// devices, since only one could be at a time; the tests change their records directly.
class StateMergeTest : public LibraryTest {
  protected:
    StateMergeTest() { defer_init(); }

    // A host started on this test's root, as a process of its own would start it.
    static std::unique_ptr<sim::Simulator> host() {
        auto s = std::make_unique<sim::Simulator>();
        s->load("qm3");
        // Comes after load, because it lays what the root's state file holds over the scenario's
        // factory values and ties later writes to that file.
        s->persist();
        return s;
    }
    // Gives the first iSCSI function by reference, so a test can edit the host in place. It throws
    // when there is none, which fails the test instead of returning an invalid reference.
    static sim::Function &iscsi(sim::Simulator &s) {
        for (sim::Function &f : s.host().adapters.at(0).functions)
            if (f.kind == sim::Kind::Iscsi) return f;
        throw std::out_of_range("no iSCSI function");
    }
};

// Both hosts start before either writes, on a new root and on a kept one: the second to write takes in
// the first one's change of the same record and keeps its own.
TEST_F(StateMergeTest, ChangesOfOneRecordByTwoHostsAreBothKept) {
    // On a new root neither host has a file to start from, so their common base is the scenario
    // itself. On a kept root it is the record another host wrote.
    for (const bool kept_root : {false, true}) {
        SCOPED_TRACE(kept_root ? "a kept root" : "a new root");
        if (kept_root) {
            auto first = host();
            iscsi(*first).initiator.alias = "first";
            // Editing the host changes memory only; this call is what compares the adapter with
            // the file and writes the difference.
            first->flash_changed(first->host().adapters[0]);
            // Without a write here the second round would only repeat the new-root case.
            ASSERT_GT(first->state_writes(), 0);
        }
        // Both must be started before either writes. A host started later would simply read the
        // other's change, and nothing would be merged.
        auto one = host(), other = host();
        // The two hosts then touch the same records on different settings: max_ios against alias
        // in the function, port 0 against port 1 in the adapter. The value is 10 in the first
        // round and 11 in the second.
        iscsi(*one).initiator.max_ios = 10 + kept_root;
        one->host().adapters[0].settings.nic.ports[0].tx_pause = 3;
        one->flash_changed(one->host().adapters[0]);
        iscsi(*other).initiator.alias = kept_root ? "other" : "new";
        other->host().adapters[0].settings.nic.ports[1].rx_pause = 5;
        other->flash_changed(other->host().adapters[0]);
        // The second writer's own memory is updated by the merge, not just the file, so its next
        // write will not put the old value back.
        EXPECT_EQ(iscsi(*other).initiator.max_ios, 10u + kept_root) << "taken in at once";

        // A third host knows only the file, so it shows what was really kept.
        const auto later = host();
        EXPECT_TRUE(later->state_problem().empty()) << later->state_problem();
        const sim::Function &f = iscsi(*later);
        EXPECT_EQ(f.initiator.max_ios, 10u + kept_root);
        EXPECT_EQ(f.initiator.alias, kept_root ? "other" : "new");
        EXPECT_EQ(later->host().adapters[0].settings.nic.ports[0].tx_pause, 3);
        EXPECT_EQ(later->host().adapters[0].settings.nic.ports[1].rx_pause, 5);
        // Removes the file, so the kept-root round starts from its own first write alone.
        later->forget_state();
    }
}

}  // namespace
}  // namespace toka::test

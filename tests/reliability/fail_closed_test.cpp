// The cases where a step of a multi-step action failed and the action used to report success, each on
// the simulated adapter: what the client is told and what is left.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/save_restore.h"
#include "engine/tree.h"
#include "reliability/action_sweep.h"
#include "support/sim_fixture.h"
#include "support/tree_helpers.h"

namespace toka::test {
namespace {

const std::string kAbsent = "\xff";
const std::string kPhba = "Quilmar0/iSCSIPhysicalHBA0";
const std::string kLhba = kPhba + "/LogicalHBA0";
constexpr uint8_t kCommon = 1, kInitiator = 6, kGetSession = 0x0E, kProfileRead = 0xA4;

class FailClosed : public SimTest {
  protected:
    FailClosed() : SimTest("ferrox") {}

    std::string file(const std::string &path) const {
        std::ifstream in(host_path(path), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void add_target(const std::string &name = "iqn.2001-05.com.example:disk") {
        ASSERT_EQ(run_client_action(kLhba, "AddTarget", {name, "10.4.4.4", "3260", kAbsent}), 0u)
            << last_status().text;
    }
};

TEST_F(FailClosed, AnEraseWhoseSessionStateCannotBeReadIsRefused) {
    for (const char *erase : {"EraseConfiguration", "EraseAllConfiguration"}) {
        SCOPED_TRACE(erase);
        add_target(std::string("iqn.2001-05.com.example:") + (erase[5] == 'A' ? "all" : "one"));
        const std::string targets = file("/scratch/Tarvek/savetgt.txt");
        sim.fail_commands(kInitiator, kGetSession, 1, 1, 43);
        EXPECT_NE(run_client_action(erase[5] == 'A' ? "Quilmar0" : kPhba, erase, {}), 0u);
        EXPECT_NE(last_status().code, 0u);
        EXPECT_NE(last_status().code, 184u) << last_status().text;
        EXPECT_NE(find_node(kLhba + "/Target0"), nullptr) << "the open target stays";
        EXPECT_EQ(file("/scratch/Tarvek/savetgt.txt"), targets);
        // The adapter-wide erase goes on with the ports and NIC functions; the iSCSI area stays.
        if (erase[5] != 'A') {
            EXPECT_TRUE(sim.commands(kCommon, 0x07).empty()) << "the flash was not erased";
        }
        sim.clear_journal();
    }
}

TEST_F(FailClosed, TargetNamesAreIscsiNamesBeforeAnythingIsMade) {
    for (const char *name : {"../../etc/passwd", "iqn.$(touch x)", "iqn.%s%n", "iqn.2001-05.com.ex\xc3(:a",
                             "iqn.2001-05.com.example:a,b"}) {
        SCOPED_TRACE(name);
        sim.clear_journal();
        EXPECT_EQ(run_client_action(kLhba, "AddTarget", {name, "10.4.4.4", "3260", kAbsent}), 1u);
        EXPECT_EQ(last_status().code, 30u);
        EXPECT_EQ(find_node(kLhba + "/Target0"), nullptr);
        EXPECT_TRUE(sim.commands().empty());
        EXPECT_EQ(file("/scratch/Tarvek/savetgt.txt"), "");
    }
    add_target("IQN.2001-05.com.Example:Disk");
}

// A group an action made and took back again is not reported: with each allocation of the action
// failing in turn, every tag the client is told of names a group of the tree.
TEST_F(FailClosed, GroupsAFailedActionTookBackAreNotReported) {
    toka_node *discovery = find_node(kLhba + "/Discovery");
    ASSERT_NE(discovery, nullptr);
    toka_node *add = internal_get_node(discovery, "AddSendTargetPortal", NODE_ACTION);
    ASSERT_NE(add, nullptr);
    int failed = 0;
    for (int32_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        char params[6][256] = {"10.9.9.9", "3260"};
        for (int i = 2; i < 6; ++i) params[i][0] = '\xff';
        std::vector<uint32_t> tags(TOKA_NEW_TAGS_CAPACITY, 0);
        toka_fail_allocation(n);
        const uint32_t result =
            TOKA_do_action(static_cast<uint32_t>(discovery->tag), add->tag, params, tags.data());
        toka_fail_allocation(0);
        size_t reported = 0;
        for (; reported < tags.size() && tags[reported] != 0; ++reported) {
            const toka_node *g = get_node(static_cast<int32_t>(tags[reported]));
            ASSERT_NE(g, nullptr) << "tag " << tags[reported] << " names nothing";
            EXPECT_TRUE(g->kind == NODE_GROUP || g->kind == NODE_LINK);
        }
        if (result == 0) {
            EXPECT_EQ(reported, 1u) << "the new portal";
            break;
        }
        ++failed;
        EXPECT_EQ(reported, 0u) << "a failed add keeps no portal";
        EXPECT_EQ(find_node(kLhba + "/Discovery/SendTargetPortal0"), nullptr);
    }
    EXPECT_GT(failed, 0);
}

// A save file is outside input: a value its property's check refuses never reaches the firmware, and a
// last line cut off in the middle is not replayed.
TEST_F(FailClosed, ARestoreSendsNoValueAWriteWouldBeRefused) {
    add_target();
    const std::string eto = "PROPERTY|ROOT/" + kLhba + "/Target0/ETO|";
    for (const std::string &text : {eto + "99999\n", eto + "3601\n", eto + "45"}) {
        SCOPED_TRACE(text);
        FILE *stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        std::fwrite(text.data(), 1, text.size(), stream);
        std::rewind(stream);
        sim.clear_journal();
        EXPECT_EQ(restore_hm(stream), 0u);
        std::fclose(stream);
        EXPECT_TRUE(sim.commands().empty());
        EXPECT_EQ(stored_value(kLhba + "/Target0/ETO"), "30");
    }
}

// The profile file holds the adapter's lines of a whole build or none: never the lines of part of one.
TEST_F(FailClosed, AProfileThatCannotBeReadAgainFailsTheChangeAndLeavesNoPartialLines) {
    const std::string profiles = file("/scratch/Tarvek/config_prof.txt");
    ASSERT_FALSE(profiles.empty());
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // The n-th profile read after the set fails.
        sim.before_command(1 + n,
                           [](sim::Simulator &s) { s.fail_commands(kCommon, kProfileRead, 1, 1, 43); });
        EXPECT_NE(run_client_action("Quilmar0/ProfileManagement", "SetProfileId", {"2"}), 0u);
        EXPECT_NE(last_status().code, 280u) << last_status().text;
        EXPECT_NE(last_status().code, 0u);
        EXPECT_EQ(file("/scratch/Tarvek/config_prof.txt"), "");
    }
    EXPECT_EQ(run_client_action("Quilmar0/ProfileManagement", "SetProfileId", {"1"}), 0u);
    EXPECT_EQ(last_status().code, 280u);
    EXPECT_EQ(file("/scratch/Tarvek/config_prof.txt"), profiles);
}

}  // namespace
}  // namespace toka::test

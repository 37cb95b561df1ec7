// The actions that add and delete targets and their portals, against each generation's limits, and
// what of them comes back after a restart.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "engine/status.h"
#include "engine/tree.h"
#include "initiator_fixture.h"
#include "iscsi/handlers.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;

constexpr char kName[] = "iqn.2001-05.com.example:disk";
constexpr char kIpv6[] = "fe80::1:2";
constexpr char kIpv6Full[] = "FE80:0000:0000:0000:0000:0000:0001:0002";

class TargetActionsTest : public InitiatorTest {
  protected:
    explicit TargetActionsTest(std::string scenario = "ferrox") : InitiatorTest(std::move(scenario)) {}
    static ActionRun add(const std::string &name, const std::string &ip, const std::string &port = "") {
        return act(lhba(), "AddTarget", {name, ip, port});
    }
};

// The per-target records of the saved-target file; every added portal also has a per-session record
// for the persistent login that opened its session.
std::vector<std::vector<std::string>> per_target() {
    std::vector<std::vector<std::string>> out;
    for (auto &r : records(kTargets))
        if (r.size() == 22 && r[6].empty()) out.push_back(r);
    return out;
}

// The firmware's sessions closed and the tree told so, so that nothing is logged in.
void close_sessions(toka::sim::Simulator &sim, const std::string &target) {
    for (auto &a : sim.host().adapters)
        for (auto &f : a.functions)
            for (auto &session : f.initiator.sessions) session.state = 0x20;
    TOKA_refresh_group(tag_at(target));
}

// The generations without IPv6 that keep at most 128 targets a logical HBA.
using SmallGenerationActions = OnScenario<TargetActionsTest>;

TEST_F(TargetActionsTest, AddTargetWithoutAPortMakesAStaticTargetOnPort3260) {
    ASSERT_EQ(add(kName, "10.2.2.2").result, 0u);
    EXPECT_EQ(read(lhba() + "/Target0/TargetPortal0/TargetPortNumber").value, "3260");
    EXPECT_EQ(read(lhba() + "/Target0/TargetPortal0/PortalGroupTag").value, "0");
    EXPECT_EQ(read(lhba() + "/Target0/TargetType").value, "Static");
    const auto saved = per_target();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(records(kTargets).size(), 2u) << "and the persistent login's per-session record";
    EXPECT_EQ(saved[0][5], "3260");
    EXPECT_EQ(saved[0][21], "True");
    EXPECT_EQ(mode_of(kTargets), 0600);

    // The IPv6 form is the full one, and an existing portal in another letter case is a duplicate.
    ASSERT_EQ(act(lhba() + "/Target0", "AddTargetPortal", {kIpv6}).result, 0u);
    EXPECT_EQ(read(lhba() + "/Target0/TargetPortal1/TargetIPAddress").value, kIpv6Full);
    const ActionRun again = act(lhba() + "/Target0", "AddTargetPortal", {"FE80::1:2", "3260"});
    EXPECT_EQ(again.result, 1u);
    EXPECT_EQ(again.status.code, 214u);
    EXPECT_EQ(act(lhba() + "/Target0", "AddTargetPortal", {"10.2.2.2"}).status.code, 214u);
    EXPECT_EQ(add("IQN.2001-05.COM.EXAMPLE:DISK", "10.2.2.3").status.code, 21u);
    EXPECT_EQ(per_target().size(), 2u);
}

TEST_P(SmallGenerationActions, IpV6IsRefusedBeforeAnythingIsMade) {
    const ActionRun run = add(kName, kIpv6);
    EXPECT_EQ(run.result, 1u);
    EXPECT_EQ(run.status.code, 330u);
    EXPECT_TRUE(instances_of(lhba(), "Target").empty());
    EXPECT_FALSE(exists(kTargets));
    ASSERT_EQ(add(kName, "10.2.2.2").result, 0u);
    EXPECT_EQ(act(lhba() + "/Target0", "AddTargetPortal", {kIpv6}).status.code, 330u);
}

TEST_P(SmallGenerationActions, At128TargetsAnotherIsRefused) {
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(add(std::string(kName) + std::to_string(i), "10.2.2.2").result, 0u) << i;
    const ActionRun run = add("iqn.2001-05.com.example:one-more", "10.2.2.2");
    EXPECT_EQ(run.result, 1u);
    EXPECT_EQ(run.status.code, 175u);
}

INSTANTIATE_TEST_SUITE_P(Generations, SmallGenerationActions, ::testing::Values("qm2", "qm3"),
                         scenario_test_name);

TEST_F(TargetActionsTest, The257thTargetIsRefused) {
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(add(std::string(kName) + std::to_string(i), "10.2.2.2").result, 0u) << i;
    const ActionRun run = add("iqn.2001-05.com.example:one-more", "10.2.2.2");
    EXPECT_EQ(run.result, 1u);
    EXPECT_EQ(run.status.code, 156u);
    EXPECT_EQ(per_target().size(), 256u);
}

TEST_F(TargetActionsTest, AnAppendThatCannotBeSavedLeavesNoTarget) {
    // A directory where the lock file must go: the saved-target file cannot be locked.
    const std::string lock = host_path(std::string(kTargets) + ".lock");
    std::remove(lock.c_str());
    ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
    EXPECT_EQ(add(kName, "10.2.2.2").result, 1u);
    EXPECT_TRUE(instances_of(lhba(), "Target").empty());
    ::rmdir(lock.c_str());
    EXPECT_EQ(add(kName, "10.2.2.2").result, 0u);
}

TEST_F(TargetActionsTest, DeletesRemoveTheRecordsOfEveryPortal) {
    ASSERT_EQ(add(kName, "10.2.2.2").result, 0u);
    ASSERT_EQ(act(lhba() + "/Target0", "AddTargetPortal", {"10.2.2.3", "3261"}).result, 0u);
    ASSERT_EQ(add("iqn.2001-05.com.example:other", "10.2.2.2").result, 0u);
    EXPECT_EQ(act(lhba(), "DeleteTarget", {"7"}).status.code, 20u);
    EXPECT_EQ(act(lhba() + "/Target0", "DeleteTargetPortal", {"5"}).status.code, 20u);
    EXPECT_EQ(act(lhba() + "/Target0", "DeleteTargetPortal", {"1"}).status.code, 34u) << "logged in";
    close_sessions(sim, lhba() + "/Target0");
    ASSERT_EQ(act(lhba() + "/Target0", "DeleteTargetPortal", {"1"}).result, 0u);
    EXPECT_EQ(per_target().size(), 2u);
    // The closed session of the deleted portal went with its persistent entry; a refresh shows it.
    TOKA_refresh_group(tag_at(lhba() + "/Target0"));
    EXPECT_EQ(instances_of(lhba() + "/Target0", "Session").size(), 1u);
    ASSERT_EQ(act(lhba(), "AddTarget", {"iqn.2001-05.com.example:third", "10.2.2.9"}).result, 0u);
    ASSERT_EQ(act(lhba() + "/Target0", "AddTargetPortal", {"10.2.2.4"}).result, 0u);
    EXPECT_EQ(act(lhba(), "DeleteTarget", {"0"}).status.code, 34u);
    close_sessions(sim, lhba() + "/Target0");
    ASSERT_EQ(act(lhba(), "DeleteTarget", {"0"}).result, 0u);
    const auto saved = records(kTargets);
    ASSERT_EQ(saved.size(), 4u) << "two targets with a portal and its session each";
    for (const auto &e : sim.host().adapters[0].functions[2].initiator.persistent) EXPECT_NE(e.target, kName);
    for (const auto &r : saved) EXPECT_NE(r[3], kName);
    EXPECT_EQ(instances_of(lhba(), "Target"), (Numbers{1, 2}));
}

// The port and the address of an add are kept and sent as the numbers read, whatever form the client gave
// them in: the tree, the saved records, the firmware's persistent entry and the next run hold one value.
TEST_F(TargetActionsTest, AnAddKeepsThePortAndAddressAsItReadThem) {
    const struct {
        const char *name, *ip, *port, *kept_ip;
        uint16_t kept_port;
    } cases[] = {
        {"iqn.2001-05.com.example:a", "+10.4.4.4", "0xCBC", "10.4.4.4", 3260},
        {"iqn.2001-05.com.example:b", "10..4.4", " 3260", "10.0.4.4", 3260},
        {"iqn.2001-05.com.example:c", "10.4.4.4", "010000", "10.4.4.4", 4096},
        {"iqn.2001-05.com.example:d", " 10.4.4.6", "+3261", "10.4.4.6", 3261},
    };
    for (const auto &c : cases)
        ASSERT_EQ(add(c.name, c.ip, c.port).result, 0u) << c.name << ": " << last_status().text;
    const auto check = [&](const char *when) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto &c = cases[i];
            const std::string portal = lhba() + "/Target" + std::to_string(i) + "/TargetPortal0";
            EXPECT_EQ(read(portal + "/TargetIPAddress").value, c.kept_ip) << c.name << " " << when;
            EXPECT_EQ(read(portal + "/TargetPortNumber").value, std::to_string(c.kept_port))
                << c.name << " " << when;
        }
    };
    check("after the add");
    for (const auto &r : records(kTargets)) {
        bool known = false;
        for (const auto &c : cases)
            known = known || (r[3] == c.name && r[4] == c.kept_ip && r[5] == std::to_string(c.kept_port));
        EXPECT_TRUE(known) << r[3] << " saved as " << r[4] << ":" << r[5];
    }
    for (const auto &c : cases) {
        bool sent = false;
        for (const auto &e : initiator().persistent)
            sent = sent || (e.target == c.name && e.port == c.kept_port);
        EXPECT_TRUE(sent) << c.name << ": the persistent entry's port";
    }
    ASSERT_EQ(TOKA_exit(), 0u);
    ASSERT_EQ(TOKA_init(), 0u);
    check("in the next run");
}

// A number or an address that did not pass the engine's check (a restored add) and is no port or address
// is refused before anything is made: no target, no record, no persistent entry.
TEST_F(TargetActionsTest, AnUncheckedPortOrAddressThatIsNoneIsRefusedBeforeAnythingIsMade) {
    const struct {
        const char *ip, *port;
    } cases[] = {{"10.4.4.4", "3260x"}, {"10.4.4.4", "99999"}, {"10.4.4.4", "80"},   {"10.4.4.4", "-3260"},
                 {"-1.4.4.4", "3260"},  {"10.4.4", "3260"},    {"10.4.4.4 ", "3260"}};
    toka_node *group = find_node(lhba());
    toka_node *action = internal_get_node(group, "AddTarget", NODE_ACTION);
    for (const auto &c : cases) {
        char params[6][256] = {};
        std::snprintf(params[0], 256, "%s", kName);
        std::snprintf(params[1], 256, "%s", c.ip);
        std::snprintf(params[2], 256, "%s", c.port);
        toka_reset_last_status();
        EXPECT_NE(do_AddTarget(group, action, params), 0u) << c.ip << ":" << c.port;
        EXPECT_EQ(last_status().code, 6u) << c.ip << ":" << c.port;
        EXPECT_TRUE(instances_of(lhba(), "Target").empty()) << c.ip << ":" << c.port;
        EXPECT_FALSE(exists(kTargets)) << c.ip << ":" << c.port;
        EXPECT_TRUE(initiator().persistent.empty()) << c.ip << ":" << c.port;
    }
}

// An instance number names its target in every form the engine's check takes.
TEST_F(TargetActionsTest, DeleteTargetTakesTheInstanceNumberInEveryForm) {
    for (const char *number : {"00", "0x0", " +0"}) {
        ASSERT_EQ(add(kName, "10.2.2.2").result, 0u);
        close_sessions(sim, lhba() + "/Target0");
        EXPECT_EQ(act(lhba(), "DeleteTarget", {number}).result, 0u) << number << ": " << last_status().text;
        EXPECT_TRUE(instances_of(lhba(), "Target").empty()) << number;
        EXPECT_TRUE(per_target().empty()) << number;
    }
}

TEST_F(TargetActionsTest, AddedTargetsComeBackAfterARestart) {
    ASSERT_EQ(add(kName, "10.2.2.2").result, 0u);
    ASSERT_EQ(act(lhba() + "/Target0", "AddTargetPortal", {"10.2.2.3", "3261"}).result, 0u);
    ASSERT_EQ(write(lhba() + "/Target0/TargetLoginOptions/HeaderDigest", "CRC32C"), 0u);
    // A record of this key that names port 0 is dropped at the restart.
    write_file(kTargets,
               read_file(kTargets) + target_record(kKey0, "iqn.2001-05.com.example:zero", "10.2.2.5", "0"));
    ASSERT_EQ(TOKA_exit(), 0u);
    ASSERT_EQ(TOKA_init(), 0u);
    ASSERT_EQ(instances_of(lhba(), "Target"), (Numbers{0}));
    EXPECT_EQ(read(lhba() + "/Target0/TargetISCSIName").value, kName);
    EXPECT_EQ(instances_of(lhba() + "/Target0", "TargetPortal"), (Numbers{0, 1}));
    EXPECT_EQ(read(lhba() + "/Target0/TargetPortal1/TargetPortNumber").value, "3261");
    EXPECT_EQ(read(lhba() + "/Target0/TargetLoginOptions/HeaderDigest").value, "CRC32C");
    EXPECT_EQ(read_file(kTargets).find(":zero"), std::string::npos);
    EXPECT_EQ(per_target().size(), 2u);
}

TEST_F(TargetActionsTest, TwoProcessesAddingAtOnceKeepBothRecords) {
    const std::string other = "Quilmar0/iSCSIPhysicalHBA1/LogicalHBA0";
    auto child = [](const std::string &l, const char *prefix) {
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        bool ok = true;
        for (int i = 0; i < 20; ++i)
            ok = act(l, "AddTarget", {std::string(prefix) + std::to_string(i), "10.3.3.3"}).result == 0 && ok;
        ::_exit(ok ? 0 : 1);
    };
    const pid_t a = child(lhba(), "iqn.2001-05.com.example:a");
    const pid_t b = child(other, "iqn.2001-05.com.example:b");
    int status = 0;
    ::waitpid(a, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::waitpid(b, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(per_target().size(), 40u);
    EXPECT_EQ(records(kTargets).size(), 80u) << "each with its per-session record";
    EXPECT_EQ(mode_of(kTargets), 0600);
}

}  // namespace

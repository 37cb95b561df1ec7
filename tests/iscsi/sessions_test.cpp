// The sessions as the firmware reports them, logout, and the extended timeout.
#include <gtest/gtest.h>

#include <string>

#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/tree.h"
#include "initiator_fixture.h"
#include "iscsi/startup.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;
namespace sim = toka::sim;

constexpr char kName[] = "iqn.2001-05.com.example:disk";

class SessionsTest : public InitiatorTest {
  protected:
    SessionsTest() : InitiatorTest("ferrox") {}
    static std::string target() { return lhba() + "/Target0"; }
    static std::string session(uint32_t n) { return target() + "/Session" + std::to_string(n); }
    void add_target() {
        ASSERT_EQ(act(lhba(), "AddTarget", {kName, "10.4.4.4"}).result, 0u) << last_status().text;
    }
    // n more sessions of the target to the same portal, through logins.
    void login(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(act(target(), "Login").result, 0u) << last_status().text;
    }
    sim::Session &fw(size_t n) { return initiator().sessions.at(n); }
    void refresh() { TOKA_refresh_group(tag_at(target())); }
};

TEST_F(SessionsTest, StatusTextsAndIdentityFromTheSessionRecord) {
    add_target();
    struct Case {
        uint32_t state;
        const char *text;
    } cases[] = {{0x001 | 0x020, "Open"},
                 {0x020 | 0x100, "Closed"},
                 {0x040 | 0x100, "Login failed"},
                 {0x040 | 0x1000, "In Recovery"},
                 {0x2000, "Deleted"},
                 {0x002, "Login in Progress"},
                 {0x800, "Logout failed"},
                 {0, "Unknown"}};
    for (const Case &c : cases) {
        fw(0).state = c.state;
        refresh();
        EXPECT_EQ(read(session(0) + "/SessionStatus").value, c.text) << c.state;
    }
    fw(0).isid = 0x000a;
    refresh();
    EXPECT_EQ(read(session(0) + "/ISID").value, "40000137000a");
    EXPECT_EQ(read(session(0) + "/ISIDQualifier").value, "000a");
    EXPECT_EQ(read(session(0) + "/Connection0/RedirectedDestinationPort").value, "N/A");
    fw(0).connection_flags = 0x05;
    fw(0).redirect = sim::ipv4(10, 5, 5, 5);
    fw(0).redirect_port = 3261;
    refresh();
    EXPECT_EQ(read(session(0) + "/Connection0/RedirectedDestinationIPAddress").value, "10.5.5.5");
    EXPECT_EQ(read(session(0) + "/Connection0/RedirectedDestinationPort").value, "3261");
    // A record that counts no connection leaves the connection as it was; three count as the one it holds.
    initiator().connection_count = 0;
    fw(0).cid = 9;
    refresh();
    EXPECT_EQ(read(session(0) + "/Connection0/iSCSIConnectionID").value, "1");
    initiator().connection_count = 3;
    refresh();
    EXPECT_EQ(read(session(0) + "/Connection0/iSCSIConnectionID").value, "9");
}

TEST_F(SessionsTest, TheTreeFollowsTheFirmwaresSessions) {
    add_target();
    login(1);
    ASSERT_EQ(instances_of(target(), "Session"), (Numbers{0, 1}));
    // A handle the firmware forgot: its Session goes at the next refresh; the other is only refreshed.
    initiator().sessions.erase(initiator().sessions.begin());
    const size_t before = sim.commands(6, 0x1B).size();
    refresh();
    EXPECT_EQ(instances_of(target(), "Session"), (Numbers{1}));
    EXPECT_EQ(sim.commands(6, 0x1B).size(), before);
    // No session at all: every Session of the target goes.
    initiator().sessions.clear();
    refresh();
    EXPECT_TRUE(instances_of(target(), "Session").empty());
    // A session of a target the tree does not show ends the walk with 19.
    sim::Session stray;
    stray.handle = 0x7000;
    stray.target = "iqn.2001-05.com.example:unknown";
    initiator().sessions.push_back(stray);
    ASSERT_EQ(TOKA_exit(), 0u);
    ASSERT_EQ(TOKA_init(), 0u);
    EXPECT_TRUE(instances_of(target(), "Session").empty());
}

// A reported size of 0 is how the firmware says that no session is active: the session walk of an add
// ends there, status 31 telling of it, and the add stands with its target, portal and record.
TEST_F(SessionsTest, ASizeOfZeroMeansNoActiveSession) {
    sim.answer(6, 0x1D, sim::kAnyVersion, [](sim::Command &c) {
        std::fill(c.payload.begin(), c.payload.end(), 0);
        return sim::Answer{0, 0, c.payload.size() == 12 ? 0u : static_cast<uint32_t>(c.payload.size())};
    });
    const ActionRun added = act(lhba(), "AddTarget", {kName, "10.4.4.4"});
    EXPECT_EQ(added.result, 0u) << added.status.text;
    EXPECT_EQ(added.status.code, 31u);
    const ActionRun portal = act(target(), "AddTargetPortal", {"10.4.4.5"});
    EXPECT_EQ(portal.result, 0u) << portal.status.text;
    EXPECT_EQ(portal.status.code, 31u);
    EXPECT_EQ(instances_of(target(), "TargetPortal"), (Numbers{0, 1}));
    EXPECT_TRUE(instances_of(target(), "Session").empty());
    const std::string saved = read_file(kTargets);
    EXPECT_NE(saved.find(std::string(kName) + ",10.4.4.4,3260,"), std::string::npos) << saved;
    EXPECT_NE(saved.find(std::string(kName) + ",10.4.4.5,3260,"), std::string::npos) << saved;
}

TEST_F(SessionsTest, LogoutTable) {
    add_target();
    login(5);
    // Sessions 0 to 5; with 0, 1, 3 and 4 gone the first is 2.
    for (uint32_t n : {0u, 1u, 3u, 4u})
        ASSERT_EQ(act(target(), "Logout", {std::to_string(n)}).result, 0u) << n;
    ASSERT_EQ(instances_of(target(), "Session"), (Numbers{2, 5}));
    sim.clear_journal();
    ASSERT_EQ(act(target(), "Logout").result, 0u);
    EXPECT_EQ(instances_of(target(), "Session"), (Numbers{5}));
    EXPECT_EQ(sim.commands(6, 0x18).size(), 1u);
    EXPECT_EQ(act(target(), "Logout", {"7"}).status.code, 20u);

    // Three failed logouts keep the session and give the last one's status.
    initiator().failing_logouts = 3;
    sim.clear_journal();
    EXPECT_NE(act(target(), "Logout", {"5"}).result, 0u);
    EXPECT_EQ(sim.commands(6, 0x18).size(), 3u);
    EXPECT_EQ(instances_of(target(), "Session"), (Numbers{5}));

    // A session that is not persistent leaves the persistent entries alone.
    for (sim::Session &s : initiator().sessions) s.flags |= 1;
    sim.clear_journal();
    ASSERT_EQ(act(target(), "Logout", {"5"}).result, 0u);
    EXPECT_TRUE(sim.commands(6, 0x1C).empty());
    const ActionRun none = act(target(), "Logout");
    EXPECT_EQ(none.status.code, 174u);
}

TEST_F(SessionsTest, BootSessions) {
    add_target();
    fw(0).flags = 0x100;
    sim.clear_journal();
    EXPECT_EQ(act(target(), "Logout").status.code, 126u);
    EXPECT_TRUE(sim.commands(6, 0x18).empty());
    EXPECT_TRUE(sim.commands(6, 0x35).empty());
    fw(0).state = 0x20;
    refresh();
    sim.clear_journal();
    ASSERT_EQ(act(target(), "Logout").result, 0u) << last_status().text;
    const auto sent = sim.commands();
    size_t boot = sent.size(), logout = sent.size();
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].header.opcode == 0x35 && boot == sent.size()) boot = i;
        if (sent[i].header.opcode == 0x18 && sent[i].header.subsystem == 6 && logout == sent.size())
            logout = i;
    }
    ASSERT_LT(boot, sent.size());
    EXPECT_LT(boot, logout);
    EXPECT_EQ(le32(sent[boot].payload, 4) & 0x100, 0u);
}

TEST_F(SessionsTest, ExtendedTimeout) {
    add_target();
    login(2);
    sim.clear_journal();
    ASSERT_EQ(write(target() + "/ETO", "45"), 0u);
    const auto writes = sim.commands(6, 0x11);
    ASSERT_EQ(writes.size(), 3u);
    for (const auto &w : writes) {
        EXPECT_EQ(le32(w.payload, 4), 1u);
        EXPECT_EQ(le32(w.payload, 8), 45u);
        EXPECT_EQ(w.payload[12], 0x11);
        EXPECT_EQ(le32(w.payload, 16), 0x22334455u);
        EXPECT_EQ(w.payload[244], 0xA0);
        EXPECT_EQ(le32(w.payload, 276), 0x66778899u);
    }
    // Per session: size query and read, then the write and the refresh from the first session.
    EXPECT_EQ(sim.commands(6, 0x10).size(), 12u);
    EXPECT_EQ(read(target() + "/ETO").value, "45");
    for (const auto &s : initiator().sessions) EXPECT_EQ(s.eto, 45u);

    initiator().session_config_size = 200;
    sim.clear_journal();
    EXPECT_NE(write(target() + "/ETO", "50"), 0u);
    EXPECT_EQ(last_status().code, 86u);
    EXPECT_TRUE(sim.commands(6, 0x11).empty());
}

TEST_F(SessionsTest, ExtendedTimeoutWithoutSessions) {
    ASSERT_EQ(act(lhba(), "AddTarget", {kName, "10.4.4.4"}).result, 0u);
    initiator().sessions.clear();
    refresh();
    sim.clear_journal();
    ASSERT_EQ(write(target() + "/ETO", "77"), 0u);
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_EQ(read(target() + "/ETO").value, "77");
    // The client re-sync gives a target without sessions the adapter's default.
    EXPECT_EQ(TOKA_refresh_backend_client_iscsi_targets(), 0u);
    EXPECT_EQ(read(target() + "/ETO").value, "30");
}

TEST_F(SessionsTest, AFailedTimeoutAfterLoginStillLogsIn) {
    add_target();
    // The firmware calls the logins' sessions not persistent: only a login whose timeout was applied
    // says otherwise.
    initiator().logins_not_persistent = true;
    sim.fail_commands(6, 0x11, 1, 2, 0);
    const ActionRun run = act(target(), "Login");
    EXPECT_EQ(run.result, 0u);
    EXPECT_EQ(run.status.code, 58u);
    EXPECT_STREQ(prop_of(internal_get_node(find_node(session(1)), "Persistent", NODE_PROPERTY))->value,
                 "False");
    ASSERT_EQ(act(target(), "Login").result, 0u);
    EXPECT_STREQ(prop_of(internal_get_node(find_node(session(2)), "Persistent", NODE_PROPERTY))->value,
                 "True");
}

TEST_F(SessionsTest, DeletingATargetWaitsForItsSessions) {
    add_target();
    const std::string before = read_file(kTargets);
    EXPECT_EQ(act(lhba(), "DeleteTarget", {"0"}).status.code, 34u);
    EXPECT_EQ(read_file(kTargets), before);
    EXPECT_FALSE(initiator().persistent.empty());
    ASSERT_EQ(act(target(), "Logout").result, 0u);
    ASSERT_EQ(act(lhba(), "DeleteTarget", {"0"}).result, 0u);
    EXPECT_TRUE(initiator().persistent.empty()) << "every entry of the target removed";
    EXPECT_TRUE(records(kTargets).empty());
}

TEST_F(SessionsTest, ChangedDigestsReachADeadSessionsEntry) {
    add_target();
    fw(0).state = 0x20;
    refresh();
    sim.clear_journal();
    ASSERT_EQ(write(target() + "/TargetLoginOptions/HeaderDigest", "CRC32C"), 0u);
    const auto sent = sim.commands();
    size_t del = sent.size(), add = sent.size();
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].header.subsystem != 6) continue;
        if (sent[i].header.opcode == 0x1C && del == sent.size()) del = i;
        if (sent[i].header.opcode == 0x1B && add == sent.size()) add = i;
    }
    ASSERT_LT(add, sent.size());
    EXPECT_LT(del, add);
    EXPECT_EQ(sent[add].payload[528 + 21], 1) << "the new header digest";
}

TEST_F(SessionsTest, ChapSecretsTravelToTheFirmwareOnly) {
    add_target();
    // The target's CHAP settings as the configuration action leaves them in its record.
    edit_records(kTargets, [](std::vector<std::string> &r) {
        if (r[6].empty()) {
            r[12] = "One-Way CHAP";
            r[15] = "tuser-name";
            r[16] = "tsecret-123456";
            r[18] = "Required";
        }
    });
    const int saved_level = toka_debug_level;
    toka_debug_level = 6;
    sim.clear_journal();
    ASSERT_EQ(act(target(), "Login").result, 0u) << last_status().text;
    toka_debug_level = saved_level;
    const auto logins = sim.commands(6, 0x17);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&logins[0].payload[528 + 20 + 556]), 14),
              "tsecret-123456");
    EXPECT_EQ(logins[0].payload[528 + 40], 1);
    if (toka_log_fp) std::fflush(toka_log_fp);
    const std::string log = read_file("/tmp/toka2d.log");
    EXPECT_EQ(log.find("tsecret-123456"), std::string::npos);
    EXPECT_EQ(log.find("tuser-name"), std::string::npos);
    refresh();  // the negotiated CHAP settings come with the session records
    EXPECT_EQ(read(session(1) + "/SessionLoginOptions/Authentication/TargetSecret").value, "********");
    char inside[256] = {};
    ASSERT_EQ(internal_get_property(find_node(session(1) + "/SessionLoginOptions/Authentication"),
                                    "TargetSecret", inside),
              0u);
    EXPECT_STREQ(inside, "tsecret-123456");
}

}  // namespace

// Login, sessions and logout against the simulated adapter's login policies and session table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "engine/log.h"
#include "engine/tree.h"
#include "initiator_fixture.h"
#include "iscsi/handlers.h"
#include "schema/constructors_iscsi.h"
#include "support/processes.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;
namespace sim = toka::sim;

constexpr char kName[] = "iqn.2001-05.com.example:disk";

sim::Address v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return sim::ipv4(a, b, c, d);
}

class LoginTest : public InitiatorTest {
  protected:
    explicit LoginTest(std::string scenario = "ferrox") : InitiatorTest(std::move(scenario)) {}

    static std::string target(size_t n = 0) { return lhba() + "/Target" + std::to_string(n); }
    // A case's policy applies to one address and port; a login to another portal does not match
    // it.
    void policy(const sim::Address &a, uint16_t port, const sim::LoginPolicy &p) {
        initiator().policies.push_back({{a, port}, p});
    }
    // Replaces fields (0-based) of the target's per-target records in savetgt.txt.
    void edit_target_record(const std::vector<std::pair<size_t, std::string>> &fields) {
        // Records with a qualifier in field 6 belong to single sessions and are left alone. The
        // size is tested first, so that fields 3 and 6 are not read in a shorter record. The field
        // numbers passed in are not checked and must stay below 22.
        edit_records(kTargets, [&](std::vector<std::string> &r) {
            if (r.size() == 22 && r[3] == kName && r[6].empty())
                for (const auto &[f, v] : fields) r[f] = v;
        });
    }
    // A target with one portal and its session, as AddTarget leaves them.
    void add_target(const char *ip = "10.4.4.4") {
        // A fatal assertion leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_EQ(act(lhba(), "AddTarget", {kName, ip}).result, 0u) << last_status().text;
    }
    sim::Session *firmware_session(size_t n = 0) {
        auto &s = initiator().sessions;
        return n < s.size() ? &s[n] : nullptr;
    }
};

using LoginOnEachGeneration = OnScenario<LoginTest>;

// Add a target, log in through a second portal, log out, restart.
TEST_P(LoginOnEachGeneration, AddLoginLogoutAndRestart) {
    add_target();
    const auto adds = sim.commands(6, 0x1B);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(le32(adds[0].payload, 508), 0x40u);
    // Bytes 524 and 525 hold the session qualifier, low byte first. The first session of a new
    // target gets 0.
    EXPECT_EQ(le16(adds[0].payload, 524), 0u);
    EXPECT_EQ(adds[0].payload[227], 1);
    EXPECT_EQ(adds[0].payload[228], 10);
    EXPECT_EQ(adds[0].payload[231], 4);
    EXPECT_EQ(le16(adds[0].payload, 248), 3260);
    EXPECT_EQ(adds[0].payload[528], 0x0F) << "the target's login options";
    ASSERT_EQ(instances_of(target(), "Session"), (Numbers{0}));
    EXPECT_EQ(read(target() + "/Session0/SessionStatus").value, "Open");

    // The new portal brings a session of its own. Qualifiers 0 and 1 are then in use, and the
    // login below becomes the third session, under qualifier 2.
    ASSERT_EQ(act(target(), "AddTargetPortal", {"10.4.4.5"}).result, 0u);
    // Drops the commands of the two additions, so that the login counted below is the one sent by
    // the Login action.
    sim.clear_journal();
    ASSERT_EQ(act(target(), "Login", {"10.4.4.5"}).result, 0u) << last_status().text;
    const auto logins = sim.commands(6, 0x17);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(le32(logins[0].payload, 508), 0x41u);
    const Numbers sessions = instances_of(target(), "Session");
    // Fatal, because back() must not be called on an empty list.
    ASSERT_EQ(sessions.size(), 3u);
    const std::string s = target() + "/Session" + std::to_string(sessions.back());
    EXPECT_EQ(read(s + "/SessionStatus").value, "Open");
    EXPECT_EQ(read(s + "/ISIDQualifier").value, "0002");
    // The last four digits of the ISID are the qualifier: 40000137 followed by 0002.
    EXPECT_EQ(read(s + "/ISID").value, "400001370002");
    EXPECT_EQ(read(s + "/Persistent").value, "True");
    EXPECT_NE(read(s + "/SessionTSIH").value, "0");
    EXPECT_EQ(read(s + "/Connection0/DestinationIPAddress").value, "10.4.4.5");
    bool saved = false;
    // The file keeps the qualifier as "2", where the ISIDQualifier property reads "0002". Field 4
    // is the portal's address.
    for (const auto &r : records(kTargets)) saved = saved || (r[4] == "10.4.4.5" && r[6] == "2");
    EXPECT_TRUE(saved) << "a per-session record";

    sim.clear_journal();
    // Logout takes the session's instance number, the one at the end of its path, and not the
    // qualifier.
    ASSERT_EQ(act(target(), "Logout", {std::to_string(sessions.back())}).result, 0u) << last_status().text;
    EXPECT_EQ(instances_of(target(), "Session").size(), 2u);
    const auto deletes = sim.commands(6, 0x1C);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(le32(deletes[0].payload, 252), 0x80000002u);
    for (const auto &r : records(kTargets)) EXPECT_FALSE(r[4] == "10.4.4.5" && r[6] == "2");

    // The restart drops the tree, so the name, portals and sessions checked below must come back
    // from what was kept outside it. The session logged out above must not return: two sessions,
    // not three.
    ASSERT_EQ(TOKA_exit(), 0u);
    ASSERT_EQ(TOKA_init(), 0u);
    EXPECT_EQ(read(target() + "/TargetISCSIName").value, kName);
    EXPECT_EQ(instances_of(target(), "TargetPortal").size(), 2u);
    EXPECT_EQ(instances_of(target(), "Session").size(), 2u) << "the persistent entries' sessions";
}

INSTANTIATE_TEST_SUITE_P(Generations, LoginOnEachGeneration, ::testing::Values("ferrox", "qm3"),
                         scenario_test_name);

struct FallBack {
    const char *what;
    const char *chap_level, *header_level;
    sim::LoginPolicy policy;
    // The result is compared only as zero or not zero. A status of 0 means that the row does not
    // check the status.
    uint32_t result, status;
    std::vector<std::pair<int, int>> attempts;  // (CHAP, header digest) of each login sent
};

TEST_F(LoginTest, LoginsFallBackOverChapAndDigests) {
    sim::LoginPolicy no_chap_no_header;
    no_chap_no_header.header = sim::LoginPolicy::Digest::Forbidden;
    sim::LoginPolicy chap_wanted;
    chap_wanted.chap = sim::LoginPolicy::Chap::None;
    sim::LoginPolicy unreachable;
    unreachable.unreachable = true;
    // With both levels "Preferred" the header digest is given up first while CHAP stays, then CHAP
    // is given up and the digest is tried again: (1,1), (1,0), (0,1), (0,0). "Required" and
    // "Prohibited" leave one choice each, so those rows send a single login. The empty list stands
    // for a level refused before anything is sent.
    const FallBack cases[] = {
        {"preferred CHAP and header digest",
         "Preferred",
         "Preferred",
         no_chap_no_header,
         0,
         0,
         {{1, 1}, {1, 0}, {0, 1}, {0, 0}}},
        {"required CHAP the target refuses", "Required", "Prohibited", chap_wanted, 1, 25, {{1, 0}}},
        {"an unknown level", "Sometimes", "Prohibited", {}, 1, 0, {}},
        {"an unreachable portal", "Prohibited", "Prohibited", unreachable, 1, 237, {{0, 0}}},
    };
    for (const FallBack &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh host, because policy() only appends and the sessions and
        // records of the case before would still be there. The calls stay paired with the SetUp
        // before the test body and the TearDown after it.
        TearDown();
        SetUp();
        add_target();
        // The record is edited after AddTarget has written it and before Login runs. Method,
        // credentials and digest are the same in every case; only the two levels in fields 18 and
        // 19 differ.
        edit_target_record({{12, "One-Way CHAP"},
                            {15, "tuser"},
                            {16, "targetsecret12"},
                            {10, "CRC32C"},
                            {18, c.chap_level},
                            {19, c.header_level}});
        // Set only after add_target(), so that the refusals meet the login under test and not the
        // session that AddTarget opens.
        policy(v4(10, 4, 4, 4), 3260, c.policy);
        sim.clear_journal();
        const ActionRun run = act(target(), "Login");
        EXPECT_EQ(run.result != 0, c.result != 0);
        if (c.status != 0) {
            EXPECT_EQ(run.status.code, c.status);
        }
        const auto logins = sim.commands(6, 0x17);
        // Fatal, because the loop below indexes the expected attempts by the number of logins
        // sent.
        ASSERT_EQ(logins.size(), c.attempts.size());
        for (size_t i = 0; i < logins.size(); ++i) {
            // The login options start at byte 528 of the payload; the CHAP choice is at offset 40
            // in them and the header digest at offset 21.
            EXPECT_EQ(logins[i].payload[528 + 40], c.attempts[i].first) << "attempt " << i;
            EXPECT_EQ(logins[i].payload[528 + 21], c.attempts[i].second) << "attempt " << i;
        }
        // Only the first row gets here: its four logins go with 2 * 4 - 1 = 7 commands of opcode
        // 0x1B.
        if (c.attempts.size() > 1) {
            // Each failure but the last is followed by a qualifier and its persistent entry for the next.
            EXPECT_EQ(sim.commands(6, 0x1B).size(), 2 * logins.size() - 1);
        }
        // A refused level must not leave a persistent entry behind either.
        if (c.attempts.empty()) {
            EXPECT_TRUE(sim.commands(6, 0x1B).empty());
        }
    }
}

}  // namespace

namespace {

using namespace toka::test;

// Fixed to one scenario and free of parameters; the two-adapter and two-process tests below build
// on it.
class LoginChoiceTest : public toka::test::InitiatorTest {
  protected:
    LoginChoiceTest() : InitiatorTest("ferrox") {}
    // The argument chooses the adapter, not the target; the target is the first one on that
    // adapter.
    static std::string target(int a = 0) { return lhba(static_cast<size_t>(a)) + "/Target0"; }
};

TEST_F(LoginChoiceTest, PortalChoice) {
    ASSERT_EQ(act(lhba(), "AddTarget", {"iqn.2001-05.com.example:disk", "10.4.4.4"}).result, 0u);
    // Portal instance 1 gets a port other than the default, so the login further down shows
    // whether the portal's own port is used.
    ASSERT_EQ(act(target(), "AddTargetPortal", {"10.4.4.5", "3261"}).result, 0u);
    ASSERT_EQ(act(target(), "AddTargetPortal", {"10.4.4.6"}).result, 0u);
    EXPECT_EQ(act(target(), "Login", {"", "3261"}).status.code, 29u) << "a port alone names no portal";
    EXPECT_EQ(act(target(), "Login", {"10.9.9.9"}).status.code, 29u);
    sim.clear_journal();
    ASSERT_EQ(act(target(), "Login", {"10.4.4.5"}).result, 0u) << "the address's portal, whatever its port";
    // The login gave no port. Finding 3261 here rather than 3260 shows that it came from the
    // portal chosen by its address.
    EXPECT_EQ(le16(sim.commands(6, 0x17).at(0).payload, 248), 3261);
    // Without instance 0 no portal is chosen for a login without parameters; nothing is sent.
    for (auto &s : initiator().sessions) s.state = 0x20;
    // The states were changed in the adapter model alone. Until this refresh the tree would go on
    // showing the sessions as they were before.
    TOKA_refresh_group(tag_at(target()));
    ASSERT_EQ(act(target(), "DeleteTargetPortal", {"0"}).result, 0u) << last_status().text;
    sim.clear_journal();
    EXPECT_EQ(act(target(), "Login").status.code, 29u);
    EXPECT_TRUE(sim.commands(6, 0x17).empty());
}

TEST_F(LoginChoiceTest, QualifierTable) {
    ASSERT_EQ(act(lhba(), "AddTarget", {"iqn.2001-05.com.example:disk", "10.4.4.4"}).result, 0u);
    sim.clear_journal();
    // The qualifier is the fourth parameter, and a 0x prefix makes it hexadecimal: 0x10 goes out
    // as 16.
    ASSERT_EQ(act(target(), "Login", {"", "", "", "0x10"}).result, 0u);
    EXPECT_EQ(le16(sim.commands(6, 0x17).at(0).payload, 524), 16);
    // Letters after the digits: the engine's check refuses such a text; the handler, called as the
    // saved-target restore calls it, says why.
    toka_node *t = find_node(target());
    // Calling the handler directly goes around the engine's check of the parameters. The array is
    // zeroed, so the five other parameters reach the handler as empty texts, that is, as not
    // given.
    char params[6][256] = {};
    std::snprintf(params[3], 256, "%s", "12ab");
    EXPECT_NE(do_Login(t, internal_get_node(t, "Login", NODE_ACTION), params), 0u);
    EXPECT_EQ(last_status().code, 8u);
    // A qualifier a live session of the same target and initiator uses is taken.
    EXPECT_EQ(act(target(), "Login", {"", "", "", "16"}).status.code, 71u);
    // A closed session to the portal is logged in again under its qualifier: no new group, and no
    // persistent entry added before the attempt.
    for (auto &s : initiator().sessions) s.state = 0x20;
    TOKA_refresh_group(tag_at(target()));
    // Taken after the refresh, so that a difference found later can come only from the login.
    const Numbers before = instances_of(target(), "Session");
    sim.clear_journal();
    ASSERT_EQ(act(target(), "Login").result, 0u) << last_status().text;
    EXPECT_EQ(instances_of(target(), "Session"), before);
    const auto sent = sim.commands();
    ASSERT_FALSE(sent.empty());
    // The value sent.size() stands for "no login found". The loop condition fails as soon as an
    // index has been stored, so the first login is kept and not the last.
    size_t first_login = sent.size();
    for (size_t i = 0; i < sent.size() && first_login == sent.size(); ++i)
        if (sent[i].header.subsystem == 6 && sent[i].header.opcode == 0x17) first_login = i;
    // Only commands sent ahead of the login count here; an entry added after it would not fail the
    // test.
    for (size_t i = 0; i < first_login; ++i)
        EXPECT_FALSE(sent[i].header.subsystem == 6 && sent[i].header.opcode == 0x1B);
}

// A qualifier is read as the engine's check reads it, also where it reaches the handler unchecked (a
// restore): blanks and a sign before it, any base; one beyond 16 bits would be another qualifier in the
// ISID and is refused.
TEST_F(LoginChoiceTest, AQualifierIsReadAsTheEngineReadsIt) {
    ASSERT_EQ(act(lhba(), "AddTarget", {"iqn.2001-05.com.example:disk", "10.4.4.4"}).result, 0u);
    toka_node *t = find_node(target());
    toka_node *login = internal_get_node(t, "Login", NODE_ACTION);
    // The base follows the prefix as in C: 0x11 is 17, and 022 is octal, 2 * 8 + 2 = 18. 65536
    // needs a 17th bit and would shrink to 0 in the 16-bit field. A blank is accepted before the
    // number but not after it. The accepted values differ from each other and from 0, because each
    // successful login leaves a session that holds its qualifier.
    const struct {
        const char *text;
        int qualifier;  // -1: refused with status 8, nothing sent
    } cases[] = {{" 16", 16}, {"+0x11", 17}, {"\t022", 18}, {"65536", -1}, {"-1", -1}, {"19 ", -1}};
    for (const auto &c : cases) {
        char params[6][256] = {};
        std::snprintf(params[3], 256, "%s", c.text);
        // Cleared on each pass, so that at(0) below is this pass's login and a refused text is not
        // blamed for an earlier one.
        sim.clear_journal();
        const uint32_t result = do_Login(t, login, params);
        if (c.qualifier < 0) {
            EXPECT_NE(result, 0u) << c.text;
            EXPECT_EQ(last_status().code, 8u) << c.text;
            EXPECT_TRUE(sim.commands(6, 0x17).empty()) << c.text;
            continue;
        }
        ASSERT_EQ(result, 0u) << c.text << ": " << last_status().text;
        EXPECT_EQ(le16(sim.commands(6, 0x17).at(0).payload, 524), c.qualifier) << c.text;
    }
}

TEST_F(LoginChoiceTest, SixtyFourSessionsAreTheMost) {
    ASSERT_EQ(act(lhba(), "AddTarget", {"iqn.2001-05.com.example:disk", "10.4.4.4"}).result, 0u);
    // AddTarget has left one session. The loop fills the tree up to 64 by creating groups
    // directly, without a login for each.
    toka_node *t = find_node(target());
    while (instances_of(target(), "Session").size() < 64) ASSERT_NE(make(initialize_Session, t), nullptr);
    sim.clear_journal();
    // This address is no portal of the target and would give status 29, as in PortalChoice. Status
    // 118 shows that the number of sessions is checked first.
    EXPECT_EQ(act(target(), "Login", {"10.9.9.9"}).status.code, 118u) << "before the portal is looked at";
    EXPECT_TRUE(sim.commands().empty());
}

}  // namespace

namespace {

using namespace toka::test;

class TwoAdapterLogin : public LoginChoiceTest {
  protected:
    void prepare() override { two_adapters(); }
};

TEST_F(TwoAdapterLogin, AQualifierInUseOnAnotherAdapterIsTaken) {
    constexpr char kShared[] = "iqn.2001-05.com.example:shared";
    // The second adapter goes first and takes qualifier 0 for this target name. The first adapter,
    // adding the same name afterwards, has to move on to 1.
    ASSERT_EQ(act(lhba(1), "AddTarget", {kShared, "10.6.6.6"}).result, 0u) << last_status().text;
    ASSERT_EQ(read(target(1) + "/Session0/ISIDQualifier").value, "0000");
    ASSERT_EQ(act(lhba(0), "AddTarget", {kShared, "10.4.4.4"}).result, 0u) << last_status().text;
    EXPECT_EQ(read(target(0) + "/Session0/ISIDQualifier").value, "0001") << "the first one free in the tree";
    sim.clear_journal();
    // Qualifier 0 is not used on this adapter; the session that holds it belongs to the other one.
    // The refusal comes before any login is sent, while 5, unused on both, is accepted.
    EXPECT_EQ(act(target(0), "Login", {"", "", "", "0"}).status.code, 71u);
    EXPECT_TRUE(sim.commands(6, 0x17).empty());
    EXPECT_EQ(act(target(0), "Login", {"", "", "", "5"}).result, 0u) << last_status().text;
}

using ConcurrentLogins = LoginChoiceTest;

// Each process has its own adapter model; what they share is savetgt.txt, where each login leaves its
// per-session record.
TEST_F(ConcurrentLogins, TwoProcessesLoggingInKeepEveryRecord) {
    constexpr int kLogins = 20;
    const std::string names[] = {"iqn.2001-05.com.example:one", "iqn.2001-05.com.example:two"};
    // Both targets are added before the processes start, so each process finds them in its tree:
    // names[0] as Target0 and names[1] as Target1.
    for (const std::string &n : names) ASSERT_EQ(act(lhba(), "AddTarget", {n, "10.4.4.4"}).result, 0u);
    // Builds the work for one process. The target number is captured by value, because the inner
    // function outlives this call. The first failed login ends the loop and makes the process
    // report failure.
    auto logins = [](int t) {
        return [t] {
            for (int i = 0; i < kLogins; ++i)
                if (act(lhba() + "/Target" + std::to_string(t), "Login").result != 0) return false;
            return true;
        };
    };
    // Both processes are started before either is waited for; otherwise the logins would run one
    // after the other and never meet at the file.
    const pid_t first = spawn_check(logins(0)), second = spawn_check(logins(1));
    EXPECT_EQ(end_code(first), 0);
    EXPECT_EQ(end_code(second), 0);
    for (const std::string &n : names) {
        std::set<std::string> qualifiers;
        // Records with an empty field 6 describe the target itself and are skipped. The set drops
        // duplicates, so a lost record and a qualifier given twice both lower the count.
        for (const auto &r : records(kTargets))
            if (r[3] == n && !r[6].empty()) qualifiers.insert(r[6]);
        // Twenty logins and the session that AddTarget made: 21 qualifiers for each target.
        EXPECT_EQ(qualifiers.size(), static_cast<size_t>(kLogins + 1)) << n;
    }
    // After all the rewriting by two processes the file must still be readable and writable by its
    // owner alone.
    EXPECT_EQ(mode_of(kTargets), 0600);
}

}  // namespace

// Login, sessions and logout against the simulated adapter's login policies and session table.
#include <gtest/gtest.h>

#include <string>

#include "engine/log.h"
#include "initiator_fixture.h"
#include "iscsi/target.h"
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
    void policy(const sim::Address &a, uint16_t port, const sim::LoginPolicy &p) {
        initiator().policies.push_back({{a, port}, p});
    }
    // Replaces fields (0-based) of the target's per-target records in savetgt.txt.
    void edit_target_record(const std::vector<std::pair<size_t, std::string>> &fields) {
        std::string out;
        for (auto r : records(kTargets)) {
            if (r.size() == 22 && r[3] == kName && r[6].empty())
                for (const auto &[f, v] : fields) r[f] = v;
            for (size_t i = 0; i < r.size(); ++i) out += (i ? "," : "") + r[i];
            out += "\n";
        }
        write_file(kTargets, out);
    }
    // A target with one portal and its session, as AddTarget leaves them.
    void add_target(const char *ip = "10.4.4.4") {
        ASSERT_EQ(act(lhba(), "AddTarget", {kName, ip}).result, 0u) << last_status().text;
    }
    sim::Session *firmware_session(size_t n = 0) {
        auto &s = initiator().sessions;
        return n < s.size() ? &s[n] : nullptr;
    }
};

class Qm3Login : public LoginTest {
  protected:
    Qm3Login() : LoginTest("qm3") {}
};

TEST_F(LoginTest, AddLoginLogoutAndRestart) {
    add_target();
    const auto adds = sim.commands(6, 0x1B);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(le32(adds[0].payload, 508), 0x40u);
    EXPECT_EQ(le16(adds[0].payload, 524), 0u);
    EXPECT_EQ(adds[0].payload[227], 1);
    EXPECT_EQ(adds[0].payload[228], 10);
    EXPECT_EQ(adds[0].payload[231], 4);
    EXPECT_EQ(le16(adds[0].payload, 248), 3260);
    EXPECT_EQ(adds[0].payload[528], 0x0F) << "the target's login options";
    ASSERT_EQ(instances_of(target(), "Session"), (Numbers{0}));
    EXPECT_EQ(read(target() + "/Session0/SessionStatus").value, "Open");

    ASSERT_EQ(act(target(), "AddTargetPortal", {"10.4.4.5"}).result, 0u);
    sim.clear_journal();
    ASSERT_EQ(act(target(), "Login", {"10.4.4.5"}).result, 0u) << last_status().text;
    const auto logins = sim.commands(6, 0x17);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(le32(logins[0].payload, 508), 0x41u);
    const Numbers sessions = instances_of(target(), "Session");
    ASSERT_EQ(sessions.size(), 3u);
    const std::string s = target() + "/Session" + std::to_string(sessions.back());
    EXPECT_EQ(read(s + "/SessionStatus").value, "Open");
    EXPECT_EQ(read(s + "/ISIDQualifier").value, "0002");
    EXPECT_EQ(read(s + "/ISID").value, "400001370002");
    EXPECT_EQ(read(s + "/Persistent").value, "True");
    EXPECT_NE(read(s + "/SessionTSIH").value, "0");
    EXPECT_EQ(read(s + "/Connection0/DestinationIPAddress").value, "10.4.4.5");
    bool saved = false;
    for (const auto &r : records(kTargets)) saved = saved || (r[4] == "10.4.4.5" && r[6] == "2");
    EXPECT_TRUE(saved) << "a per-session record";

    sim.clear_journal();
    ASSERT_EQ(act(target(), "Logout", {std::to_string(sessions.back())}).result, 0u) << last_status().text;
    EXPECT_EQ(instances_of(target(), "Session").size(), 2u);
    const auto deletes = sim.commands(6, 0x1C);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(le32(deletes[0].payload, 252), 0x80000002u);
    for (const auto &r : records(kTargets)) EXPECT_FALSE(r[4] == "10.4.4.5" && r[6] == "2");

    ASSERT_EQ(TOKA_exit(), 0u);
    ASSERT_EQ(TOKA_init(), 0u);
    EXPECT_EQ(read(target() + "/TargetISCSIName").value, kName);
    EXPECT_EQ(instances_of(target(), "TargetPortal").size(), 2u);
    EXPECT_EQ(instances_of(target(), "Session").size(), 2u) << "the persistent entries' sessions";
}

struct FallBack {
    const char *what;
    const char *chap_level, *header_level;
    sim::LoginPolicy policy;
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
        TearDown();
        SetUp();
        add_target();
        edit_target_record({{12, "One-Way CHAP"},
                            {15, "tuser"},
                            {16, "targetsecret12"},
                            {10, "CRC32C"},
                            {18, c.chap_level},
                            {19, c.header_level}});
        policy(v4(10, 4, 4, 4), 3260, c.policy);
        sim.clear_journal();
        const ActionRun run = act(target(), "Login");
        EXPECT_EQ(run.result != 0, c.result != 0);
        if (c.status != 0) {
            EXPECT_EQ(run.status.code, c.status);
        }
        const auto logins = sim.commands(6, 0x17);
        ASSERT_EQ(logins.size(), c.attempts.size());
        for (size_t i = 0; i < logins.size(); ++i) {
            EXPECT_EQ(logins[i].payload[528 + 40], c.attempts[i].first) << "attempt " << i;
            EXPECT_EQ(logins[i].payload[528 + 21], c.attempts[i].second) << "attempt " << i;
        }
        if (c.attempts.size() > 1) {
            // Each failure but the last is followed by a qualifier and its persistent entry for the next.
            EXPECT_EQ(sim.commands(6, 0x1B).size(), 2 * logins.size() - 1);
        }
        if (c.attempts.empty()) {
            EXPECT_TRUE(sim.commands(6, 0x1B).empty());
        }
    }
}

}  // namespace

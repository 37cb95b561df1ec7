// SendTargets discovery: what the discovery session sends, how answers become targets and portals, the
// continuation of a partial answer, answers that misbehave, the refresh of every portal, portals that
// follow savestp.txt, and the portal's CHAP on the discovery login.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/log.h"
#include "initiator_fixture.h"
#include "iscsi/file_store.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;
namespace sim = toka::sim;
namespace files = toka::iscsi::files;

sim::DiscoveredTarget offered(const std::string &name, const std::vector<uint8_t> &last_bytes) {
    sim::DiscoveredTarget t;
    t.name = name;
    for (uint8_t b : last_bytes) {
        sim::TargetPortal p;
        p.address = sim::ipv4(10, 1, 1, b);
        p.group_tag = b;
        t.portals.push_back(p);
    }
    return t;
}

// The tests prepare what the simulated SendTargets service will answer, run the action on a portal
// of the tree, and then compare the targets in the tree, the records in the files and the commands
// sent.
class DiscoveryTest : public InitiatorTest {
  protected:
    explicit DiscoveryTest(std::string scenario = "ferrox") : InitiatorTest(std::move(scenario)) {}
    static std::string discovery() { return lhba() + "/Discovery"; }
    static std::string portal(uint32_t n) { return discovery() + "/SendTargetPortal" + std::to_string(n); }
    sim::SendTargetsService &service() { return iscsi().sendtargets; }
    // A portal of the service at 10.7.7.<n>:3260 and the same portal in the tree.
    sim::SendTargetsPortal &add_portal(uint8_t n, std::vector<sim::DiscoveredTarget> targets = {}) {
        // The service is set up before the tree's portal is added, and the caller gets the
        // service's side back to adjust how it answers, for example its page size or whether it
        // carries text.
        sim::SendTargetsPortal &p = service().portals.emplace_back();
        p.address = sim::ipv4(10, 7, 7, n);
        p.targets = std::move(targets);
        const ActionRun r = act(discovery(), "AddSendTargetPortal", {"10.7.7." + std::to_string(n), "3260"});
        // A gtest ASSERT returns without a value and so cannot be used in a function that returns
        // a reference.
        EXPECT_EQ(r.result, 0u) << r.status.text;
        return p;
    }
    ActionRun discover(uint32_t n = 0, const std::string &name = "") {
        // Clearing first lets the tests read the journal as the commands of this one discovery.
        sim.clear_journal();
        return act(portal(n), "DiscoverTargets", {name});
    }
    // The targets of the logical HBA by name, with their portals as "address:port".
    std::vector<std::pair<std::string, std::vector<std::string>>> targets() {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        for (uint32_t t : instances_of(lhba(), "Target")) {
            const std::string target = lhba() + "/Target" + std::to_string(t);
            std::vector<std::string> portals;
            for (uint32_t p : instances_of(target, "TargetPortal")) {
                const std::string tp = target + "/TargetPortal" + std::to_string(p);
                portals.push_back(read(tp + "/TargetIPAddress").value + ":" +
                                  read(tp + "/TargetPortNumber").value);
            }
            out.emplace_back(read(target + "/TargetISCSIName").value, portals);
        }
        return out;
    }
    std::vector<uint8_t> opcodes() const {
        std::vector<uint8_t> out;
        for (const sim::JournalEntry &e : sim.commands()) {
            const uint8_t op = e.header.opcode;
            // Keeps the login (0x17), the logout (0x18), the SendTargets request (0x21) and its
            // continuation (0x22). Other commands are left out, so the sequence can be compared
            // exactly.
            if (e.header.subsystem == 6 && (op == 0x17 || op == 0x18 || op == 0x21 || op == 0x22))
                out.push_back(op);
        }
        return out;
    }
};

TEST_F(DiscoveryTest, PortalDiscoveryLoginLunsAndARestart) {
    add_portal(1, {offered("iqn.2005-01.com.example:disk1", {4})});
    const auto saved = records(kPortals);
    ASSERT_EQ(saved.size(), 1u);
    // The first six fields identify the portal, and the other twelve are its login options. The
    // comparison fixes the defaults a new portal is saved with.
    EXPECT_EQ(std::vector<std::string>(saved[0].begin() + 6, saved[0].end()),
              (std::vector<std::string>{"Yes", "Yes", "None", "None", "None", "", "", "", "", "Prohibited",
                                        "Prohibited", "Prohibited"}));
    ASSERT_EQ(discover().result, 0u) << last_status().text;
    // The discovery session lives only for the request: login, one request, logout.
    EXPECT_EQ(opcodes(), (std::vector<uint8_t>{0x17, 0x21, 0x18}));
    const auto login = sim.commands(6, 0x17).at(0).payload;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(login.data())), "iSCSI");
    EXPECT_EQ(le32(login, 520), 0xFFFFFFFFu);
    EXPECT_EQ(le32(login, 508) & 0x10, 0x10u);
    // The portal this test added stands after the site's own discovery portal.
    EXPECT_EQ(service().portals.back().requests, std::vector<std::string>{"SendTargets=All"});
    EXPECT_TRUE(service().sessions.empty());
    const std::string target = lhba() + "/Target0";
    EXPECT_EQ(targets(), (decltype(targets()){{"iqn.2005-01.com.example:disk1", {"10.1.1.4:3260"}}}));
    EXPECT_EQ(read(target + "/TargetType").value, "Discovered");

    // The unit is filed under the target's name, so it must be there before the login and the
    // rescan that are to find it. The entry made from 3 reads back as LUN number 0000000000000300.
    iscsi().scsi.by_name["iqn.2005-01.com.example:disk1"].units.resize(1);
    iscsi().scsi.by_name["iqn.2005-01.com.example:disk1"].units[0].entry = sim::lun_entry(3);
    ASSERT_EQ(act(target, "Login").result, 0u) << last_status().text;
    ASSERT_EQ(act(target, "ReScanLUNS").result, 0u);
    EXPECT_EQ(read(target + "/LUN0/LUNNumber").value, "0000000000000300");
    EXPECT_EQ(read(target + "/LUN0/LUNSize").value, "1.00 GB");
    EXPECT_EQ(read(target + "/LUN0/DeviceVendorName").value, "TRIVANTA");
    ASSERT_EQ(act(target, "Logout").result, 0u) << last_status().text;
    // A logout takes the LUNs out of the tree but leaves the target.
    EXPECT_EQ(instances_of(target, "LUN"), Numbers{});

    // After the restart the portal and the target, with its type "Discovered", must come back from
    // the saved records without another discovery.
    ASSERT_EQ(TOKA_exit(), 0);
    ASSERT_EQ(TOKA_init(), 0);
    EXPECT_EQ(read(portal(0) + "/IPAddress").value, "10.7.7.1");
    EXPECT_EQ(targets(), (decltype(targets()){{"iqn.2005-01.com.example:disk1", {"10.1.1.4:3260"}}}));
    EXPECT_EQ(read(target + "/TargetType").value, "Discovered");
}

TEST_F(DiscoveryTest, AnswersMergeIntoTheTargetsOfTheTree) {
    ASSERT_EQ(act(lhba(), "AddTarget", {"iqn.a:known", "10.1.1.1"}).result, 0u) << last_status().text;
    add_portal(1,
               {offered("iqn.a:known", {1, 2}), offered("iqn.a:new1", {3, 4}), offered("iqn.a:new2", {5})});
    // The name is sent in lower case although it was given in upper case. The service answers with
    // all three targets here, and the two that were not asked for are taken as well.
    ASSERT_EQ(discover(0, "IQN.A:KNOWN").result, 0u) << last_status().text;
    EXPECT_EQ(service().portals.back().requests, std::vector<std::string>{"SendTargets=iqn.a:known"});
    EXPECT_EQ(targets(), (decltype(targets()){{"iqn.a:known", {"10.1.1.1:3260", "10.1.1.2:3260"}},
                                              {"iqn.a:new1", {"10.1.1.3:3260", "10.1.1.4:3260"}},
                                              {"iqn.a:new2", {"10.1.1.5:3260"}}}));
    std::vector<std::string> saved;
    for (const auto &r : records(kTargets)) saved.push_back(r.at(3) + " " + r.at(4));
    for (const char *name :
         {"iqn.a:new1 10.1.1.3", "iqn.a:new1 10.1.1.4", "iqn.a:new2 10.1.1.5", "iqn.a:known 10.1.1.2"})
        EXPECT_EQ(std::count(saved.begin(), saved.end(), name), 1) << name;
    EXPECT_EQ(read(lhba() + "/Target1/TargetType").value, "Discovered");
    EXPECT_EQ(read(lhba() + "/Target1/TargetPortal0/PortalGroupTag").value, "3");
}

TEST_F(DiscoveryTest, APartialAnswerIsContinuedOnceForWhatTheAdapterStillKeeps) {
    std::vector<sim::DiscoveredTarget> five;
    for (uint8_t i = 0; i < 5; ++i) five.push_back(offered("iqn.a:t" + std::to_string(i), {i}));
    add_portal(1, five).page = 2;
    // Received 2: max 4 asks for 2 more; max 2 leaves none to ask for, and max 1 less than none.
    struct Case {
        uint32_t max;
        std::vector<sim::Continuation> sent;
        size_t targets;
    } cases[] = {{4, {{2, 2}}, 4}, {2, {}, 4}, {1, {}, 4}};
    // With max 4 and 2 received, 4 - 2 = 2 are wanted and one continuation is sent. With max 1 the
    // difference would be below zero, which in unsigned arithmetic is a huge number, so the case
    // checks that nothing is asked for.
    for (const Case &c : cases) {
        service().max_targets = c.max;
        service().continuations.clear();
        EXPECT_EQ(discover().result, 0u) << c.max << ": " << last_status().text;
        ASSERT_EQ(service().continuations.size(), c.sent.size()) << c.max;
        for (size_t i = 0; i < c.sent.size(); ++i) {
            EXPECT_EQ(service().continuations[i].received, c.sent[i].received);
            EXPECT_EQ(service().continuations[i].wanted, c.sent[i].wanted);
        }
        EXPECT_EQ(targets().size(), c.targets) << c.max;
        EXPECT_TRUE(service().sessions.empty()) << "the discovery session stays open";
    }
}

TEST_F(DiscoveryTest, ASessionThatCannotCarryTheRequestIsLoggedOutAtOnce) {
    add_portal(1, {offered("iqn.a:t", {1})}).carries_text = false;
    // The action still succeeds: a session unable to carry the request just yields no targets. The
    // missing 0x21 below shows that the request was not even tried.
    ASSERT_EQ(discover().result, 0u);
    EXPECT_EQ(opcodes(), (std::vector<uint8_t>{0x17, 0x18}));
    EXPECT_TRUE(targets().empty());
}

TEST_F(DiscoveryTest, AnswersThatMisbehaveAddOnlyTheirSoundTargets) {
    // ok, a comma, a line break, an unterminated name, ok, and an address count past the buffer.
    std::vector<uint8_t> answer(4);
    auto entry = [&](const std::string &name, uint32_t count, bool terminated = true) {
        // An entry is 228 bytes, the portal count and a name of 224, followed by 32 bytes for each
        // portal. Room is made for one portal whatever the count says, so the entry with
        // 0x10000000 claims far more than the buffer holds.
        std::vector<uint8_t> e(228 + 32 * std::max<uint32_t>(std::min<uint32_t>(count, 1), 1), 0);
        std::memcpy(e.data(), &count, 4);
        std::memcpy(e.data() + 4, name.data(), std::min<size_t>(name.size(), 224));
        // All 224 bytes of the name are filled, so no zero ends it within its field.
        if (!terminated) std::memset(e.data() + 4, 'a', 224);
        e[228 + 3] = 1;
        // The portal's address is 10.0.0.9. The port is stored low byte first: 0xBC and 0x0C give
        // 0x0CBC, which is 3260.
        e[228 + 4] = 10, e[228 + 7] = 9;
        e[228 + 24] = 0xBC, e[228 + 25] = 0x0C;
        answer.insert(answer.end(), e.begin(), e.end());
    };
    entry("iqn.a:ok1", 1);
    entry("iqn.a:bad,name", 1);
    entry("iqn.a:bad\r\nname", 1);
    entry("", 1, false);
    entry("iqn.a:ok2", 1);
    entry("iqn.a:huge", 0x10000000);
    answer[0] = 6;
    add_portal(1).raw_answer = answer;
    // The discovery reports the failure but keeps what it could use. "iqn.a:ok2" stands behind
    // three bad entries, so a bad name must not end the walk through the answer.
    EXPECT_NE(discover().result, 0u);
    EXPECT_EQ(targets(),
              (decltype(targets()){{"iqn.a:ok1", {"10.0.0.9:3260"}}, {"iqn.a:ok2", {"10.0.0.9:3260"}}}));
    // Names with a comma or a line break must stay out of the file above all, because there they
    // would split one record into several fields or lines.
    for (const auto &r : records(kTargets))
        EXPECT_TRUE(r.at(3) == "iqn.a:ok1" || r.at(3) == "iqn.a:ok2") << r.at(3);
    EXPECT_TRUE(service().sessions.empty());
}

TEST_F(DiscoveryTest, AFoundTargetThatCannotBeKeptWholeLeavesNoRecordBehind) {
    // One portal more than a target holds: the last cannot be added, so the target is not kept.
    std::vector<uint8_t> bytes;
    // A target holds 64 portals, so the 65th is the first that cannot be added.
    for (uint8_t b = 1; b <= 65; ++b) bytes.push_back(b);
    add_portal(1, {offered("iqn.a:wide", bytes), offered("iqn.a:after", {1})});
    const ActionRun r = discover();
    EXPECT_NE(r.result, 0u);
    EXPECT_NE(r.status.code, 0u);
    // "iqn.a:after" is absent as well, although nothing is wrong with it: the failure ends the
    // processing of the answer.
    EXPECT_TRUE(targets().empty());
    for (const auto &record : records(kTargets))
        EXPECT_NE(record.at(3), "iqn.a:wide") << "the next start would bring it back";
}

TEST_F(DiscoveryTest, ARefreshGoesThroughEveryPortalAndCountsTheFailures) {
    add_portal(1, {offered("iqn.a:reached", {1})});
    ASSERT_EQ(act(discovery(), "AddSendTargetPortal", {"10.7.7.2", "3260"}).result, 0u);
    iscsi().scsi.by_name["iqn.a:reached"].units.resize(1);
    const ActionRun r = act(discovery(), "RefreshAvailableTargets");
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.status.code, 79u);
    EXPECT_EQ(r.status.text, "1 out of 2 SendTargetsPortals are failed to discover targets.");
    EXPECT_EQ(targets(), (decltype(targets()){{"iqn.a:reached", {"10.1.1.1:3260"}}}));
}

TEST_F(DiscoveryTest, PortalsFollowTheFileOfAnotherProcess) {
    add_portal(1);
    // Another process adds a portal while this one adds its own; one writer dies in its rewrite.
    const pid_t other = ::fork();
    // The child leaves through _exit, so it neither goes on with the tests nor runs the exit
    // handlers it inherited from the parent.
    if (other == 0) {
        std::string line = portal_record(kKey0, "10.7.7.9", "3261", "Yes,Yes,None,None,None,,,,,,,");
        line.pop_back();
        ::_exit(files::append_record(files::File::Portals, line) == 0 ? 0 : 1);
    }
    add_portal(2);
    int status = 0;
    ::waitpid(other, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const pid_t killed = ::fork();
    if (killed == 0) {
        // The process dies inside the callback, while the rewrite is under way. The file must
        // still hold all three portals with 18 fields each.
        files::rewrite(files::File::Portals, [](const files::Fields &, std::string &) {
            ::raise(SIGKILL);
            return files::Verdict::Drop;
        });
        ::_exit(0);
    }
    ::waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto saved = records(kPortals);
    ASSERT_EQ(saved.size(), 3u);
    for (const auto &r : saved) EXPECT_EQ(r.size(), 18u);
    ASSERT_EQ(TOKA_refresh_group(tag_at(discovery())), 0);
    EXPECT_EQ(instances_of(discovery(), "SendTargetPortal"), upto(3));
    // The two writers may have stored their records in either order, but this tree already had
    // numbers 0 and 1, so the other process's portal becomes number 2.
    EXPECT_EQ(read(portal(2) + "/IPAddress").value, "10.7.7.9");
    EXPECT_EQ(read(portal(2) + "/PortNumber").value, "3261");
    // The other process left all fields after the fifth login option empty, and an empty CHAPParam
    // reads as "Prohibited".
    EXPECT_EQ(read(portal(2) + "/SendTargetPortalLoginOptions/Authentication/CHAPParam").value, "Prohibited");
    // A record gone from the file takes its portal with it.
    files::rewrite(files::File::Portals, [](const files::Fields &f, std::string &) {
        // Field 3 is the portal's address. Dropping the first portal leaves the two others in
        // place after the refresh.
        return f.at(3) == "10.7.7.1" ? files::Verdict::Drop : files::Verdict::Keep;
    });
    ASSERT_EQ(TOKA_refresh_group(tag_at(discovery())), 0);
    std::vector<std::string> left;
    for (uint32_t n : instances_of(discovery(), "SendTargetPortal"))
        left.push_back(read(portal(n) + "/IPAddress").value);
    EXPECT_EQ(left, (std::vector<std::string>{"10.7.7.2", "10.7.7.9"}));
}

TEST_F(DiscoveryTest, ThePortalsChapReachesTheDiscoveryLoginOnly) {
    const int saved_level = toka_debug_level;
    // Raised before the portal is added, so the log also covers the refused login and the action
    // that takes the credentials.
    toka_debug_level = 6;
    sim::LoginPolicy policy;
    policy.chap = sim::LoginPolicy::Chap::Required;
    policy.target_user = "portal-user";
    policy.target_secret = "portal-secret1";
    initiator().policies.push_back({{sim::ipv4(10, 7, 7, 1), 3260}, policy});
    add_portal(1, {offered("iqn.a:t", {1})});
    // The portal demands CHAP and none is configured yet. The failure proves that the later
    // success is due to the credentials.
    EXPECT_NE(discover().result, 0u) << "a login without CHAP";
    const std::string auth = portal(0) + "/SendTargetPortalLoginOptions/Authentication";
    ASSERT_EQ(
        act(auth, "ConfigureCHAP", {"One-Way CHAP", "", "", "portal-user", "portal-secret1", "Required"})
            .result,
        0u)
        << last_status().text;
    ASSERT_EQ(discover().result, 0u) << last_status().text;
    // The last login in the journal belongs to the discovery just made, and the secret must be in
    // its payload, since the firmware does the CHAP exchange.
    const auto login = sim.commands(6, 0x17).back().payload;
    const std::string bytes(login.begin(), login.end());
    EXPECT_NE(bytes.find("portal-secret1"), std::string::npos);
    EXPECT_EQ(targets().size(), 1u);
    EXPECT_NE(read(auth + "/TargetSecret").value, "portal-secret1");
    toka_debug_level = saved_level;
    if (toka_log_fp) std::fflush(toka_log_fp);
    const std::string log = read_file("/tmp/toka2d.log");
    for (const char *leak : {"portal-secret1", "portal-user"})
        EXPECT_EQ(log.find(leak), std::string::npos) << leak;
}

// The generations that take at most 128 targets of an answer and never continue a partial one.
using SmallGenerationDiscovery = OnScenario<DiscoveryTest>;

TEST_P(SmallGenerationDiscovery, TakesAtMost128TargetsOfAnAnswer) {
    std::vector<sim::DiscoveredTarget> many;
    // 200 targets with one portal each are well above the limit. The surplus is dropped without an
    // error.
    for (int i = 0; i < 200; ++i) many.push_back(offered("iqn.a:t" + std::to_string(i), {1}));
    add_portal(1, many);
    EXPECT_EQ(discover().result, 0u) << last_status().text;
    EXPECT_EQ(instances_of(lhba(), "Target").size(), 128u);
}

TEST_P(SmallGenerationDiscovery, APartialAnswerIsAllThereIs) {
    std::vector<sim::DiscoveredTarget> five;
    for (uint8_t i = 0; i < 5; ++i) five.push_back(offered("iqn.a:t" + std::to_string(i), {i}));
    add_portal(1, five).page = 2;
    EXPECT_EQ(discover().result, 0u);
    // The same answer of five in pages of two makes the ferrox generation send a continuation.
    // Here none may be sent, so the two targets of the first page are the whole result.
    EXPECT_TRUE(sim.commands(6, 0x22).empty());
    EXPECT_EQ(targets().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Generations, SmallGenerationDiscovery, ::testing::Values("qm2", "qm3"),
                         scenario_test_name);

}  // namespace

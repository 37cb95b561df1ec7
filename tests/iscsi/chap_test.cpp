// ConfigureCHAP and DeleteCHAP on the logical HBA, a SendTargets portal and a target, through the tag
// API: the secret rules and their statuses, the owner's record rewritten with all six texts at once, also
// when the writer is killed at any moment, and a target's new credentials reaching the firmware's entry
// of a dead session and the login.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/host_services.h"
#include "engine/log.h"
#include "file_events.h"
#include "initiator_fixture.h"
#include "iscsi/file_store.h"
#include "iscsi_tree.h"
#include "support/processes.h"
#include "support/restart.h"
#include "support/save_text.h"
#include "toka/login_options.h"

namespace {

using namespace toka::test;
namespace files = toka::iscsi::files;

// One of the three places that keep CHAP settings. Every ChapTest runs once for each of them, with
// the differences between the three files held here.
struct Owner {
    const char *name;
    const char *authentication;  // below the function
    const char *file;
    size_t method_field;  // 0-based fields of AuthenticationMethod and CHAPParam in the owner's record
    size_t chap_param_field;
};

// The method, both names and both secrets stand in five fields in a row from method_field on.
// CHAPParam follows directly for the initiator (7 to 11, then 12) and the portal (10 to 14, then
// 15). A target's record has one other field in between: 12 to 16, then 18.
const Owner kOwners[] = {
    {"initiator", "LogicalHBA0/InitiatorLoginOptions/Authentication", kLoginOptions, 7, 12},
    {"portal", "LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/Authentication",
     kPortals, 10, 15},
    {"target", "LogicalHBA0/Target0/TargetLoginOptions/Authentication", kTargets, 12, 18},
};

// Runs the actions on a tree built by hand. A test looks at two places after an action: the record
// in the file through six(), and the value cached in the tree through stored(). The two must agree
// after a success and both stay put after a refusal.
class ChapTest : public IscsiTreeTest, public ::testing::WithParamInterface<Owner> {
  protected:
    // Gives each owner both a node in the tree and exactly one record in its file, all under the
    // same adapter key. The action has to find the record that belongs to its node, and six()
    // relies on it being the first one.
    void SetUp() override {
        IscsiTreeTest::SetUp();
        ASSERT_NE(add_target("iqn.a:t", {"10.0.0.1:3260"}), nullptr);
        ASSERT_NE(add_portal("10.9.9.9", "3260"), nullptr);
        write_file(kLoginOptions, initiator_record(kKey0));
        write_file(kPortals, portal_record(kKey0, "10.9.9.9", "3260"));
        write_file(kTargets, target_record(kKey0, "iqn.a:t", "10.0.0.1", "3260"));
    }
    const Owner &owner() const { return GetParam(); }
    std::string auth() const { return owner().authentication; }

    // ConfigureCHAP with the six slots; "-" marks a slot not given.
    ActionRun configure(const std::vector<std::string> &slots) { return run(slots, "ConfigureCHAP"); }
    // Slots are translated here because "not given" and "given but empty" are different inputs:
    // "-" becomes kNotGiven, while "" is passed on as an empty text.
    ActionRun run(const std::vector<std::string> &slots, const char *action) {
        std::vector<std::string> params;
        for (const std::string &slot : slots) params.push_back(slot == "-" ? kNotGiven : slot);
        return act_at("Quilmar0/iSCSIPhysicalHBA0/" + auth(), action, params);
    }
    // The six CHAP fields of the owner's record: the method, the two names and secrets, CHAPParam.
    std::vector<std::string> six() const {
        const auto r = records(owner().file);
        // A missing or cut-off record gives an empty list, which equals no complete set, so
        // comparisons fail instead of reading past the end.
        if (r.empty() || r[0].size() <= owner().chap_param_field) return {};
        std::vector<std::string> f(r[0].begin() + static_cast<long>(owner().method_field),
                                   r[0].begin() + static_cast<long>(owner().method_field + 5));
        f.push_back(r[0][owner().chap_param_field]);
        return f;
    }
    std::string stored(const char *p) const {
        return stored_value(below(auth() + "/" + p)).value_or("<none>");
    }
    static std::string below(const std::string &p) { return "Quilmar0/iSCSIPhysicalHBA0/" + p; }
    // The temporary a rewrite of the file writes before it renames it into place.
    static std::string temporary_of(const char *file) {
        // The paths come from the library's own file formats, so the test looks for the very name
        // a rewrite uses. A file that is none of the three gives an empty text.
        for (auto f : {files::File::Targets, files::File::Portals, files::File::LoginOptions})
            if (std::string(files::format(f).path) == file) return files::format(f).temporary;
        return {};
    }
};

TEST_P(ChapTest, SecretRulesAndTheirStatuses) {
    // A secret that begins with "0x" is counted in hex digits without the prefix, so this one has
    // the minimum of 24.
    const std::string hex24 = "0x" + std::string(24, 'a');
    struct Case {
        std::vector<std::string> slots;
        uint32_t result, status;
        const char *text;  // NULL: not checked
    };
    // Several rows break two rules and so fix the order of the checks. 23 hex digits are both too
    // few and odd, and the length is reported (8). 25 lie within 24 to 32, so the odd count is
    // (6). Mutual CHAP without an initiator secret gives 138 although the target secret is too
    // long as well. "0" followed by eleven letters is no hex prefix, so it counts as a text of 12.
    // The last row passes because secrets that differ only in case are different secrets.
    const Case cases[] = {
        {{"One-Way CHAP", "-", "-", "tuser", hex24, "-"}, 0, 0, nullptr},
        {{"One-Way CHAP", "-", "-", "tuser", "0x" + std::string(23, 'a'), "-"},
         1,
         8,
         "TargetSecret: Number of characters should be from 24 to 32."},
        {{"One-Way CHAP", "-", "-", "tuser", "0x" + std::string(25, 'a'), "-"},
         1,
         6,
         "Invalid value. Odd number of characters are not allowed."},
        {{"One-Way CHAP", "-", "-", "tuser", "0x" + std::string(23, 'a') + "g", "-"},
         1,
         6,
         "Invalid value. The valid values are 0-9, a-f and A-F."},
        {{"One-Way CHAP", "-", "-", "tuser", std::string(11, 's'), "-"}, 1, 8, nullptr},
        {{"One-Way CHAP", "-", "-", "tuser", std::string(17, 's'), "-"},
         1,
         8,
         "TargetSecret: Number of characters should be from 12 to 16."},
        {{"One-Way CHAP", "-", "-", "tuser", "0" + std::string(11, 's'), "-"}, 0, 0, nullptr},
        {{"Mutual CHAP", "iuser", "-", "tuser", std::string(17, 's'), "-"}, 1, 138, nullptr},
        {{"Mutual CHAP", "iuser", "isecret-123456789", "tuser", "tsecret-12345", "-"},
         1,
         8,
         "InitiatorSecret: Number of characters should be from 12 to 16."},
        {{"One-Way CHAP", "-", "tsecret-12345", "tuser", "tsecret-12345", "-"}, 1, 38, nullptr},
        {{"One-Way CHAP", "-", "-", "t,user", "tsecret-12345", "-"}, 1, 6, "Invalid value."},
        {{"Mutual CHAP", "i\r\nuser", "isecret-12345", "tuser", "tsecret-12345", "-"},
         1,
         6,
         "Invalid value."},
        {{"One-Way CHAP", "i,user", "-", "tuser", "tsecret-12345", "-"}, 0, 137, nullptr},
        {{"Mutual CHAP", "iuser", "TSECRET-12345", "tuser", "tsecret-12345", "Required"}, 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        const std::string row = c.slots[0] + " " + c.slots[1] + " " + c.slots[4];
        // Taken anew for each row, because the accepted rows before it have changed the record.
        const std::vector<std::string> before = six();
        const ActionRun r = configure(c.slots);
        EXPECT_EQ(r.result, c.result) << row << ": " << r.status.text;
        EXPECT_EQ(r.status.code, c.status) << row << ": " << r.status.text;
        if (c.text != nullptr) {
            EXPECT_EQ(r.status.text, c.text) << row;
        }
        // The row with status 137 has result 0: it is accepted with a notice, so the record may
        // change there.
        if (c.result != 0) {
            EXPECT_EQ(six(), before) << row << ": a refusal changes nothing";
        }
    }
}

TEST_P(ChapTest, ConfigureWritesAllSixTextsAndTheCacheFollows) {
    // One-way CHAP has no use for an initiator name. The call still succeeds, but 137 tells that
    // the name was dropped, and an empty text is stored in its place. CHAPParam was not given and
    // is saved as "Prohibited".
    const ActionRun r = configure({"One-Way CHAP", "ignored", "-", "tuser", "tsecret-12345", "-"});
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status.code, 137u);
    EXPECT_EQ(six(),
              (std::vector<std::string>{"One-Way CHAP", "", "", "tuser", "tsecret-12345", "Prohibited"}));
    EXPECT_EQ(stored("AuthenticationMethod"), "One-Way CHAP");
    EXPECT_EQ(stored("InitiatorCHAPName"), "");
    EXPECT_EQ(stored("CHAPParam"), "Prohibited");
    // The record holds the secret in plain text, but a client reading the tag gets only the mask.
    EXPECT_EQ(client_get(auth() + "/TargetSecret").value, "********") << "read back masked";

    EXPECT_EQ(
        configure({"Mutual CHAP", "iuser", "isecret-12345", "tuser2", "tsecret-12345", "Preferred"}).result,
        0u);
    EXPECT_EQ(six(), (std::vector<std::string>{"Mutual CHAP", "iuser", "isecret-12345", "tuser2",
                                               "tsecret-12345", "Preferred"}));
    // Deleting also takes CHAPParam from "Preferred" back to "Prohibited", so nothing of the
    // former setup is left in the record.
    EXPECT_EQ(run({}, "DeleteCHAP").result, 0u);
    EXPECT_EQ(six(), (std::vector<std::string>{"None", "", "", "", "", "Prohibited"}));
    EXPECT_EQ(stored("AuthenticationMethod"), "None");
    EXPECT_EQ(stored("TargetCHAPName"), "");
}

TEST_P(ChapTest, AFailedRewriteLeavesFileAndCacheAsTheyWere) {
    // The data file cannot be read: the rewrite fails.
    std::remove(host_path(owner().file).c_str());
    // A directory in the file's place makes reading fail for every user, whereas removed
    // permissions would not stop a test run as root.
    std::filesystem::create_directory(host_path(owner().file));
    const std::string method = stored("AuthenticationMethod");
    const ActionRun r = configure({"One-Way CHAP", "-", "-", "tuser", "tsecret-12345", "-"});
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.status.code, 1u);
    EXPECT_EQ(r.status.text,
              "Failed to update the saved iSCSI records in /scratch/Tarvek. Please check toka2d.log file for "
              "more information.");
    // The tree must not run ahead of the file: had it taken the new method, it would show settings
    // that are gone after a restart.
    EXPECT_EQ(stored("AuthenticationMethod"), method);
    EXPECT_EQ(stored("TargetCHAPName"), "");
}

// A portal's and a target's CHAP settings live in the software stack too while it runs the iSCSI
// functions; one that refuses them leaves record and tree as they were. The initiator's are the
// library's alone.
TEST_P(ChapTest, TheSoftwareStackTakesTheChangeFirst) {
    const bool stacked = std::string(owner().name) != "initiator";
    const std::vector<std::string> before = six();
    const std::string method = stored("AuthenticationMethod");
    // The flag is set only around the two actions and cleared before the checks, so a failed check
    // cannot leave it on for later tests.
    OPEN_ISCSI_DRIVER_LOADED = 1;
    const ActionRun configured = configure({"One-Way CHAP", "-", "-", "tuser", "tsecret-12345", "-"});
    const ActionRun deleted = run({}, "DeleteCHAP");
    OPEN_ISCSI_DRIVER_LOADED = 0;
    // Configuring and deleting are both refused with 340 for a portal and a target. For the
    // initiator both go through.
    for (const ActionRun *r : {&configured, &deleted}) {
        EXPECT_EQ(r->result, stacked ? 1u : 0u);
        EXPECT_EQ(r->status.code, stacked ? 340u : 0u) << r->status.text;
    }
    if (stacked) {
        EXPECT_EQ(six(), before);
        EXPECT_EQ(stored("AuthenticationMethod"), method);
        EXPECT_EQ(stored("TargetCHAPName"), "");
    } else {
        // Both actions went through for the initiator, so the record shows the state after the
        // second one, DeleteCHAP.
        EXPECT_EQ(six(), (std::vector<std::string>{"None", "", "", "", "", "Prohibited"}));
    }
}

TEST_P(ChapTest, NoNameOrSecretReachesTheLogOrASave) {
    const int saved_level = toka_debug_level;
    // Raised before the action and lowered only after the save, so the log searched below covers
    // both at the detailed level.
    toka_debug_level = 6;
    EXPECT_EQ(
        configure({"Mutual CHAP", "iuser-name", "isecret-12345", "tuser-name", "tsecret-12345", "-"}).result,
        0u);
    const std::string saved = saved_text(get_node(0), 3);
    toka_debug_level = saved_level;
    // "secret-1234" is part of both isecret-12345 and tsecret-12345, so one search finds either
    // secret, even with its last character cut off.
    EXPECT_EQ(saved.find("secret-1234"), std::string::npos);
    if (toka_log_fp) std::fflush(toka_log_fp);
    const std::string log = read_file("/tmp/toka2d.log");
    // "user-name" likewise matches both iuser-name and tuser-name.
    for (const char *leak : {"secret-1234", "user-name"})
        EXPECT_EQ(log.find(leak), std::string::npos) << leak;
}

TEST_P(ChapTest, AKilledRewriteLeavesAllSixOldOrAllSixNew) {
    // The sets are written exactly as they are stored. One-way CHAP saves the initiator's name and
    // secret empty, so the second set has them empty from the start and can be compared with six()
    // directly.
    const std::vector<std::string> sets[2] = {
        {"Mutual CHAP", "iuser-a", "isecret-a-123", "tuser-a", "tsecret-a-123", "Required"},
        {"One-Way CHAP", "", "", "tuser-b", "tsecret-b-123", "Preferred"},
    };
    const std::vector<std::string> initial = six();
    // The state from SetUp counts as whole too, since a kill may come before the first rewrite is
    // complete.
    const auto whole = [&](const std::vector<std::string> &f) {
        return f == initial || f == sets[0] || f == sets[1];
    };
    // A reader process polls the record all along: 1 when it ever sees a mixed set, else 0; it tells how
    // many of its reads saw a configured set.
    Channel stop, changed;
    // The reader runs beside the writers, so it can catch a mixed record that exists only for a
    // moment and would be gone by the check after a kill. It stops at the first one it sees.
    const pid_t reader = spawn([&] {
        int64_t seen = 0;
        while (!stop.ready()) {
            const std::vector<std::string> f = six();
            if (!whole(f)) return 1;
            if (f != initial) ++seen;
        }
        changed.send_count(seen);
        return 0;
    });
    // Only the reader sends on this channel, so the parent gives up its own write end.
    changed.close_write();
    KillLoop loop(20261226);
    const std::string temporary = host_path(temporary_of(owner().file));
    int interrupted = 0;
    // The number of kills that hit a rewrite is handed back to keep_killing, which decides with it
    // whether to go on. A failure ends the loop at once.
    for (int kill = 0; keep_killing(kill, 60, interrupted) && !HasFailure(); ++kill) {
        // The writer alternates between the two sets, so each of its rewrites after the first
        // changes the record. The counter belongs to the lambda, which is made anew for each kill
        // and therefore starts with the first set again.
        ASSERT_TRUE(loop.run_and_kill([&, i = size_t{0}]() mutable {
            return configure(sets[i++ % 2]).result == 0;
        })) << "kill "
            << kill;
        EXPECT_TRUE(whole(six())) << "kill " << kill;
        // A temporary left on disk shows that the kill came after it was created and before it was
        // renamed. It is removed after counting, or the next kill would count the same file again.
        if (::access(temporary.c_str(), F_OK) == 0) {
            ++interrupted;
            ::unlink(temporary.c_str());
        }
    }
    // The reader loops until this byte arrives, so it has to be sent before its exit code is
    // awaited.
    stop.send('x');
    EXPECT_EQ(exit_code(reader), 0) << "the reader saw a mixed set";
    // Without this check, a reader that saw nothing but the initial record would pass as well.
    EXPECT_GT(changed.receive_count(), 0) << "the reader never saw a write";
    EXPECT_GT(interrupted, 0) << "no kill came during a rewrite: the test proves nothing";
}

INSTANTIATE_TEST_SUITE_P(Owners, ChapTest, ::testing::ValuesIn(kOwners),
                         [](const ::testing::TestParamInfo<Owner> &i) { return std::string(i.param.name); });

}  // namespace

namespace {

using namespace toka::test;
namespace sim = toka::sim;

constexpr char kName[] = "iqn.2001-05.com.example:disk";

// Unlike the tests above, these run against the simulated firmware, so the credentials can be
// followed into the command payloads and tried in a login.
class ChapLoginTest : public InitiatorTest {
  protected:
    ChapLoginTest() : InitiatorTest("ferrox") {}
    static std::string target() { return lhba() + "/Target0"; }
    static std::string auth() { return target() + "/TargetLoginOptions/Authentication"; }
    // The target's own record (no session number) in savetgt.txt.
    std::vector<std::string> target_record() const {
        for (const auto &r : records(kTargets))
            if (r.size() == 22 && r[3] == kName && r[6].empty()) return r;
        return {};
    }
    // Takes exactly n bytes, zeros included, so a test can check a terminator along with the text.
    static std::string text(const std::vector<uint8_t> &p, size_t at, size_t n) {
        return std::string(reinterpret_cast<const char *>(&p.at(at)), n);
    }
};

// A target whose session died, behind a portal that lets only mutual CHAP in: configuring the CHAP texts
// hands the new credentials to the firmware's persistent entry, a login then gets in, and deleting them
// leaves "None", also after a restart.
TEST_F(ChapLoginTest, MutualChapReachesADeadSessionsEntryAndLetsTheLoginIn) {
    ASSERT_EQ(act(lhba(), "AddTarget", {kName, "10.4.4.4"}).result, 0u) << last_status().text;
    // The session is closed in the firmware and the tree refreshed, because credentials are to
    // reach the entry of a session that is no longer open. The assertion below makes sure that
    // this state was really reached.
    for (auto &s : initiator().sessions) s.state = 0x20;
    TOKA_refresh_group(tag_at(target()));
    ASSERT_NE(read(target() + "/Session0/SessionStatus").value, "Open");
    sim::LoginPolicy mutual;
    mutual.chap = sim::LoginPolicy::Chap::Required;
    mutual.mutual = true;
    mutual.initiator_user = "iuser";
    mutual.initiator_secret = "isecret-12345";
    mutual.target_user = "tuser";
    mutual.target_secret = "tsecret-12345";
    initiator().policies.push_back({{sim::ipv4(10, 4, 4, 4), 3260}, mutual});
    // Shows that the policy is in force. Without it, the successful login further down would prove
    // nothing about the credentials.
    EXPECT_NE(act(target(), "Login").result, 0u) << "no CHAP, no login";

    // The watch must exist before the action, since it reports only what happens afterwards. A
    // rewrite ends by renaming its temporary into place, so each one shows up as a single
    // IN_MOVED_TO for savetgt.txt.
    FileEvents rewrites(host_path("/scratch/Tarvek"), IN_MOVED_TO);
    ASSERT_TRUE(rewrites.ok());
    sim.clear_journal();
    const ActionRun configured =
        act(auth(), "ConfigureCHAP",
            {"Mutual CHAP", "iuser", "isecret-12345", "tuser", "tsecret-12345", "Required"});
    ASSERT_EQ(configured.result, 0u) << configured.status.text;
    EXPECT_EQ(rewrites.count("savetgt.txt"), 1) << "the six texts in one rewrite";
    const std::vector<std::string> saved = target_record();
    ASSERT_EQ(saved.size(), 22u);
    EXPECT_EQ(std::vector<std::string>(saved.begin() + 12, saved.begin() + 17),
              (std::vector<std::string>{"Mutual CHAP", "iuser", "isecret-12345", "tuser", "tsecret-12345"}));
    EXPECT_EQ(saved[18], "Required");

    const auto sent = sim.commands();
    // The journal size stands for "not found", and only the first hit of each opcode is kept. The
    // removal (0x1C) has to come before the addition (0x1B), or the entry just added would be the
    // one removed.
    size_t del = sent.size(), add = sent.size();
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].header.subsystem != 6) continue;
        if (sent[i].header.opcode == 0x1C && del == sent.size()) del = i;
        if (sent[i].header.opcode == 0x1B && add == sent.size()) add = i;
    }
    ASSERT_LT(del, sent.size()) << "the dead session's entry removed";
    ASSERT_LT(add, sent.size()) << "and added again";
    EXPECT_LT(del, add);
    const std::vector<uint8_t> &p = sent[add].payload;
    // The login options start at offset 528 of the payload, and the connection part lies at its
    // own offset within them.
    const size_t c = 528 + TOKA_LO_CONNECTION;
    EXPECT_EQ(p.at(c + TOKA_LOC_CHAP_ENABLED), 1);
    EXPECT_EQ(le32(p, c + TOKA_LOC_MUTUAL_CHAP), 1u);
    // Six bytes are compared for a name of five, so the terminating zero is checked too and no
    // rest of a longer name can follow.
    EXPECT_EQ(text(p, c + TOKA_LOC_INITIATOR_CHAP_NAME, 6), std::string("iuser\0", 6));
    EXPECT_EQ(text(p, c + TOKA_LOC_INITIATOR_SECRET, 13), "isecret-12345");
    // The length counts the 13 characters of "isecret-12345" without a terminator.
    EXPECT_EQ(le16(p, c + TOKA_LOC_INITIATOR_SECRET_LEN), 13u);
    EXPECT_EQ(text(p, c + TOKA_LOC_TARGET_CHAP_NAME, 6), std::string("tuser\0", 6));
    EXPECT_EQ(text(p, c + TOKA_LOC_TARGET_SECRET, 13), "tsecret-12345");
    EXPECT_EQ(le16(p, c + TOKA_LOC_TARGET_SECRET_LEN), 13u);

    const ActionRun login = act(target(), "Login");
    EXPECT_EQ(login.result, 0u) << login.status.text;

    ASSERT_EQ(act(auth(), "DeleteCHAP").result, 0u) << last_status().text;
    EXPECT_EQ(read(auth() + "/AuthenticationMethod").value, "None");
    // After the restart the values have to come from the saved record, so this shows that "None"
    // reached the file and not just the tree.
    ASSERT_EQ(TOKA_exit(), 0u);
    ASSERT_EQ(TOKA_init(), 0u);
    EXPECT_EQ(read(auth() + "/AuthenticationMethod").value, "None");
    EXPECT_EQ(read(auth() + "/TargetCHAPName").value, "");
    EXPECT_EQ(target_record().at(12), "None");
}

}  // namespace

// Boot sessions: the firmware's boot flag behind iSCSIBoot, the Ferrox boot-target entry in region 3 that
// follows it through AddTarget, Login and iSCSIBoot, the guards a boot session puts on the IPv4 settings
// and the logout, and the software stack's removal of a boot session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "backend/addressing.h"
#include "engine/log.h"
#include "engine/tree.h"
#include "initiator_fixture.h"
#include "iscsi/session_boot.h"
#include "iscsi/sessions.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;
namespace sim = toka::sim;

constexpr char kName[] = "iqn.2001-05.com.example:boot";

// Each test runs once for "ferrox" and once for "qm3". Only ferrox keeps the boot target in region
// 3, so ferrox runs compare the entries, while qm3 runs check that no region command was sent at
// all.
class BootSessions : public OnScenario<InitiatorTest> {
  protected:
    bool ferrox() const { return std::string(GetParam()) == "ferrox"; }
    static std::string target() { return lhba() + "/Target0"; }
    static std::string session(int n = 0) { return target() + "/Session" + std::to_string(n); }
    static std::string tcpip() { return "Quilmar0/iSCSIPhysicalHBA0/Network/TCPIPConfiguration"; }
    // The boot-target entries of the first port's region 3 (type 3 or 4), each as its target name.
    std::vector<std::string> boot_entries() {
        std::vector<std::string> names;
        const auto &objects = sim.host().adapters[0].maintenance.objects;
        auto it = objects.find("/iscsidata/Port0/Instance0/Region3");
        // A region that was never written has no object, which counts as no entries, so callers
        // can test for empty without asking for the generation.
        if (it == objects.end()) return names;
        const std::vector<uint8_t> &r = it->second;
        // The region starts with a 16-byte header whose little-endian length at offset 4 counts
        // only the entries after it, so the entries end at 16 plus that length.
        const size_t end = 16 + le32(r, 4);
        // Each entry is a type byte, a 16-bit little-endian body length and the body. The walk
        // stops at the declared end or at the real size, whichever comes first. It moves on by at
        // least 3 bytes, so a zero length cannot hold it in place.
        for (size_t at = 16; at + 3 <= end && at + 3 <= r.size();) {
            const size_t length = r[at + 1] | (r[at + 2] << 8);
            // Offsets 23 and 24 are read below, so an entry with fewer than 27 bytes left in the
            // region is stepped over.
            if ((r[at] == 3 || r[at] == 4) && at + 27 <= r.size()) {
                // The name follows an address of variable size. With a 1 at offset 23 the address
                // takes 16 bytes and the name starts at offset 43; otherwise it takes 4 and the
                // name starts at 31. The byte at offset 24 gives the name's length.
                const size_t address = r[at + 23] == 1 ? 16 : 4;
                names.emplace_back(reinterpret_cast<const char *>(&r[at + 27 + address]), r[at + 24]);
            }
            at += 3 + length;
        }
        return names;
    }
    // Counts both region opcodes, 0xAB and 0xAC, so a zero means the region was neither asked for
    // nor changed.
    size_t region_commands() const { return sim.commands(1, 0xAB).size() + sim.commands(1, 0xAC).size(); }
};

TEST_P(BootSessions, ABootTargetFromAddTargetToItsRemoval) {
    sim.clear_journal();
    ASSERT_EQ(act(lhba(), "AddTarget", {kName, "10.4.4.4", "", "True"}).result, 0u) << last_status().text;
    const auto adds = sim.commands(6, 0x1B);
    ASSERT_EQ(adds.size(), 1u);
    // 0x100 is the boot bit, the same one that the write of "False" must clear further down. The
    // value also carries 0x40, so the comparison pins the whole word.
    EXPECT_EQ(le32(adds[0].payload, 508), 0x140u);
    if (ferrox()) {
        EXPECT_EQ(boot_entries(), std::vector<std::string>{kName});
    } else {
        EXPECT_EQ(region_commands(), 0u);
    }
    EXPECT_EQ(read(session() + "/iSCSIBoot").value, "True");

    // While the session is a boot session, the address change is refused with 44 and the logout
    // with 126. The absence of opcode 0x18 shows that the logout was turned down before anything
    // went to the firmware.
    sim.clear_journal();
    EXPECT_EQ(act(tcpip(), "ConfigureIPAddress", {"10.20.0.5", "255.255.0.0"}).status.code, 44u);
    EXPECT_EQ(act(target(), "Logout").status.code, 126u);
    EXPECT_TRUE(sim.commands(6, 0x18).empty());

    // A set to the value shown sends nothing.
    sim.clear_journal();
    // The value is shown as "True" and written as "true", so the comparison that suppresses the
    // command ignores case.
    EXPECT_EQ(write(session() + "/iSCSIBoot", "true"), 0u);
    EXPECT_TRUE(sim.commands(6, 0x35).empty());

    ASSERT_EQ(write(session() + "/iSCSIBoot", "False"), 0u) << last_status().text;
    EXPECT_EQ(initiator().sessions.at(0).flags & 0x100, 0u);
    EXPECT_EQ(read(session() + "/iSCSIBoot").value, "False");
    EXPECT_TRUE(boot_entries().empty());
    if (!ferrox()) {
        EXPECT_EQ(region_commands(), 0u);
    }
    // The same logout that gave 126 above now passes, because only the boot flag stood in its way.
    EXPECT_EQ(act(target(), "Logout").result, 0u) << last_status().text;
}

TEST_P(BootSessions, ALoginAsBootTargetAddsTheEntryAndAFailedEntryGives306) {
    ASSERT_EQ(act(lhba(), "AddTarget", {kName, "10.4.4.4"}).result, 0u) << last_status().text;
    // Without the fourth AddTarget parameter the target is an ordinary one, so the entry checked
    // below can only come from the login.
    EXPECT_TRUE(boot_entries().empty());
    ASSERT_EQ(act(target(), "Login", {"", "", "", "", "True"}).result, 0u) << last_status().text;
    if (!ferrox()) {
        EXPECT_EQ(region_commands(), 0u);
        return;
    }
    EXPECT_EQ(boot_entries(), std::vector<std::string>{kName}) << "one entry, the newest";
    // With the 0xAC command failing, the login as boot target must report the lost entry as an
    // error with its own status instead of passing as a plain login.
    sim.fail_commands(1, 0xAC, 1, 2);
    const ActionRun run = act(target(), "Login", {"", "", "", "", "True"});
    EXPECT_EQ(run.result, 1u);
    EXPECT_EQ(run.status.code, 306u);
}

TEST_P(BootSessions, DeletingATargetWithAClosedBootSessionTakesItsEntry) {
    ASSERT_EQ(act(lhba(), "AddTarget", {kName, "10.4.4.4", "", "True"}).result, 0u) << last_status().text;
    // The session is marked closed on the simulated firmware's side, and the tree learns of it
    // only through the refresh. The journal is cleared after that, so it holds nothing but the
    // commands of DeleteTarget.
    initiator().sessions.at(0).state = 0x20;
    TOKA_refresh_group(tag_at(target()));
    sim.clear_journal();
    ASSERT_EQ(act(lhba(), "DeleteTarget", {"0"}).result, 0u) << last_status().text;
    EXPECT_TRUE(boot_entries().empty());
    EXPECT_EQ(region_commands() != 0, ferrox());
    ASSERT_EQ(sim.commands(6, 0x35).size(), 1u);
    // Offset 4 of the 0x35 payload holds the session flags, and the boot bit must be gone from
    // them.
    EXPECT_EQ(le32(sim.commands(6, 0x35)[0].payload, 4) & 0x100, 0u) << "the flag cleared first";
}

TEST_P(BootSessions, ChangedChapSettingsReCreateADeadBootSessionWithItsEntry) {
    ASSERT_EQ(act(lhba(), "AddTarget", {kName, "10.4.4.4", "", "True"}).result, 0u) << last_status().text;
    initiator().sessions.at(0).state = 0x20;
    TOKA_refresh_group(tag_at(target()));
    sim.clear_journal();
    // A changed login option of a target with a dead session makes the library add the persistent
    // entry anew. The boot bit has to be carried over, or the host would lose its boot target
    // through an unrelated setting.
    ASSERT_EQ(write(target() + "/TargetLoginOptions/HeaderDigest", "CRC32C"), 0u) << last_status().text;
    const auto adds = sim.commands(6, 0x1B);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(le32(adds[0].payload, 508), 0x140u) << "the new entry is a boot entry again";
    if (ferrox()) {
        EXPECT_EQ(sim.commands(1, 0xAC).size(), 2u) << "the entry taken out, then put back";
        EXPECT_EQ(boot_entries(), std::vector<std::string>{kName});
    } else {
        EXPECT_EQ(region_commands(), 0u);
    }
}

TEST_P(BootSessions, MutualChapCredentialsGoToTheRegionsAndNeverToTheLog) {
    ASSERT_EQ(act(lhba(), "AddTarget", {kName, "10.4.4.4"}).result, 0u) << last_status().text;
    edit_records(kTargets, [](std::vector<std::string> &r) {
        // An empty field 6 marks the target's own record as opposed to one of a session. The
        // credentials are put straight into the file, so the login has to pick them up from there.
        if (r[6].empty()) {
            r[12] = "Mutual CHAP";
            r[13] = "iuser-name";
            r[14] = "isecret-123456";
            r[15] = "tuser-name";
            r[16] = "tsecret-123456";
            r[18] = "Required";
        }
    });
    const int saved_level = toka_debug_level;
    // The login runs at debug level 6 so that the search of the log covers detailed output too.
    // The old level is put back for the tests that follow.
    toka_debug_level = 6;
    ASSERT_EQ(act(target(), "Login", {"", "", "", "", "True"}).result, 0u) << last_status().text;
    toka_debug_level = saved_level;
    if (!ferrox()) {
        EXPECT_EQ(region_commands(), 0u);
        return;
    }
    // Searches the raw bytes of a region, so it does not depend on where a text is stored. A
    // region that does not exist is created empty by the lookup and holds nothing.
    auto holds = [&](int region, const std::string &text) {
        const auto &r = sim.host().adapters[0].maintenance.objects["/iscsidata/Port0/Instance0/Region" +
                                                                   std::to_string(region)];
        return std::search(r.begin(), r.end(), text.begin(), text.end()) != r.end();
    };
    for (const char *t : {"tuser-name", "tsecret-123456", "iuser-name", "isecret-123456"})
        EXPECT_TRUE(holds(3, t)) << t;
    // Region 2 takes the initiator's name and secret, while the target's secret must stay out of
    // it.
    EXPECT_TRUE(holds(2, "iuser-name"));
    EXPECT_TRUE(holds(2, "isecret-123456"));
    EXPECT_FALSE(holds(2, "tsecret-123456"));
    // Buffered log text has to reach the file first, or the search below could miss a leak.
    if (toka_log_fp) std::fflush(toka_log_fp);
    const std::string log = read_file("/tmp/toka2d.log");
    for (const char *t : {"tuser-name", "tsecret-123456", "iuser-name", "isecret-123456"})
        EXPECT_EQ(log.find(t), std::string::npos) << t;
}

INSTANTIATE_TEST_SUITE_P(Generations, BootSessions, ::testing::Values("ferrox", "qm3"), scenario_test_name);

class SoftwareStackRemoval : public InitiatorTest {
  protected:
    SoftwareStackRemoval() : InitiatorTest("ferrox") {}
    void SetUp() override {
        InitiatorTest::SetUp();
        saved_ = toka::iscsi::software_stack_calls();
        toka::iscsi::software_stack_calls().get_iface = [](toka_node *, char[256], char[256], int32_t) {
            return 0;
        };
        toka::iscsi::software_stack_calls().check_session = [](const char *, const char *, const char *,
                                                               const char *) { return 1; };
    }
    void TearDown() override {
        toka::iscsi::software_stack_calls() = saved_;
        InitiatorTest::TearDown();
    }
    toka::iscsi::SoftwareStackCalls saved_{};
};

TEST_F(SoftwareStackRemoval, ThreeFailedLogoutsKeepTheSessionAndFail) {
    ASSERT_EQ(act(lhba(), "AddTarget", {kName, "10.4.4.4", "", "True"}).result, 0u) << last_status().text;
    toka_node *target = find_node(lhba() + "/Target0");
    toka_node *session = find_node(lhba() + "/Target0/Session0");
    ASSERT_NE(session, nullptr);
    const uint32_t port = toka_nhandle_of(session)->qm_port_number;
    // The record is handed to both removals below and freed by the test at the end, so it must
    // outlive the first, failed call.
    uint8_t *record = TOKA_get_session_params(initiator().sessions.at(0).handle, port, 0, 0);
    ASSERT_NE(record, nullptr);
    // The three failures are used up by the first removal, which tries the logout three times. The
    // second call then meets a firmware that accepts it.
    initiator().failing_logouts = 3;
    sim.clear_journal();
    EXPECT_EQ(TOKA_remove_boot_session(port, 0, 0, target, session, record), 1u);
    EXPECT_EQ(sim.commands(6, 0x18).size(), 3u);
    EXPECT_NE(find_node(lhba() + "/Target0/Session0"), nullptr);
    // The persistent entry is removed only after a logout that worked; otherwise a session still
    // running would lose its entry.
    EXPECT_TRUE(sim.commands(6, 0x1C).empty());

    EXPECT_EQ(TOKA_remove_boot_session(port, 0, 0, target, session, record), 0u);
    EXPECT_EQ(find_node(lhba() + "/Target0/Session0"), nullptr);
    EXPECT_TRUE(initiator().sessions.empty());
    EXPECT_EQ(sim.commands(6, 0x1C).size(), 1u) << "the persistent entry goes with it";
    toka_dfree(record);
}

}  // namespace

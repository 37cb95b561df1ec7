// Erasing the iSCSI configuration of a function and of a whole adapter, against the simulated adapter.
#include "iscsi/erase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "iscsi/login_option_store.h"
#include "net_fixture.h"
#include "schema/constructors_iscsi.h"
#include "support/files.h"
#include "support/host_testing.h"

namespace toka::test {
namespace {

// Runs the erase actions on a simulated adapter with two prepared functions and checks what is
// left in the adapter, the tree, the routes and the saved files. Before each test the fixture
// gives both functions records, targets and portals of the same shape, swaps the port and NIC
// erase hooks for recorders, and empties the command journal last, so that what a test counts
// there comes from its own actions. A test may then open a session, inject a failure or change the
// hook's answer before it runs an action and reads the outcome.
constexpr uint8_t kCommon = 1, kErase = 0x07, kFactoryProfile = 0xA9;
constexpr char kTargets[] = "/scratch/Tarvek/savetgt.txt";
constexpr char kPortals[] = "/scratch/Tarvek/savestp.txt";
constexpr char kLoginOptions[] = "/scratch/Tarvek/intr_logopts.txt";

// Kept outside the fixture because the recorders are free functions with no fixture to write to;
// SetUp has to empty them, or one test would count another's calls.
std::vector<toka_node *> erased_ports, erased_nics;
// What record_nic returns to the erase; 0 unless a test sets it after SetUp.
uint32_t nic_answer = 0;

uint32_t record_port(toka_node *port, toka_node *, char[6][256]) {
    erased_ports.push_back(port);
    return 0;
}
uint32_t record_nic(toka_node *nic) {
    erased_nics.push_back(nic);
    return nic_answer;
}

class Erase : public IscsiNetTest {
  protected:
    explicit Erase(std::string scenario = "ferrox") : IscsiNetTest(std::move(scenario)) {}
    // The base goes first: the devices, commands and clock are read back from what it installed,
    // and only the file face is replaced, by one that can be told to fail.
    void install_host() override {
        IscsiNetTest::install_host();
        host::install({&files_, &host::devices(), &host::commands(), &host::clock()});
    }
    // The hooks are saved before they are overwritten, and the journal is cleared after both
    // functions are prepared, since preparing them may send commands of its own.
    void SetUp() override {
        IscsiNetTest::SetUp();
        saved_ = iscsi::erase_hooks();
        iscsi::erase_hooks() = {record_port, record_nic};
        erased_ports.clear();
        erased_nics.clear();
        nic_answer = 0;
        for (size_t f = 0; f < 2; ++f) prepare_function(f);
        sim.clear_journal();
    }
    // The hooks are reached through a reference that outlives the fixture, so the saved ones go
    // back here; otherwise later tests would still call the recorders.
    void TearDown() override {
        iscsi::erase_hooks() = saved_;
        IscsiNetTest::TearDown();
    }

    // A logical HBA as start-up leaves it, with its login-options record, a saved target with a session
    // and a SendTargets portal with their records.
    void prepare_function(size_t f) {
        toka_node *function = find_node(phba(f));
        toka_node *lhba = find_node(phba(f) + "/LogicalHBA0");
        if (lhba == nullptr) lhba = make(initialize_LogicalHBA, function);
        ASSERT_NE(lhba, nullptr);
        // The same three names that begin each line of the saved files: adapter, function and
        // logical HBA, each in a zero-filled slot of 256 characters.
        char key[3][256] = {};
        snprintf(key[0], 256, "Quilmar0");
        snprintf(key[1], 256, "iSCSIPhysicalHBA%zu", f);
        snprintf(key[2], 256, "LogicalHBA0");
        ASSERT_EQ(TOKA_set_ini_loginopts_prop(lhba, key), 0u);
        refresh_interface(f);
        toka_node *target = make(initialize_Target, lhba);
        set_prop_val(target, "TargetISCSIName", "iqn.a:t%zu", f);
        toka_node *session = make(initialize_Session, target);
        // A session in state 0x20 does not hold up an erase, while one in state 1 makes it refuse
        // with status 41; tests that want a refusal change the state afterwards.
        set_state(session, f, 0x20);
        toka_node *portal = make(initialize_SendTargetPortal, find_node(phba(f) + "/LogicalHBA0/Discovery"));
        set_prop_val(portal, "IPAddress", "10.9.9.9");
        set_prop_val(portal, "PortNumber", "3260");
        // Both functions get the target name iqn.a:t in the file, although their tree nodes are
        // named iqn.a:t0 and iqn.a:t1. The tests tell the records apart by the second field, the
        // function.
        append(kTargets, "Quilmar0,iSCSIPhysicalHBA" + std::to_string(f) +
                             ",LogicalHBA0,iqn.a:t,10.0.0.1,3260,,iqn.i,Yes,Yes,None,None,None,,,,,Static,"
                             "Prohibited,Prohibited,Prohibited,True\n");
        append(kPortals,
               "Quilmar0,iSCSIPhysicalHBA" + std::to_string(f) +
                   ",LogicalHBA0,10.9.9.9,3260,00-00-00-00-00-00,Yes,Yes,None,None,None,,,,,Prohibited,"
                   "Prohibited,Prohibited\n");
    }
    // The firmware session behind a Session of function f (without a connection), in the given state.
    void set_state(toka_node *session, size_t f, uint32_t state) {
        // The first call for a session creates its firmware counterpart and ties the two together
        // by handle; a later call finds that handle and changes only the state. The port number
        // comes from three levels up: target, logical HBA, function.
        sim::IscsiInitiator &i = function(f).initiator;
        i.connection_count = 0;
        nhandle *rec = toka_nhandle_of(session);
        if (rec == nullptr) {
            sim::Session s;
            s.handle = i.next_session++;
            i.sessions.push_back(s);
            rec = toka_attach_nhandle(
                session, toka_nhandle_of(session->parent->parent->parent)->qm_port_number, s.handle);
        }
        // Looked up by handle and not by position, because the initiator may hold several
        // sessions, as when a test adds a second target.
        for (sim::Session &s : i.sessions)
            if (s.handle == rec->fw_handle) s.state = state;
    }
    // Writes straight to the file, past files_, so injected failures do not touch it. Append mode
    // keeps the first function's line when the second one's is added.
    void append(const char *path, const std::string &line) {
        std::ofstream out(host_path(path), std::ios::app);
        out << line;
    }
    std::string file(const char *path) { return file_text(host_path(path)); }
    std::vector<sim::JournalEntry> erases() const { return sim.commands(kCommon, kErase); }

    host::testing::FaultyFiles files_{host::posix_files()};

  private:
    iscsi::EraseHooks saved_{};
};

// The first target's session is not open and the second's is, so the refusal shows that the search
// goes past the first target. The route and the portal record are still there afterwards, which
// places the check ahead of those steps too.
TEST_F(Erase, AnOpenSessionRefusesBeforeAnythingIsErased) {
    toka_node *lhba = find_node(phba() + "/LogicalHBA0");
    toka_node *second = make(initialize_Target, lhba);  // after a target without open session
    toka_node *open = make(initialize_Session, second);
    set_state(open, 0, 1);
    net().routes.push_back({{10, 1, 0, 0}, {255, 255, 0, 0}, {192, 168, 5, 1}});
    const ActionRun r = act(phba(), "EraseConfiguration");
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.status.code, 41u);
    EXPECT_TRUE(erases().empty());
    EXPECT_FALSE(net().routes.empty()) << "no route deleted";
    EXPECT_NE(file(kPortals).find("iSCSIPhysicalHBA0"), std::string::npos);
}

TEST_F(Erase, ErasesFlashTreeAndFilesOfTheFunction) {
    // Gives the login options a value other than the default, so that the later checks for None
    // and for the missing user name have something to undo.
    ASSERT_EQ(act(phba() + "/LogicalHBA0/InitiatorLoginOptions/Authentication", "ConfigureCHAP",
                  {"One-Way CHAP", "", "", "tuser", "tsecret-12345"})
                  .result,
              0u);
    net().routes.push_back({{10, 1, 0, 0}, {255, 255, 0, 0}, {192, 168, 5, 1}});
    const ActionRun r = act(phba(), "EraseConfiguration", {"0"});
    EXPECT_EQ(r.result, 0u) << r.status.text;
    // Success carries its own status: the result is 0 while the code is 184, with a text that asks
    // for a reboot.
    EXPECT_EQ(r.status.code, 184u);
    EXPECT_EQ(r.status.text,
              "Erased the Configuration. Please reboot your system for the changes to take effect.");
    const auto e = erases();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(le32(e[0].payload, 0), 3u);
    EXPECT_EQ(le32(e[0].payload, 4), 6u);
    EXPECT_EQ(e[0].device_number, function().iscsi_device);
    EXPECT_TRUE(net().routes.empty());
    EXPECT_EQ(net().gateway4, sim::Address{}) << "the default gateway went";
    // The comma ends the field, so only the whole name iSCSIPhysicalHBA0 counts as a match.
    EXPECT_EQ(file(kTargets).find("iSCSIPhysicalHBA0,"), std::string::npos);
    EXPECT_EQ(file(kPortals).find("iSCSIPhysicalHBA0,"), std::string::npos);
    EXPECT_NE(file(kTargets).find("iSCSIPhysicalHBA1,"), std::string::npos)
        << "the other function keeps its records";
    EXPECT_TRUE(instances(tag_at(phba() + "/LogicalHBA0"), "Target").empty());
    EXPECT_TRUE(instances(tag_at(phba() + "/LogicalHBA0/Discovery"), "SendTargetPortal").empty());
    const std::string options = phba() + "/LogicalHBA0/InitiatorLoginOptions/";
    EXPECT_EQ(read(options + "HeaderDigest").value, "None");
    EXPECT_EQ(read(options + "HeaderParam").value, "Prohibited");
    EXPECT_EQ(read(options + "ImmediateData").value, "Yes");
    EXPECT_EQ(read(options + "Authentication/AuthenticationMethod").value, "None");
    EXPECT_EQ(file(kLoginOptions).find("tuser"), std::string::npos);
    EXPECT_EQ(read(phba() + "/iSNS/iSNSEnabled").value, "No");
}

// Renaming is the step that puts the new version in place, so failing it leaves the old file
// whole. The targets in the tree must then stay as well, or tree and file would disagree.
TEST_F(Erase, SavedTargetsThatCannotGoFailTheEraseAndStayWithTheirTargets) {
    files_.fail(host::testing::FaultyFiles::Op::Rename, "savetgt");
    const ActionRun r = act(phba(), "EraseConfiguration");
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.status.code, 1u);
    EXPECT_EQ(r.status.text,
              "Failed to update the saved iSCSI records in /scratch/Tarvek. Please check toka2d.log file for "
              "more information.");
    EXPECT_NE(file(kTargets).find("iSCSIPhysicalHBA0,"), std::string::npos) << "the records stay";
    EXPECT_FALSE(instances(tag_at(phba() + "/LogicalHBA0"), "Target").empty()) << "and so do their targets";
}

TEST_F(Erase, AFactoryProfileTheAdapterRefusesFailsTheErase) {
    sim.fail_commands(kCommon, kFactoryProfile, 1, 2);
    const ActionRun r = act("Quilmar0", "EraseAllConfiguration");
    EXPECT_NE(r.result, 0u);
    EXPECT_EQ(r.status.text,
              "Failed to restore the factory profile configuration. Please check toka2d.log file for more "
              "information.");
    // The factory profile comes after the functions, so its refusal cannot hold back their erases,
    // yet it still decides the result.
    EXPECT_EQ(erases().size(), 2u) << "both functions were erased before";
}

// The first function refuses with 41 because its session is open; the second is still erased, the
// port and NIC hooks still run twice each and the profile is still restored. The final status
// keeps the 41 even though the later steps succeed.
TEST_F(Erase, EraseAllGoesOnAfterAFailureAndReportsIt) {
    toka_node *lhba = find_node(phba(0) + "/LogicalHBA0");
    toka_node *target = get_first_instance(lhba, "Target");
    set_state(get_first_instance(target, "Session"), 0, 1);
    const ActionRun r = act("Quilmar0", "EraseAllConfiguration");
    EXPECT_NE(r.result, 0u) << "a function left unerased must not read as erased";
    EXPECT_EQ(r.status.code, 41u);
    const auto e = erases();
    ASSERT_EQ(e.size(), 1u) << "only the second function";
    EXPECT_EQ(e[0].device_number, function(1).iscsi_device);
    EXPECT_EQ(erased_ports.size(), 2u);
    EXPECT_EQ(erased_nics.size(), 2u);
    const auto profile = sim.commands(kCommon, kFactoryProfile);
    ASSERT_EQ(profile.size(), 1u) << "Ferrox restores its factory profile";
    EXPECT_EQ(profile[0].payload, std::vector<uint8_t>(4, 0));
}

TEST_F(Erase, ANicEraseAnswering55CountsAsErased) {
    // Any other test leaves this at 0; here both NICs answer 55 and the action must still return
    // 0.
    nic_answer = 55;
    const ActionRun r = act("Quilmar0", "EraseAllConfiguration");
    EXPECT_EQ(r.result, 0u) << r.status.text;
    EXPECT_EQ(erased_nics.size(), 2u);
    EXPECT_EQ(erases().size(), 2u);
}

TEST_F(Erase, AVirtualFunctionRefusesBoth) {
    // Set only now, after SetUp has prepared the functions. Both actions must refuse before
    // sending anything, hence the check on the whole journal and not just on the erase commands.
    vm_flag = 1;
    for (const auto &[group, action] : {std::pair<std::string, const char *>{phba(), "EraseConfiguration"},
                                        {"Quilmar0", "EraseAllConfiguration"}}) {
        const ActionRun r = act(group, action);
        EXPECT_EQ(r.result, 1u) << action;
        EXPECT_EQ(r.status.code, 256u) << action;
    }
    EXPECT_TRUE(sim.commands().empty());
}

// The generations other than Ferrox, which have no factory profile to go back to.
using OtherGenerationErase = OnScenario<Erase>;

// The action succeeds without the profile command, so its absence is not an error on these
// generations.
TEST_P(OtherGenerationErase, OtherGenerationsKeepTheirProfile) {
    EXPECT_EQ(act("Quilmar0", "EraseAllConfiguration").result, 0u);
    EXPECT_TRUE(sim.commands(kCommon, kFactoryProfile).empty());
}

INSTANTIATE_TEST_SUITE_P(Generations, OtherGenerationErase, ::testing::Values("qm2", "qm3", "vondrel"),
                         scenario_test_name);

}  // namespace
}  // namespace toka::test

// The simulated host stays simulated: a root that is (or resolves to) the real host's "/" is refused
// before anything is written, and the host tools the library runs are answered by the simulated host as
// one with those adapters would answer them, without a program started.
#include "host/host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "backend/host_tools.h"
#include "sim/firmware_image.h"
#include "sim/host_commands.h"
#include "sim/sim.h"
#include "support/sim_fixture.h"
#include "support/tree_helpers.h"
#include "toka/services.h"
#include "toka/sim.h"

namespace toka::test {
namespace {

// Roots are tried and simulators installed by hand here, then the library is run against a ready
// simulated host to see which host tools it calls and what they change. A root must be accepted
// before a simulator installs on it, and one simulator is uninstalled before the next takes its
// place. The later fixtures start from a named scenario and compare what the library reports with
// the simulator's own adapter data. Paths given to the library are host paths, which the tests
// open through host_path to reach the files under the simulated root.
class RootTest : public LibraryTest {
  protected:
    RootTest() { defer_init(); }
};

TEST_F(RootTest, ARootThatIsTheRealHostsOrNoDirectoryIsRefused) {
    const std::string fresh = host_path("");
    std::filesystem::create_directories(fresh + "/inside");
    // The link gives a path that lies under the temporary root by its text but resolves to the
    // real one, so comparing the text alone would miss it.
    std::filesystem::create_directory_symlink("/", fresh + "/real");
    std::ofstream(fresh + "/file") << "x";
    // The long climb may hold more steps than the path is deep, since the parent of the top
    // directory is itself. The last case shows that dots alone are no ground for refusal: it
    // resolves to the temporary root and is accepted.
    const struct {
        std::string root;
        const char *refusal;  // a part of the reason; nullptr: accepted
    } cases[] = {
        {"/", "the real host's root"},
        {"//", "the real host's root"},
        {fresh + "/inside/../../../../../../../../..", "the real host's root"},
        {fresh + "/real", "the real host's root"},
        {fresh + "/real/", "the real host's root"},
        {fresh + "/missing", "is not a directory"},
        {fresh + "/file", "is not a directory"},
        {"", "needs a root directory"},
        {fresh + "/inside", nullptr},
        {fresh + "/inside/..", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.root);
        const std::string why = sim::Simulator::root_refusal(c.root);
        if (c.refusal == nullptr) {
            EXPECT_EQ(why, "");
            continue;
        }
        EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        // The C start refuses it too, and keeps the root in force.
        if (!c.root.empty()) {
            // The scenario name is a valid one, so -2 can only come from the root; an unknown
            // scenario on an accepted root gives -1 below.
            EXPECT_EQ(toka_sim_start("qm3", c.root.c_str()), -2);
            EXPECT_EQ(host::root(), fresh);
        }
    }
    EXPECT_EQ(toka_sim_start("qm9", (fresh + "/inside").c_str()), -1) << "an unknown scenario";
    // This directory was accepted as a root and then named in the failed start, so its being empty
    // shows that neither the check nor that start wrote there.
    EXPECT_TRUE(std::filesystem::is_empty(fresh + "/inside"));
}

TEST_F(RootTest, ASimulatorOnTheRealRootInstallsNothing) {
    sim::Simulator s;
    ASSERT_TRUE(s.load("qm3"));
    host::set_root("/");
    host::Devices *before = &host::devices();
    const bool installed = s.install();
    // The temporary root is put back before the checks, so nothing after this point runs with the
    // real root in force. No assertion that could leave the test early may stand between the two
    // set_root calls.
    host::set_root(host_path(""));
    EXPECT_FALSE(installed);
    EXPECT_FALSE(s.installed());
    // The same address as before means that the host's device access was not replaced.
    EXPECT_EQ(&host::devices(), before);
}

// The host's listing of the adapters' iSCSI functions (lspci by the maker's vendor and device ids) finds
// the iSCSI physical functions of every scenario's adapters, those of the generation known only to the
// core-dump templates aside.
TEST_F(RootTest, TheListingOfISCSIFunctionsFindsThoseOfEveryScenario) {
    // The reference is taken once; the call in the loop refills the list behind it for each
    // scenario.
    const auto &list = host_tools::pci_address_list();
    for (const std::string &name : sim::Simulator::scenario_names()) {
        SCOPED_TRACE(name);
        sim::Simulator s;
        ASSERT_TRUE(s.load(name));
        ASSERT_TRUE(s.install());
        std::set<std::string> expected;
        for (const sim::Adapter &a : s.host().adapters)
            for (const sim::Function &f : a.functions)
                if (f.kind == sim::Kind::Iscsi && !f.virtual_function &&
                    a.generation != sim::Generation::Pyx) {
                    char address[16];
                    // Bus 5, device 0, function 2 gives 0000:05:00.2, the form in which the
                    // library's list is compared.
                    std::snprintf(address, sizeof address, "0000:%02x:%02x.%x", f.bus, f.device, f.function);
                    expected.insert(address);
                }
        const uint32_t listed = TOKA_get_all_iscsi_devices();
        // Only the first listed entries count for this scenario, as those beyond may be left from
        // an earlier one. Comparing sets leaves the order of the listing open.
        EXPECT_EQ(std::set<std::string>(std::begin(list), std::begin(list) + listed), expected);
        // The next round installs a simulator of its own, so this one has to give up its place
        // first.
        s.uninstall();
    }
}

class HostToolsTest : public SimTest {
  protected:
    HostToolsTest() : SimTest("ferrox") {}
    sim::Adapter &adapter() { return sim.host().adapters.at(0); }
    // The count drops only on NIC functions, because the kind is tested first: nic(1) passes over
    // the first NIC function and returns the second. An index past the last one throws instead of
    // returning a wrong function.
    const sim::Function &nic(size_t n = 0) {
        for (const sim::Function &f : adapter().functions)
            if (f.kind == sim::Kind::Nic && n-- == 0) return f;
        throw std::out_of_range("no such NIC function");
    }
};

TEST_F(HostToolsTest, TheLibrarysHostToolsAreAnsweredAsThisHostWouldAnswerThem) {
    const sim::Function &f = nic();
    EXPECT_EQ(TOKA_check_valid_interface(f.ifname.c_str()), 0u) << "ethtool -i, then lspci -x of its address";
    EXPECT_EQ(TOKA_check_valid_interface("vmnic99"), 1u) << "no such interface";

    char bus[TOKA_VALUE_LEN] = {}, function[TOKA_VALUE_LEN] = {};
    // A start value other than the expected 0 shows that the call wrote the domain.
    uint32_t domain = 7;
    EXPECT_EQ(TOKA_backend_client_nic_bdf(1, bus, function, &domain), 0u);
    char expected[16];
    std::snprintf(expected, sizeof expected, "0x%x", f.bus);
    EXPECT_STREQ(bus, expected);
    std::snprintf(expected, sizeof expected, "0x%x", f.function);
    EXPECT_STREQ(function, expected);
    EXPECT_EQ(domain, 0u);

    EXPECT_EQ(find_os_distribution(), -1) << "the host's release " << sim.host().esx_release;
    TOKA_NIC_INBOX_DRIVER_LOADED = 0;
    TOKA_get_nic_driver_type();
    EXPECT_EQ(TOKA_NIC_INBOX_DRIVER_LOADED, 0) << "the maker's own driver";
    TOKA_get_all_iscsi_devices();
    // The adapter's own iSCSI functions, as lspci lists them.
    char ids[16];
    const sim::Function &iscsi = adapter().functions.back();
    std::snprintf(ids, sizeof ids, "%04x:%04x", adapter().vendor_id, iscsi.device_id);
    host::CommandResult listing;
    ASSERT_EQ(host::commands().run({"lspci", "-D", "-d", ids}, listing), 0);
    char address[16];
    // The space at the end closes the address, so the match cannot stop in the middle of a longer
    // field.
    std::snprintf(address, sizeof address, "0000:%02x:%02x.%x ", iscsi.bus, iscsi.device, iscsi.function);
    EXPECT_NE(listing.output.find(address), std::string::npos) << listing.output;

    std::vector<std::string> programs;
    for (const auto &argv : sim.tools().runs()) programs.push_back(argv.at(0));
    // These totals cover the whole test up to here, with the listing run directly above as the
    // last lspci, so a call added or removed earlier changes them. The refused shell command comes
    // after the count.
    EXPECT_EQ(std::count(programs.begin(), programs.end(), "ethtool"), 3);
    EXPECT_EQ(std::count(programs.begin(), programs.end(), "lspci"), 1 + 12 + 1);
    host::CommandResult result;
    EXPECT_EQ(host::commands().run({"sh", "-c", "touch /tmp/owned"}, result), -1) << "no other program";
}

TEST_F(HostToolsTest, AFlashThroughTheHostsEthtoolWritesTheAdaptersFlash) {
    const std::vector<uint8_t> image = sim::make_firmware_image(sim::Generation::Ferrox, "12.9.0.1");
    // The stream is a temporary, closed at the end of the statement, so the image is fully on disk
    // before the library opens it.
    std::ofstream(host_path("/tmp/fw.wbk"), std::ios::binary)
        .write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    std::ofstream(host_path("/tmp/junk.wbk")) << "not an image";
    // The directory has to exist for the last check, since is_empty throws on a missing path.
    std::filesystem::create_directories(host_path("/lib/firmware"));
    toka_node *phba = find_node("Quilmar0/NICPhysicalHBA0");
    ASSERT_NE(phba, nullptr);

    // The file that is no image goes first, and its refusal must not keep the valid image after it
    // from being flashed.
    EXPECT_EQ(TOKA_firmware_download(phba, 1, 5, "/tmp/junk.wbk"), 1u);
    EXPECT_EQ(last_status().code, 166u);
    EXPECT_EQ(TOKA_firmware_download(phba, 1, 5, "/tmp/fw.wbk"), 0u);
    EXPECT_EQ(last_status().code, 55u);
    EXPECT_EQ(adapter().flash_firmware_version, "12.9.0.1");
    EXPECT_TRUE(std::filesystem::is_empty(host_path("/lib/firmware"))) << "the placed file is taken away";
}

}  // namespace
}  // namespace toka::test

namespace toka::test {
namespace {

class CommandLineTest : public SimTest {
  protected:
    CommandLineTest() : SimTest("mixed") {}
};

// The scenarios' firmware answers a few commands of its command line, as RetrieveFwCliData asks them.
TEST_F(CommandLineTest, TheFirmwareCommandLineAnswersItsCommands) {
    const std::string absent(1, '\xFF');
    // The index serves both the node name and the simulator's list, so Quilmar0 has to be the
    // first adapter there.
    for (size_t a = 0; a < sim.host().adapters.size(); ++a) {
        const std::string adapter = "Quilmar" + std::to_string(a);
        SCOPED_TRACE(adapter);
        // The object-file generation keeps no command line the library reaches.
        if (sim.host().adapters[a].generation == sim::Generation::Vondrel) continue;
        for (const char *command : {"help", "version", "uptime", "ps", "link"}) {
            SCOPED_TRACE(command);
            // Each adapter and command gets its own file, such as /tmp/cli-0-help.txt, so output
            // left by an earlier round cannot pass for this one.
            const std::string out = "/tmp/cli-" + std::to_string(a) + "-" + command + ".txt";
            ASSERT_EQ(
                run_action(tag_at(adapter), tag_at(adapter + "/RetrieveFwCliData"), {out, command}).result,
                0u)
                << last_status().text;
            std::ifstream in(host_path(out));
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            EXPECT_EQ(text, sim.host().adapters[a].maintenance.coredump.cli.at(command));
        }
        // This checks the scenario's data rather than the library: the version text must contain
        // the firmware version the same adapter reports.
        EXPECT_NE(sim.host().adapters[a].maintenance.coredump.cli.at("version").find(
                      sim.host().adapters[a].firmware_version),
                  std::string::npos);
        EXPECT_NE(run_action(tag_at(adapter), tag_at(adapter + "/RetrieveFwCliData"), {"/tmp/x.txt", "bogus"})
                      .result,
                  0u);
        EXPECT_EQ(last_status().code, 331u);
    }
}

}  // namespace
}  // namespace toka::test

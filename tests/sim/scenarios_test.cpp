// The simulator's scenarios: what each holds, the host files it writes, and the C interface that starts
// one for a client.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "firmware/pci_ids.h"
#include "host/host.h"
#include "sim/sim.h"
#include "sim/site.h"
#include "support/files.h"
#include "support/fixture.h"
#include "toka/sim.h"

namespace toka::test {
namespace {

using sim::Generation;
using sim::Kind;

// Fixture for the simulator's own behaviour. Deferring the library's initialisation lets each test
// load a scenario first and decide itself whether to install it as the host's devices.
class ScenarioTest : public LibraryTest {
  protected:
    ScenarioTest() { defer_init(); }

    // Takes the absolute path a client would use and reads it under the test's own root, so the
    // machine's real /etc is not consulted.
    std::string read(const std::string &path) { return file_text(host_path(path)); }
};

// One row of the expected totals. The counts are for the whole host, summed over its adapters, so
// two-qm3 has 4 iSCSI functions from two adapters with 2 each.
struct Expected {
    const char *name;
    size_t adapters;
    size_t iscsi;
    size_t nic;
};

// Loads each scenario by name and counts its adapters and functions against the table, then checks
// that the identifiers clients use to tell devices apart do not repeat.
TEST_F(ScenarioTest, EveryScenarioHoldsWhatItsNameSays) {
    const Expected expected[] = {
        {"none", 0, 0, 0},       {"qm2", 1, 2, 2},          {"qm3", 1, 2, 2},   {"vondrel", 1, 2, 2},
        {"ferrox", 1, 2, 2},     {"ferrox-sriov", 1, 2, 2}, {"pyx", 1, 0, 2},   {"nic-only", 1, 0, 2},
        {"iscsi-only", 1, 2, 0}, {"two-qm3", 2, 4, 4},      {"mixed", 4, 8, 8}, {"max", 16, 32, 16},
    };
    // Ties the table to the simulator's list: a scenario added without a row here fails the test
    // instead of going unchecked.
    EXPECT_EQ(sim::Simulator::scenario_names().size(), std::size(expected));
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.name);
        sim::Simulator s;
        ASSERT_TRUE(s.load(e.name));
        EXPECT_FALSE(sim::Simulator::scenario_description(e.name).empty());
        size_t iscsi = 0, nic = 0;
        // The sets live outside the adapter loop, so a number used on two adapters collapses into
        // one element and the size falls below the count. In two-qm3 one repeated iSCSI device
        // number would leave 3 elements against 4 functions.
        std::set<int> devices;
        std::set<std::string> serials, names;
        for (const sim::Adapter &a : s.host().adapters) {
            serials.insert(a.serial);
            for (const sim::Function &f : a.functions) {
                // The PCI device ID decides the generation a client sees, so it must map to the
                // same number as the adapter's enum value.
                EXPECT_EQ(pci::qm_type_of(f.device_id), static_cast<uint32_t>(a.generation));
                EXPECT_LT(f.port, a.port_count);
                if (f.kind == Kind::Iscsi) {
                    ++iscsi;
                    devices.insert(f.iscsi_device);
                } else {
                    ++nic;
                    names.insert(f.ifname);
                }
            }
        }
        EXPECT_EQ(s.host().adapters.size(), e.adapters);
        EXPECT_EQ(iscsi, e.iscsi);
        EXPECT_EQ(nic, e.nic);
        EXPECT_EQ(devices.size(), iscsi) << "iSCSI device numbers are unique";
        EXPECT_EQ(names.size(), nic) << "interface names are unique";
        EXPECT_EQ(serials.size(), e.adapters) << "serial numbers tell adapters apart";
    }
    sim::Simulator s;
    EXPECT_FALSE(s.load("no-such-host"));
}

// Follows the path a discovery takes: from the function's one SendTargets portal to the targets it
// reports, and from each target's name to the storage that answers for it. Scenarios without iSCSI
// functions pass through with nothing to check.
TEST_F(ScenarioTest, EveryIscsiFunctionMeetsTheSitesStorageArray) {
    for (const std::string &name : sim::Simulator::scenario_names()) {
        sim::Simulator s;
        ASSERT_TRUE(s.load(name));
        for (const sim::Adapter &a : s.host().adapters) {
            for (const sim::Function &f : a.functions) {
                if (f.kind != Kind::Iscsi) continue;
                SCOPED_TRACE(name + " " + f.hba_name);
                // Asserted rather than expected, because the next line indexes the first portal.
                ASSERT_EQ(f.sendtargets.portals.size(), 1u);
                const sim::SendTargetsPortal &p = f.sendtargets.portals[0];
                EXPECT_EQ(p.address, sim::ipv4(192, 168, 100, 10));
                EXPECT_EQ(p.port, 3260);
                ASSERT_EQ(p.targets.size(), std::size(sim::kSiteTargets));
                for (const sim::DiscoveredTarget &t : p.targets) {
                    EXPECT_FALSE(t.portals.empty()) << t.name;
                    // Discovery and storage are separate records joined by the target's name
                    // alone. A target that is discovered but has no entry here could be logged in
                    // to and show no units.
                    const auto storage = f.scsi.by_name.find(t.name);
                    ASSERT_NE(storage, f.scsi.by_name.end()) << t.name;
                    EXPECT_FALSE(storage->second.units.empty()) << t.name;
                    for (const sim::LogicalUnit &u : storage->second.units) {
                        EXPECT_GT(u.last_block, 0u);
                        EXPECT_FALSE(u.vendor.empty());
                        EXPECT_FALSE(u.model.empty());
                    }
                }
            }
        }
    }
}

TEST_F(ScenarioTest, AdaptersCarryEventsAndSerialsOfTheirRealShape) {
    sim::Simulator s;
    ASSERT_TRUE(s.load("mixed"));
    std::set<std::string> makers;
    for (const sim::Adapter &a : s.host().adapters) {
        EXPECT_GE(a.maintenance.logs.events.size(), 5u);
        // Sequence numbers start at 1 and have no gaps, so the event at index 4 carries 5.
        for (size_t i = 0; i < a.maintenance.logs.events.size(); ++i)
            EXPECT_EQ(a.maintenance.logs.events[i].sequence, i + 1);
        // Two characters, then ten raw bytes; the OEM's serial is a text of its own.
        EXPECT_TRUE(std::isupper(a.oem_params[0]) && std::isalnum(a.oem_params[1]));
        // The first 12 bytes are compared as a whole, raw bytes included. The string is built from
        // a range because a zero byte among them would end a C string early.
        makers.insert(std::string(a.oem_params.begin(), a.oem_params.begin() + 12));
        // The OEM text starts at byte 12 and is read up to its terminating zero, so a missing
        // terminator would show as trailing bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(a.oem_params.data() + 12)), "OEM" + a.serial);
    }
    EXPECT_EQ(makers.size(), s.host().adapters.size()) << "every adapter its own serial";

    // Loading again replaces the host held by the same simulator, so adapters[0] now belongs to
    // ferrox-sriov.
    ASSERT_TRUE(s.load("ferrox-sriov"));
    for (const sim::Function &f : s.host().adapters[0].functions)
        EXPECT_EQ(f.vf_count, f.kind == Kind::Nic ? 4u : 0u);
}

TEST_F(ScenarioTest, MixedHostHasOneAdapterOfEachGeneration) {
    sim::Simulator s;
    ASSERT_TRUE(s.load("mixed"));
    std::set<Generation> generations;
    for (const sim::Adapter &a : s.host().adapters) generations.insert(a.generation);
    // Set equality shows that the four generations are present and no other is. With the four
    // adapters counted for mixed in the table above, that leaves exactly one of each.
    EXPECT_EQ(generations, (std::set<Generation>{Generation::QM2, Generation::QM3, Generation::Ferrox,
                                                 Generation::Vondrel}));
}

// Installing does two things that belong together: it writes the configuration files a client
// reads to find its adapters, and it makes this simulator the one behind host::devices().
TEST_F(ScenarioTest, InstallWritesTheDriverEnvironmentsHostFiles) {
    sim::Simulator s;
    ASSERT_TRUE(s.load("two-qm3"));
    s.install();
    const std::string conf = read("/etc/vmware/esx.conf");
    EXPECT_NE(conf.find("/device/000:005:00.0/vmkname = \"vmnic0\"\n"), std::string::npos) << conf;
    // Interface numbering runs on across adapters: the second adapter sits on bus 6, and its
    // function 1 is vmnic3.
    EXPECT_NE(conf.find("/device/000:006:00.1/vmkname = \"vmnic3\"\n"), std::string::npos) << conf;
    EXPECT_NE(read("/etc/vmware-release").find("6.0.0"), std::string::npos);
    EXPECT_NE(read("/etc/banner").find("VMware ESXi 6.0.0"), std::string::npos);
    EXPECT_NE(read("/etc/issue.net").find("6.0.0"), std::string::npos);
    EXPECT_EQ(&host::devices(), &s);

    // A NIC function that appears is in the host's configuration at once.
    sim::Function f = s.host().adapters[1].functions[0];
    // The copy needs a PCI function number and an interface name of its own, since both form the
    // line looked for in esx.conf: function 5 and vmnic8 give 000:006:00.5.
    f.function = 5;
    f.ifname = "vmnic8";
    s.add_nic_function(1, f);
    EXPECT_NE(read("/etc/vmware/esx.conf").find("/device/000:006:00.5/vmkname = \"vmnic8\""),
              std::string::npos);
    s.uninstall();
    // The simulator is a local object, so host::devices() must have let go of it before the test
    // returns.
    EXPECT_NE(&host::devices(), &s);
}

// Opens the character devices by the paths the drivers give them, and checks the accounting of
// descriptors that other tests rely on to find leaks.
TEST_F(ScenarioTest, DevicesOpenAtTheirSystemPaths) {
    sim::Simulator s;
    ASSERT_TRUE(s.load("qm3"));
    s.install();
    host::Devices &d = host::devices();
    const int nic = d.open("/vmfs/devices/char/vmkdriver/qm_esx_nic", O_RDWR);
    const int iscsi = d.open("/vmfs/devices/char/vmkdriver/qm2iscsi_1", O_RDWR | O_CLOEXEC);
    EXPECT_GE(nic, 0);
    EXPECT_GE(iscsi, 0);
    // The ways to miss: a number past the last device (qm3 has only 0 and 1), a suffix that is no
    // number, a name no driver has, and a path outside the drivers' directory.
    for (const char *missing :
         {"/vmfs/devices/char/vmkdriver/qm2iscsi_2", "/vmfs/devices/char/vmkdriver/qm2iscsi_x",
          "/vmfs/devices/char/vmkdriver/other", "/dev/null"}) {
        // Cleared each time, so an ENOENT left by the previous path cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(d.open(missing, O_RDWR), -1) << missing;
        EXPECT_EQ(errno, ENOENT) << missing;
    }
    EXPECT_EQ(d.open("/vmfs/devices/char/vmkdriver/qm_esx_nic", O_RDONLY), -1)
        << "the drivers need read-write";
    // The five refused opens left no descriptor behind.
    EXPECT_EQ(s.open_descriptors(), 2);
    EXPECT_EQ(d.close(nic), 0);
    // A second close of the same descriptor fails and must not lower the count again.
    EXPECT_EQ(d.close(nic), -1);
    EXPECT_EQ(d.close(iscsi), 0);
    EXPECT_EQ(s.open_descriptors(), 0);
    // Counts successful opens over the simulator's life, and closing does not reduce it.
    EXPECT_EQ(s.opens(), 2);
    s.uninstall();
}

// Walks the C interface in a client's order: list the scenarios, start one, use its devices, stop
// it. At most one scenario runs at a time for the process.
TEST_F(ScenarioTest, CInterfaceStartsAndStopsAScenario) {
    ASSERT_GT(toka_sim_scenario_count(), 0u);
    EXPECT_STREQ(toka_sim_scenario_name(0), "none");
    // Indexes run from 0 to count - 1, and the first one past the end gives null instead of an
    // error.
    EXPECT_EQ(toka_sim_scenario_name(toka_sim_scenario_count()), nullptr);
    EXPECT_NE(toka_sim_scenario_description(1), nullptr);

    // A failed start must leave nothing running, or the start on the next line would be refused as
    // a second one.
    EXPECT_EQ(toka_sim_start("no-such-host", nullptr), -1);
    ASSERT_EQ(toka_sim_start("ferrox", host_root().c_str()), 0);
    EXPECT_EQ(toka_sim_start("qm3", nullptr), -1) << "one at a time";
    EXPECT_NE(sim::current(), nullptr);
    EXPECT_NE(read("/etc/vmware/esx.conf").find("vmnic1"), std::string::npos);
    const int fd = host::devices().open("/vmfs/devices/char/vmkdriver/qm2iscsi_0", O_RDWR);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(toka_sim_open_descriptors(), 1);
    host::devices().close(fd);
    toka_sim_stop();
    EXPECT_EQ(sim::current(), nullptr);
    // With no scenario running the count is 0 rather than an error.
    EXPECT_EQ(toka_sim_open_descriptors(), 0);
    EXPECT_EQ(host::devices().open("/vmfs/devices/char/vmkdriver/qm2iscsi_0", O_RDWR), -1)
        << "the host's own devices are back";
    // Stopping when nothing runs is allowed, so a client may stop without tracking whether it
    // started.
    toka_sim_stop();
}

}  // namespace
}  // namespace toka::test

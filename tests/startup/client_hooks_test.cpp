// The hooks of long-lived clients against the simulated adapter: the re-sync after drivers were
// reloaded, functions came, went or moved, or an adapter was swapped; and the client exit.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/node.h"
#include "startup/startup.h"
#include "support/startup_support.h"

namespace toka::test {
namespace {

// Changes the simulated host behind a library that has already started, calls the client entry
// points and compares the returned code, the last status, the tree and the count of open
// descriptors. Start-up comes from the fixture before a test body runs, so anything to be in place
// at start-up belongs in prepare, while changes made in a body are first met by the re-sync. The
// exit tests use the same pattern with backend_client_exit, and the last one swaps handlers in the
// tree for recorders that write to a file-wide record.
class Resync : public StartupTest {
  protected:
    void set_iscsi_bus(size_t adapter, uint8_t bus) {
        for (sim::Function &f : sim.host().adapters[adapter].functions)
            if (f.kind == sim::Kind::Iscsi) f.bus = bus;
    }
};

TEST_F(Resync, ACountAboveOneTouchesNothing) {
    const int opens = sim.opens();
    // With a device missing a re-sync would have something to find, so the 0 and the unchanged
    // open count show that this call returned before looking.
    sim.remove_nic_device();
    EXPECT_EQ(backend_client_init(2), 0u);
    EXPECT_EQ(sim.opens(), opens);
    sim.restore_nic_device();
}

TEST_F(Resync, WithoutAnOpenLibraryTheRefusalIsNamed) {
    while (toka_client_count() > 0) TOKA_exit();
    // The loop has released every client, however many the fixture held, so this call meets a
    // count of zero.
    EXPECT_EQ(backend_client_init(1), 1u);
    EXPECT_EQ(last_status().code, 1u);
    EXPECT_EQ(last_status().text, "The library is not initialised. Please call TOKA_init first.");
}

TEST_F(Resync, UnchangedHostKeepsTheTreeAndItsTagsAndRefreshesInterfaceNames) {
    const int32_t tag = find_tag("Quilmar0/NICPhysicalHBA1/IfName");
    // This counts the descriptors open now, while opens is a running total. Together they show
    // that the devices are reopened and the old descriptors closed; repeated rounds would expose a
    // leak of even one per call.
    const int descriptors = sim.open_descriptors();
    const int opens = sim.opens();
    sim.host().adapters[0].functions[1].ifname = "vmnic7";
    sim.write_host_files();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(backend_client_init(1), 0u);
        EXPECT_EQ(sim.open_descriptors(), descriptors) << "round " << round;
    }
    EXPECT_GT(sim.opens(), opens) << "every device was opened again";
    // The same tag with a new value means the node was refreshed in place, so tags held by a
    // client stay usable.
    EXPECT_EQ(find_tag("Quilmar0/NICPhysicalHBA1/IfName"), tag);
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA1/IfName"), "vmnic7");
}

TEST_F(Resync, IscsiFunctionThatWentAwayRebuildsTheTree) {
    sim.remove_iscsi_device(1);
    EXPECT_EQ(backend_client_init(1), 0u);
    EXPECT_EQ(instances("Quilmar0", "iSCSIPhysicalHBA").size(), 1u);
    EXPECT_EQ(toka_glob.iscsi_valid_hba, 1);
    sim.restore_iscsi_device(1);
}

TEST_F(Resync, DriversUnloadedAndReloaded) {
    sim.remove_nic_device();
    sim.remove_iscsi_device(0);
    sim.remove_iscsi_device(1);
    EXPECT_EQ(backend_client_init(1), 1u);
    EXPECT_EQ(last_status().code, 18u);
    EXPECT_EQ(last_status().text, "System has no controller.");
    EXPECT_TRUE(instances("", "Quilmar").empty());
    EXPECT_EQ(sim.open_descriptors(), 0);

    // The failed re-sync dropped the adapters from the tree, yet the next one must rebuild them
    // without another TOKA_init.
    sim.restore_nic_device();
    sim.restore_iscsi_device(0);
    sim.restore_iscsi_device(1);
    EXPECT_EQ(backend_client_init(1), 0u);
    EXPECT_EQ(instances("Quilmar0", "iSCSIPhysicalHBA").size(), 2u);
    EXPECT_EQ(instances("Quilmar0", "NICPhysicalHBA").size(), 2u);
    EXPECT_EQ(value("TOKAServiceVersion"), "1.0.99.0");
}

TEST_F(Resync, FunctionOnAnotherBusRebuilds) {
    set_iscsi_bus(0, 9);
    EXPECT_EQ(backend_client_init(1), 0u);
    EXPECT_EQ(value("Quilmar0/iSCSIPhysicalHBA0/PCI/BusNumber"), "0x9");
}

TEST_F(Resync, NicFunctionMovedWithinItsBusRebuilds) {
    // The function stays on bus 5, device 0 and only its function number becomes 6, so comparing
    // buses alone would miss the move.
    sim.move_nic_function(0, 1, 5, 0, 6);
    EXPECT_EQ(backend_client_init(1), 0u);
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA1/PCI/FunctionNumber"), "0x6");
}

TEST_F(Resync, AdapterSwappedForOneWithAnotherSerialRebuilds) {
    sim.host().adapters[0].serial = "QM3T999999";
    EXPECT_EQ(backend_client_init(1), 0u);
    EXPECT_EQ(value("Quilmar0/SerialNumber"), "QM3T999999");
}

TEST_F(Resync, AdapterThatKeepsChangingEndsTheLoop) {
    // Before every firmware command the adapter answers with another serial number, so every pass finds
    // it swapped again.
    int swaps = 0;
    // The hook arms itself again for the next command, which is why it is a named std::function
    // captured by reference. The serials run QM3T200001, QM3T200002 and so on, never repeating.
    std::function<void(sim::Simulator &)> swap = [&](sim::Simulator &s) {
        s.host().adapters[0].serial = "QM3T" + std::to_string(200000 + ++swaps);
        s.before_command(1, swap);
    };
    sim.before_command(1, swap);
    // Returning at all shows that the number of passes is bounded; running out of them is reported
    // as a failure.
    EXPECT_EQ(backend_client_init(1), 1u);
    EXPECT_GT(swaps, 0);
    // The armed hook refers to locals of this test, so an empty one replaces it before later
    // commands can run it.
    sim.before_command(1, [](sim::Simulator &) {});
    EXPECT_FALSE(instances("", "Quilmar").empty()) << "the last rebuild's tree stands";
}

class VondrelResync : public StartupTest {
  public:
    VondrelResync() : StartupTest("vondrel") {}
    // This first byte makes the serial number read N/A, which the test asserts before relying on
    // it.
    void prepare() override { sim.host().adapters[0].oem_params[0] = 0xFF; }
};

TEST_F(VondrelResync, AdapterWithoutValidSerialIsNeverReportedMoved) {
    ASSERT_EQ(value("Quilmar0/SerialNumber"), "N/A");
    for (sim::Function &f : sim.host().adapters[0].functions)
        if (f.kind == sim::Kind::Iscsi) f.bus = 9;
    // The bus went from 5 to 9, but without a valid serial no move is reported, so the tree below
    // still shows 0x5.
    EXPECT_EQ(TOKA_backend_client_bdf(1), 0u);
    EXPECT_EQ(backend_client_init(1), 0u);
    EXPECT_EQ(value("Quilmar0/iSCSIPhysicalHBA0/PCI/BusNumber"), "0x5");
}

class ClientExit : public StartupTest {};

TEST_F(ClientExit, ClosesTheDevicesAndLeavesTheTree) {
    backend_client_exit(1);
    EXPECT_GT(sim.open_descriptors(), 0) << "any flag but 0 does nothing";
    // Drops the start-up commands from the journal, so the checks below see only what the exit
    // sends.
    sim.clear_journal();
    backend_client_exit(0);
    EXPECT_EQ(sim.open_descriptors(), 0);
    // The beacon states and loop-back modes are read; with no beacon on and no mode set nothing is changed.
    EXPECT_TRUE(sim.commands(1, 0x45).empty());
    EXPECT_TRUE(sim.commands(11, 0x13).empty());
    EXPECT_NE(find_node("Quilmar0/NICPhysicalHBA1"), nullptr);
    EXPECT_EQ(backend_client_init(1), 0u) << "the next re-sync opens the devices again";
    EXPECT_GT(sim.open_descriptors(), 0);
}

// What the client exit asked of the port subsystem: the groups and parameters its handlers were run with.
struct ExitCalls {
    std::vector<std::string> beacons;    // port group display name, BeaconState parameter
    std::vector<std::string> loopbacks;  // "source->destination"
};
// Handlers are plain functions with no context argument, so they record here. The record outlives
// a test and must be reset before use.
ExitCalls exit_calls;

uint32_t beacon_reads_enabled(toka_node *, char buffer[256], uint32_t) {
    snprintf(buffer, 256, "Enabled");
    return 0;
}
// The first node is the port group, whose display name tells which port was addressed; params[2]
// holds the requested beacon state.
uint32_t record_beacon(toka_node *port, toka_node *, char params[6][256]) {
    char name[35];
    display_name(port, name);
    exit_calls.beacons.push_back(std::string(name) + " " + params[2]);
    return 0;
}
uint32_t record_loopback_exit(toka_node *, toka_node *, char params[6][256]) {
    exit_calls.loopbacks.push_back(std::string(params[0]) + "->" + params[1]);
    return 0;
}
const action_object kRecordBeacon = {record_beacon, 0, 3, {}};
const action_object kRecordLoopbackExit = {record_loopback_exit, 0, 2, {}};

TEST_F(ClientExit, SwitchesOffEnabledBeaconsAndLeavesEveryLoopBackMode) {
    exit_calls = {};
    // Port 0's beacon is on, port 1's is off; the handlers the tree binds are replaced by recorders.
    prop_of(find_node("Quilmar0/PortDiscoveryAndConfiguration0/BeaconState"))->handler = beacon_reads_enabled;
    // Both ports get the recorder though only port 0 reads as enabled, so a needless call for port
    // 1 would be recorded too. The payload pointer is non-const but the objects are const, so
    // nothing may write through it.
    for (const char *port :
         {"Quilmar0/PortDiscoveryAndConfiguration0", "Quilmar0/PortDiscoveryAndConfiguration1"})
        find_node(std::string(port) + "/Beacon")->payload = const_cast<action_object *>(&kRecordBeacon);
    find_node("Quilmar0/Diagnostics/ExitLoopBackMode")->payload =
        const_cast<action_object *>(&kRecordLoopbackExit);

    backend_client_exit(0);
    EXPECT_EQ(exit_calls.beacons, std::vector<std::string>{"PortDiscoveryAndConfiguration0 Disabled"});
    // Sources and destinations both run from 0 to 3, giving 4 x 4 = 16 calls, including pairs such
    // as 0->0.
    ASSERT_EQ(exit_calls.loopbacks.size(), 16u) << "every pair of the four port numbers";
    EXPECT_EQ(exit_calls.loopbacks.front(), "0->0");
    EXPECT_EQ(exit_calls.loopbacks.back(), "3->3");
    EXPECT_EQ(sim.open_descriptors(), 0);
}

}  // namespace
}  // namespace toka::test

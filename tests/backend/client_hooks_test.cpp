// The hooks of long-lived clients against the simulated adapter: the re-sync after drivers were
// reloaded, functions came, went or moved, or an adapter was swapped; and the client exit.
#include <string>

#include "backend/startup.h"
#include "startup_support.h"

namespace toka::test {
namespace {

class Resync : public StartupTest {
  protected:
    // Changes the simulated host alone. The tree keeps the old bus number until a re-sync notices
    // the difference.
    void set_iscsi_bus(size_t adapter, uint8_t bus) {
        for (sim::Function &f : sim.host().adapters[adapter].functions)
            if (f.kind == sim::Kind::Iscsi) f.bus = bus;
    }
};

TEST_F(Resync, ACountAboveOneTouchesNothing) {
    const int opens = sim.opens();
    // With the NIC device gone a re-sync would have a change to react to. The unchanged number of
    // opens shows that a count of 2 returns before any device is touched.
    sim.remove_nic_device();
    EXPECT_EQ(backend_client_init(2), 0u);
    EXPECT_EQ(sim.opens(), opens);
    sim.restore_nic_device();
}

TEST_F(Resync, UnchangedHostKeepsTheTreeAndItsTagsAndRefreshesInterfaceNames) {
    const int32_t tag = find_tag("Quilmar0/NICPhysicalHBA1/IfName");
    const int descriptors = sim.open_descriptors();
    const int opens = sim.opens();
    sim.host().adapters[0].functions[1].ifname = "vmnic7";
    // The new interface name has to be written out to the host files before the re-sync can pick
    // it up.
    sim.write_host_files();
    // Several rounds are run because a descriptor lost in each pass would show up as a growing
    // count.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(backend_client_init(1), 0u);
        EXPECT_EQ(sim.open_descriptors(), descriptors) << "round " << round;
    }
    EXPECT_GT(sim.opens(), opens) << "every device was opened again";
    // An equal tag shows that the node was kept and only its value refreshed, so tags a client
    // already holds remain usable.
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
    // Finding no device at all is a failure with status 18, yet the pass still removes the old
    // adapters from the tree and leaves no descriptor open.
    EXPECT_EQ(backend_client_init(1), 1u);
    EXPECT_EQ(last_status().code, 18u);
    EXPECT_EQ(last_status().text, "System has no controller.");
    EXPECT_TRUE(instances("", "Quilmar").empty());
    EXPECT_EQ(sim.open_descriptors(), 0);

    sim.restore_nic_device();
    sim.restore_iscsi_device(0);
    sim.restore_iscsi_device(1);
    // The failed pass must leave a state from which a later call can build the whole tree again,
    // including the properties at the root.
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
    // The bus stays the same and just the position on it changes, so comparing bus numbers alone
    // would miss this move.
    sim.move_nic_function(0, 1, 5, 0, 6);
    EXPECT_EQ(backend_client_init(1), 0u);
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA1/PCI/FunctionNumber"), "0x6");
}

TEST_F(Resync, AdapterSwappedForOneWithAnotherSerialRebuilds) {
    // All addresses stay as they were; the serial number is the only sign that another adapter
    // sits in the slot.
    sim.host().adapters[0].serial = "QM3T999999";
    EXPECT_EQ(backend_client_init(1), 0u);
    EXPECT_EQ(value("Quilmar0/SerialNumber"), "QM3T999999");
}

TEST_F(Resync, AdapterThatKeepsChangingEndsTheLoop) {
    // Before every firmware command the adapter answers with another serial number, so every pass finds
    // it swapped again.
    int swaps = 0;
    // The hook registers itself again each time it runs, so the following command meets yet
    // another serial number too.
    std::function<void(sim::Simulator &)> swap = [&](sim::Simulator &s) {
        s.host().adapters[0].serial = "QM3T" + std::to_string(200000 + ++swaps);
        s.before_command(1, swap);
    };
    sim.before_command(1, swap);
    // The number of passes must be bounded: the call gives up with 1 instead of rebuilding
    // forever.
    EXPECT_EQ(backend_client_init(1), 1u);
    EXPECT_GT(swaps, 0);
    // The registered hook refers to the local variables swap and swaps. It is replaced here so
    // that no command sent after this body ends can reach them.
    sim.before_command(1, [](sim::Simulator &) {});
    EXPECT_FALSE(instances("", "Quilmar").empty()) << "the last rebuild's tree stands";
}

class VondrelResync : public StartupTest {
  public:
    VondrelResync() : StartupTest("vondrel") {}
    // Spoils the adapter's OEM data before start-up reads it, which leaves the serial number as
    // "N/A".
    void prepare() override { sim.host().adapters[0].oem_params[0] = 0xFF; }
};

TEST_F(VondrelResync, AdapterWithoutValidSerialIsNeverReportedMoved) {
    ASSERT_EQ(value("Quilmar0/SerialNumber"), "N/A");
    for (sim::Function &f : sim.host().adapters[0].functions)
        if (f.kind == sim::Kind::Iscsi) f.bus = 9;
    EXPECT_EQ(TOKA_backend_client_bdf(1), 0u);
    EXPECT_EQ(backend_client_init(1), 0u);
    // The simulated functions now sit on bus 9, but the tree still says 0x5. Without a valid
    // serial number the move is not reported, so no rebuild follows.
    EXPECT_EQ(value("Quilmar0/iSCSIPhysicalHBA0/PCI/BusNumber"), "0x5");
}

class ClientExit : public StartupTest {};

TEST_F(ClientExit, ClosesTheDevicesAndLeavesTheTree) {
    backend_client_exit(1);
    EXPECT_GT(sim.open_descriptors(), 0) << "any flag but 0 does nothing";
    sim.clear_journal();
    // Flag 0 closes every device but keeps the nodes, so a client can still read the tree and a
    // later re-sync can take it up again.
    backend_client_exit(0);
    EXPECT_EQ(sim.open_descriptors(), 0);
    EXPECT_TRUE(sim.commands().empty()) << "no beacon is on and no loop-back mode is set";
    EXPECT_NE(find_node("Quilmar0/NICPhysicalHBA1"), nullptr);
    EXPECT_EQ(backend_client_init(1), 0u) << "the next re-sync opens the devices again";
    EXPECT_GT(sim.open_descriptors(), 0);
}

}  // namespace
}  // namespace toka::test

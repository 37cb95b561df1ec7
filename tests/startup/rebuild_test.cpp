// The tree rebuild after the NIC functions changed: the command that noticed fails and sends nothing,
// the tree is built anew once the library call is over, and a change noticed during start-up makes the
// start-up build again instead of nesting a rebuild in it.
#include <map>
#include <string>

#include "backend/nic_services.h"
#include "backend/tree_helpers.h"
#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "startup/startup.h"
#include "support/scenario_suite.h"
#include "support/startup_support.h"

namespace toka::test {
namespace {

// A NIC function like the adapter's second one, as PCI function `pci_function` with its own interface.
sim::Function another_nic(sim::Simulator &s, uint8_t pci_function, const char *ifname) {
    sim::Function f = s.host().adapters.at(0).functions.at(1);
    f.function = pci_function;
    f.ifname = ifname;
    f.mac[5] = static_cast<uint8_t>(0x40 + pci_function);
    f.permanent_mac = f.mac;
    return f;
}

// A property handler that reads through the NIC device, as the MTU handler does.
uint32_t mtu_through_driver(toka_node *property, char buffer[256], uint32_t) {
    toka_node *function = property->parent;
    if (TOKA_get_nic_mtusize(function, static_cast<uint32_t>(get_port_number(function))) != 0) return 1;
    snprintf(buffer, 256, "%s", prop_of(property)->value.c_str());
    return 0;
}

size_t driver_requests(const sim::Simulator &s, unsigned long request) {
    size_t n = 0;
    for (const auto &e : s.journal()) n += !e.firmware && e.request == request;
    return n;
}

class Rebuild : public StartupTest {
  protected:
    // Reads NICPhysicalHBA0's MTU the way a client does; the result of the library call.
    uint32_t read_mtu() {
        const std::string function = "Quilmar0/NICPhysicalHBA0";
        toka_node *mtu = find_node(function + "/MTUSize");
        prop_of(mtu)->handler = mtu_through_driver;
        char value[256] = {};
        return TOKA_get_property_val(static_cast<uint32_t>(find_tag(function)), mtu->tag, value,
                                     sizeof value);
    }
};

TEST_F(Rebuild, ReadsOfAnUnchangedHostGoThrough) {
    EXPECT_EQ(read_mtu(), 0u);
    EXPECT_EQ(driver_requests(sim, 4), 1u);
    EXPECT_EQ(backend_rebuild_if_pending(), 0u);
}

TEST_F(Rebuild, NicFunctionAddedDuringAReadFailsTheReadAndTheNewTreeHoldsIt) {
    const int32_t old_port_tag = find_tag("Quilmar0/PortDiscoveryAndConfiguration0");
    sim.add_nic_function(0, another_nic(sim, 4, "vmnic9"));
    sim.clear_journal();

    // The read runs inside an outer call, as when a client call reaches it through another handler.
    backend_call_begin();
    EXPECT_EQ(read_mtu(), 1u);
    EXPECT_EQ(driver_requests(sim, 4), 0u) << "the request is not sent to a host that changed";
    ASSERT_EQ(instances("Quilmar0", "NICPhysicalHBA").size(), 2u)
        << "nothing is rebuilt under a running call";
    EXPECT_EQ(backend_call_end(), 1u) << "the outermost call's end rebuilds the tree";

    EXPECT_EQ(toka_client_count(), 1);
    ASSERT_EQ(instances("Quilmar0", "NICPhysicalHBA").size(), 3u);
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA2/IfName"), "vmnic9");
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA2/PCI/FunctionNumber"), "0x4");
    // Tags are handed out afresh: the one held for the port group now names something else.
    EXPECT_NE(find_tag("Quilmar0/PortDiscoveryAndConfiguration0"), old_port_tag);
    EXPECT_EQ(backend_rebuild_if_pending(), 0u) << "one change, one rebuild";
    EXPECT_EQ(read_mtu(), 0u);
}

TEST_F(Rebuild, AClientReadThatNoticesTheChangeRebuildsWhenItReturns) {
    sim.add_nic_function(0, another_nic(sim, 4, "vmnic9"));
    EXPECT_EQ(read_mtu(), 1u) << "the read that noticed the change fails";
    EXPECT_EQ(toka_glob.nic_change_pending, 0) << "its return rebuilt the tree";
    ASSERT_EQ(instances("Quilmar0", "NICPhysicalHBA").size(), 3u);
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA2/IfName"), "vmnic9");
    EXPECT_EQ(read_mtu(), 0u);
}

TEST_F(Rebuild, NicFunctionMovedToAnotherLocationAlsoRebuilds) {
    sim.move_nic_function(0, 1, 5, 0, 6);
    backend_call_begin();
    EXPECT_EQ(read_mtu(), 1u);
    EXPECT_EQ(backend_call_end(), 1u);
    ASSERT_EQ(instances("Quilmar0", "NICPhysicalHBA").size(), 2u);
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA1/PCI/FunctionNumber"), "0x6");
}

class ChangeDuringStartUp : public StartupTest {
    void prepare() override {
        // Well into the start-up, after the NIC functions were listed and the first commands went out.
        sim::Function added = another_nic(sim, 4, "vmnic9");
        sim.before_command(6, [added](sim::Simulator &s) { s.add_nic_function(0, added); });
    }
};

TEST_F(ChangeDuringStartUp, StartUpBuildsAgainFromTheNewListing) {
    ASSERT_EQ(instances("", "Quilmar").size(), 1u);
    EXPECT_EQ(instances("Quilmar0", "NICPhysicalHBA").size(), 3u);
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA2/IfName"), "vmnic9");
    EXPECT_EQ(value("TOKAServiceVersion"), "1.0.99.0");
    EXPECT_EQ(toka_glob.nic_change_pending, 0);
    EXPECT_EQ(backend_rebuild_if_pending(), 0u);
}

class ShutdownClosesEverything : public OnScenario<StartupTest> {
  public:
    ShutdownClosesEverything() { defer_init(); }
};

// Every node of the tree by tag, as its path of display names with its value.
std::map<int32_t, std::string> snapshot() {
    std::map<int32_t, std::string> nodes;
    const hm_hierarchy *h = hierarchy_table[0];
    for (int32_t t = 0; t < h->capacity; ++t) {
        const toka_node *n = h->table[t];
        if (n == nullptr) continue;
        std::string path;
        for (const toka_node *p = n; p != nullptr && p->parent != p; p = p->parent) {
            char shown[35];
            display_name(p, shown);
            path = "/" + std::string(shown) + path;
        }
        if (n->kind == NODE_PROPERTY) path += "=" + std::string(prop_of(n)->value.c_str());
        nodes[t] = path;
    }
    return nodes;
}

// Whichever way the tree goes (all at once, or record by record under the sanitizers), every block comes
// back, the static records are left unlinked, and the next build numbers its instances and hands out
// its tags as the first did, even after an instance was added.
TEST_P(ShutdownClosesEverything, EveryDeviceIsClosedAndEveryBlockReleased) {
    const int32_t baseline = toka_counter;
    std::map<int32_t, std::string> first;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(TOKA_init(), 0u);
        EXPECT_GT(sim.open_descriptors(), 0) << "the iSCSI port devices stay open while the library is";
        if (round == 0) {
            first = snapshot();
            toka_node *adapter = final_target(internal_get_node(get_node(0), "Quilmar0", NODE_GROUP));
            toka_node *log = adapter != nullptr ? backend::child_group(adapter, "EventLog") : nullptr;
            ASSERT_NE(log, nullptr);
            ASSERT_NE(initialize_EventLogEntry(log, nullptr, nullptr, nullptr), nullptr);
        } else {
            EXPECT_EQ(snapshot(), first);
        }
        ASSERT_EQ(TOKA_exit(), 0u);
        EXPECT_EQ(sim.open_descriptors(), 0);
        EXPECT_EQ(toka_counter, baseline);
        EXPECT_EQ(get_node(0), nullptr);
        EXPECT_EQ(hierarchy_count, 0);
    }
}

// The memory a tree held is kept for the next builds, which need none from the system; the first also
// grew a group's name table beyond what the tree pool serves.
TEST_P(ShutdownClosesEverything, TheNextBuildReusesTheMemoryOfTheLast) {
    const int32_t baseline = toka_counter;
    uint32_t slabs = 0;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(TOKA_init(), 0u);
        if (round == 0) {
            toka_node *adapter = final_target(internal_get_node(get_node(0), "Quilmar0", NODE_GROUP));
            toka_node *log = adapter != nullptr ? backend::child_group(adapter, "EventLog") : nullptr;
            ASSERT_NE(log, nullptr);
            for (int i = 0; i < 200; ++i)
                ASSERT_NE(initialize_EventLogEntry(log, nullptr, nullptr, nullptr), nullptr);
        }
        ASSERT_EQ(TOKA_exit(), 0u);
        EXPECT_EQ(toka_counter, baseline);
        if (round == 0) slabs = toka_pool_slabs();
        EXPECT_EQ(toka_pool_slabs(), slabs) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ShutdownClosesEverything,
                         ::testing::Values("qm3", "mixed", "max", "iscsi-only"), scenario_test_name);

}  // namespace
}  // namespace toka::test

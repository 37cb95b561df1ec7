// Enumeration: which adapter group each function lands in, what a function whose attributes cannot be
// read gets, the virtual-function probe and the virtual functions, and the statuses start-up leaves.
#include <string>
#include <vector>

#include "engine/node.h"
#include "firmware/pci_ids.h"
#include "support/scenario_suite.h"
#include "support/startup_support.h"

namespace toka::test {
namespace {

// ---- the virtual-function probe ----------------------------------------------------------------------

struct ProbeCase {
    const char *scenario;
    size_t virtual_nic;         // which NIC function of the adapter runs as a virtual function
    uint8_t subsystem, opcode;  // the probe sent; 0 for none
    const char *is_vf[2];       // IsVF of NICPhysicalHBA0 and 1
};

class Probe : public OnScenario<StartupTest, ProbeCase> {
  public:
    void prepare() override {
        size_t nic = 0;
        for (sim::Function &f : sim.host().adapters[0].functions)
            if (f.kind == sim::Kind::Nic && nic++ == GetParam().virtual_nic) f.virtual_function = true;
    }
};

TEST_P(Probe, RefusedProbeMarksThatFunctionAndEveryLaterOneVirtual) {
    const ProbeCase &c = GetParam();
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA0/IsVF"), c.is_vf[0]);
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA1/IsVF"), c.is_vf[1]);
    EXPECT_EQ(vm_flag, c.opcode != 0 ? 1 : 0);
    if (c.opcode == 0) return;
    const auto probes = sim.commands(c.subsystem, c.opcode);
    ASSERT_EQ(probes.size(), 2u) << "one probe per NIC function";
    for (const auto &p : probes) EXPECT_EQ(p.device, sim::DeviceKind::Nic);
}

INSTANTIATE_TEST_SUITE_P(Generations, Probe,
                         ::testing::Values(ProbeCase{"qm3", 0, 1, 0x48, {"True", "True"}},
                                           ProbeCase{"qm3", 1, 1, 0x48, {"False", "True"}},
                                           ProbeCase{"ferrox", 0, 11, 0x15, {"True", "True"}},
                                           ProbeCase{"vondrel", 1, 1, 0x53, {"False", "True"}},
                                           ProbeCase{"qm2", 0, 0, 0, {"False", "False"}}),
                         [](const auto &info) {
                             return std::string(info.param.scenario) + "_vf" +
                                    std::to_string(info.param.virtual_nic);
                         });

class Qm3Probe : public StartupTest {};

TEST_F(Qm3Probe, ReadsThePciConfigurationOfTheFunctionWithTheLengthAtByteFour) {
    const auto probes = sim.commands(1, 0x48);
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(le32(probes[0].payload, 4), 64u);
    EXPECT_EQ(probes[0].header.domain, 0);
    EXPECT_EQ(probes[0].pci_function, 0);
    EXPECT_EQ(probes[1].pci_function, 1);
    EXPECT_EQ(vm_flag, 0);
}

class ProbeFailsOtherwise : public StartupTest {
    void prepare() override { sim.fail_commands(1, 0x48, 1, 2); }
};

TEST_F(ProbeFailsOtherwise, AFailureThatIsNoRefusalLeavesThePhysicalFunction) {
    EXPECT_EQ(vm_flag, 0);
    EXPECT_EQ(value("Quilmar0/NICPhysicalHBA0/IsVF"), "False");
}

// ---- virtual functions -------------------------------------------------------------------------------

class VirtualFunctions : public StartupTest {
    void prepare() override {
        for (sim::Function &f : sim.host().adapters[0].functions)
            if (f.kind == sim::Kind::Nic) f.vf_count = f.function == 0 ? 3 : 0;
    }
};

TEST_F(VirtualFunctions, EachNicFunctionGetsOneGroupPerVirtualFunction) {
    EXPECT_EQ(instances("Quilmar0/NICPhysicalHBA0", "NICLogicalHBA"),
              (std::vector<std::string>{"NICLogicalHBA0", "NICLogicalHBA1", "NICLogicalHBA2"}));
    EXPECT_TRUE(instances("Quilmar0/NICPhysicalHBA1", "NICLogicalHBA").empty());
    size_t vf_requests = 0;
    for (const auto &e : sim.journal()) vf_requests += !e.firmware && e.request == 7;
    EXPECT_EQ(vf_requests, 2u);
}

// ---- adapter matching ------------------------------------------------------------------------------

class NicAttributesFail : public StartupTest {
    void prepare() override { sim.host().adapters[0].functions[0].attributes_fail = true; }
};

TEST_F(NicAttributesFail, FunctionIsPlacedByItsHostPciLocation) {
    ASSERT_EQ(instances("", "Quilmar").size(), 1u);
    ASSERT_EQ(instances("Quilmar0", "NICPhysicalHBA").size(), 2u);
    const std::string f = "Quilmar0/NICPhysicalHBA0";
    EXPECT_EQ(value(f + "/PCI/BusNumber"), "0x5");
    EXPECT_EQ(value(f + "/PCI/DeviceNumber"), "0x0");
    EXPECT_EQ(value(f + "/PCI/FunctionNumber"), "0x0");
    EXPECT_EQ(value(f + "/PCI/DeviceID"), "0") << "the template value stays";
    EXPECT_EQ(value(f + "/Driver/DriverVersion"), "2");
    EXPECT_EQ(value(f + "/Driver/DriverName"), "qm2net.o");
    EXPECT_EQ(value(f + "/IfName"), "vmnic0");
    EXPECT_EQ(last_status().code, 109u);
}

class FirstNicOfNicOnlyAdapterFails : public StartupTest {
  public:
    FirstNicOfNicOnlyAdapterFails() : StartupTest("nic-only") {}
    void prepare() override { sim.host().adapters[0].functions[0].attributes_fail = true; }
};

TEST_F(FirstNicOfNicOnlyAdapterFails, LaterFunctionsJoinTheAdapterAndGiveItTheirIdentity) {
    // An adapter made without identity is matched by PCI location, not by a serial it does not have.
    ASSERT_EQ(instances("", "Quilmar").size(), 1u);
    EXPECT_EQ(instances("Quilmar0", "NICPhysicalHBA").size(), 2u);
    EXPECT_EQ(value("Quilmar0/SerialNumber"), sim.host().adapters[0].serial);
    EXPECT_EQ(value("Quilmar0/ModelNumber"), sim.host().adapters[0].model);
}

class VondrelWithoutSerial : public StartupTest {
  public:
    VondrelWithoutSerial() : StartupTest("vondrel") {}
    void prepare() override { sim.host().adapters[0].oem_params[0] = 0xFF; }
};

TEST_F(VondrelWithoutSerial, SerialReadsNotAvailableAndLaterFunctionsMatchByLocation) {
    EXPECT_EQ(value("Quilmar0/SerialNumber"), "N/A");
    EXPECT_EQ(instances("", "Quilmar").size(), 1u);
    EXPECT_EQ(instances("Quilmar0", "NICPhysicalHBA").size(), 2u);
    // Once by the enumeration for the first NIC function, once more by the adapter's OEM step and once
    // by the available-personalities step, which on Vondrel only checks that the command works.
    EXPECT_EQ(sim.commands(1, 0x4C).size(), 3u) << "the OEM parameters are read for the first NIC function";
}

// The Vondrel adapter comes last and also has iSCSI functions, while the first adapter has NIC functions
// only: the Vondrel's NIC function indexes (7, 8) are no iSCSI device indexes of it (5, 6).
class VondrelBehindANicOnlyAdapter : public StartupTest {
  public:
    VondrelBehindANicOnlyAdapter() : StartupTest("mixed") {}
    void prepare() override {
        std::erase_if(sim.host().adapters[0].functions,
                      [](const sim::Function &f) { return f.kind == sim::Kind::Iscsi; });
        sim.host().adapters[3].oem_params[0] = 0xFF;
    }
};

TEST_F(VondrelBehindANicOnlyAdapter, OemSerialIsReadFromTheVondrelAdapterItself) {
    EXPECT_EQ(value("Quilmar2/SerialNumber"), "N/A");
    EXPECT_EQ(value("Quilmar3/SerialNumber"), sim.host().adapters[0].serial);
    // The enumeration's read comes first; then the OEM step reads once per adapter, and the Vondrel's
    // available-personalities step once more.
    const auto reads = sim.commands(1, 0x4C);
    ASSERT_EQ(reads.size(), 6u);
    EXPECT_EQ(reads[0].device, sim::DeviceKind::Iscsi);
    EXPECT_EQ(reads[0].device_number, 6) << "the Vondrel adapter's first iSCSI port device";
}

class IscsiAttributesFail : public StartupTest {
    void prepare() override { sim.host().adapters[0].functions[2].attributes_fail = true; }
};

TEST_F(IscsiAttributesFail, FunctionIsLeftOut) {
    EXPECT_EQ(instances("Quilmar0", "iSCSIPhysicalHBA").size(), 1u);
    EXPECT_EQ(value("Quilmar0/iSCSIPhysicalHBA0/PortNumber"), "1");
    EXPECT_EQ(last_status().code, 109u);
    EXPECT_EQ(
        last_status().text,
        "Failed to obtain controller attributes. Application internal error occurred. Please check toka2d.log file for more information.");
}

// A function that cannot be represented for want of memory: its adapter's group is built but the
// function is not. Going on would show a partial adapter, and its next function as an adapter of its
// own; the start-up fails instead, leaves nothing behind, and the next one builds the whole tree.
struct UnbuiltFunctionCase {
    const char *scenario;
    size_t functions;  // functions kept on the first adapter; 0 keeps all
    size_t adapters;   // adapter groups of the whole tree
};

class UnbuiltFunction : public OnScenario<StartupTest, UnbuiltFunctionCase> {
  public:
    UnbuiltFunction() { defer_init(); }
    void prepare() override {
        if (GetParam().functions != 0) {
            sim.host().adapters[0].functions.resize(GetParam().functions);
            sim.write_host_files();
        }
        // The management service of the first adapter is the second command; the first allocation after
        // it builds the adapter's first function.
        sim.before_command(2, [](sim::Simulator &) { toka_fail_allocation(1); });
    }
};

TEST_P(UnbuiltFunction, StartUpFailsWithTheAllocationStatusAndLeavesNothing) {
    const int32_t baseline = toka_counter;
    EXPECT_EQ(TOKA_init(), 1u);
    EXPECT_EQ(last_status().code, 16u);
    EXPECT_EQ(last_status().text, "Memory allocation failed. Please check for low memory conditions.");
    EXPECT_EQ(get_node(0), nullptr);
    EXPECT_EQ(toka_client_count(), 0);
    EXPECT_EQ(toka_counter, baseline);
    EXPECT_EQ(sim.open_descriptors(), 0);

    init();
    EXPECT_EQ(instances("", "Quilmar").size(), GetParam().adapters);
    EXPECT_FALSE(
        instances("Quilmar0", GetParam().functions != 0 ? "NICPhysicalHBA" : "iSCSIPhysicalHBA").empty());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, UnbuiltFunction,
                         ::testing::Values(UnbuiltFunctionCase{"two-qm3", 0, 2},
                                           UnbuiltFunctionCase{"nic-only", 1, 1}),
                         [](const auto &info) {
                             std::string name = info.param.scenario;
                             for (char &c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

using ManagementService = OnScenario<StartupTest>;
INSTANTIATE_TEST_SUITE_P(Mixed, ManagementService, ::testing::Values("mixed"), scenario_test_name);

TEST_P(ManagementService, StartsOnceForEveryAdapterThroughItsCreatingFunction) {
    const auto starts = sim.commands(1, 0x58);
    ASSERT_EQ(starts.size(), 4u);
    for (const auto &s : starts) EXPECT_EQ(s.device, sim::DeviceKind::Iscsi);
    for (const sim::Adapter &a : sim.host().adapters) {
        for (const sim::Function &f : a.functions)
            EXPECT_EQ(f.management_started, f.kind == sim::Kind::Iscsi && f.port == 0);
    }
}

}  // namespace
}  // namespace toka::test

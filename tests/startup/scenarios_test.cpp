// Start-up against every scenario: the adapter groups and their order, the physical functions with the
// identity the simulated controller attributes give, the transport map, the port groups and the
// versions; and the host without adapters.
#include <cstdio>
#include <string>
#include <vector>

#include "firmware/pci_ids.h"
#include "support/scenario_suite.h"
#include "support/startup_support.h"

namespace toka::test {
namespace {

std::string hex(unsigned value, int width = 0) {
    char text[16];
    snprintf(text, sizeof text, width ? "0x%04x" : "0x%x", value);
    return text;
}

// The adapters as start-up must order them: those with iSCSI functions by their first iSCSI port
// device, then the NIC-only ones by their first NIC function.
std::vector<const sim::Adapter *> expected_order(const sim::Host &host) {
    std::vector<const sim::Adapter *> with_iscsi, nic_only;
    for (const sim::Adapter &a : host.adapters) {
        bool iscsi = false;
        for (const sim::Function &f : a.functions) iscsi |= f.kind == sim::Kind::Iscsi;
        (iscsi ? with_iscsi : nic_only).push_back(&a);
    }
    with_iscsi.insert(with_iscsi.end(), nic_only.begin(), nic_only.end());
    return with_iscsi;
}

std::vector<const sim::Function *> functions_of(const sim::Adapter &a, sim::Kind kind) {
    std::vector<const sim::Function *> out;
    for (const sim::Function &f : a.functions)
        if (f.kind == kind) out.push_back(&f);
    return out;
}

using EveryScenario = OnScenario<StartupTest>;

TEST_P(EveryScenario, TreeShowsEveryAdapterFunctionAndPortAsTheControllerAttributesGiveThem) {
    const std::vector<const sim::Adapter *> adapters = expected_order(sim.host());
    ASSERT_FALSE(adapters.empty());
    EXPECT_EQ(last_status().code, 0u) << last_status().text;
    EXPECT_EQ(value("TOKAServiceVersion"), "1.0.99.0");
    EXPECT_EQ(value("TOKAHierarchyVersion"), "10.6");
    ASSERT_EQ(instances("", "Quilmar").size(), adapters.size());

    for (size_t n = 0; n < adapters.size(); ++n) {
        const sim::Adapter &a = *adapters[n];
        const std::string q = "Quilmar" + std::to_string(n);
        SCOPED_TRACE(q);
        EXPECT_EQ(value(q + "/SerialNumber"), a.serial);
        EXPECT_EQ(value(q + "/Manufacturer"), a.manufacturer);
        EXPECT_EQ(value(q + "/ModelNumber"), a.model);
        EXPECT_EQ(value(q + "/Description"), a.description);
        EXPECT_EQ(value(q + "/ActiveFirmwareVersion"), a.firmware_version);
        EXPECT_EQ(value(q + "/FirmwareVersionOnFlash"), a.flash_firmware_version);
        EXPECT_EQ(value(q + "/BIOSVersion"), a.bios_version);
        EXPECT_EQ(value(q + "/BootCodeVersion"), a.boot_code_version);
        EXPECT_EQ(value(q + "/FirmwareStatus"), "Working");
        EXPECT_NE(value(q + "/Capabilities"), "Unknown");

        const auto iscsi = functions_of(a, sim::Kind::Iscsi);
        const auto nic = functions_of(a, sim::Kind::Nic);
        ASSERT_EQ(instances(q, "iSCSIPhysicalHBA").size(), iscsi.size());
        ASSERT_EQ(instances(q, "NICPhysicalHBA").size(), nic.size());
        EXPECT_EQ(toka_glob.protocol_mask[n], iscsi.empty() ? 2 : 1);

        auto check_function = [&](const std::string &f, const sim::Function &sf, const char *driver) {
            SCOPED_TRACE(f);
            EXPECT_EQ(value(f + "/PortNumber"), std::to_string(sf.port));
            EXPECT_EQ(value(f + "/PCI/VendorID"), hex(a.vendor_id, 4));
            EXPECT_EQ(value(f + "/PCI/DeviceID"), hex(sf.device_id, 4));
            EXPECT_EQ(value(f + "/PCI/SubsysVendorID"), hex(a.subsys_vendor_id, 4));
            EXPECT_EQ(value(f + "/PCI/SubsysDeviceID"), hex(sf.subsys_device_id, 4));
            EXPECT_EQ(value(f + "/PCI/BusNumber"), hex(sf.bus));
            EXPECT_EQ(value(f + "/PCI/DeviceNumber"), hex(sf.device));
            EXPECT_EQ(value(f + "/PCI/FunctionNumber"), hex(sf.function));
            EXPECT_EQ(value(f + "/Driver/DriverName"), driver);
            EXPECT_EQ(value(f + "/Driver/DriverVersion"), sf.driver_version);
        };
        for (size_t i = 0; i < iscsi.size(); ++i) {
            const std::string f = q + "/iSCSIPhysicalHBA" + std::to_string(i);
            check_function(f, *iscsi[i], "qm2iscsi.o");
            EXPECT_EQ(value(f + "/LDTO"), std::to_string(a.ldto));
            EXPECT_EQ(value(f + "/DefaultETO"), std::to_string(a.default_eto));
            EXPECT_EQ(value(f + "/MaxCDBLength"), std::to_string(a.max_cdb_length));
            // Its device index is its place among the iSCSI port devices, which count from 0 on the host.
            EXPECT_EQ(get_port_number(find_node(f)), iscsi[i]->iscsi_device + 1);
        }
        for (size_t i = 0; i < nic.size(); ++i) {
            const std::string f = q + "/NICPhysicalHBA" + std::to_string(i);
            check_function(f, *nic[i], "qm2net.o");
            EXPECT_EQ(value(f + "/IfName"), nic[i]->ifname);
            EXPECT_EQ(value(f + "/IsVF"), "False");
        }

        // One port group per port that has a function; per-port commands go to the iSCSI device where
        // the port has an iSCSI function.
        const auto ports = instances(q, "PortDiscoveryAndConfiguration");
        ASSERT_EQ(ports.size(), a.port_count);
        for (uint8_t p = 0; p < a.port_count; ++p) {
            EXPECT_EQ(value(q + "/" + ports[p] + "/PortNumber"), std::to_string(p));
            EXPECT_EQ(get_port_bitmap(static_cast<int32_t>(n), p), iscsi.empty() ? 2u : 1u);
        }
        EXPECT_EQ(get_port_bitmap(static_cast<int32_t>(n), a.port_count), 4u);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EveryScenario,
                         ::testing::Values("qm2", "qm3", "vondrel", "ferrox", "pyx", "nic-only", "iscsi-only",
                                           "two-qm3", "mixed", "max"),
                         scenario_test_name);

using NoAdapter = OnScenario<StartupTest>;
INSTANTIATE_TEST_SUITE_P(Empty, NoAdapter, ::testing::Values("none"), scenario_test_name);

TEST_P(NoAdapter, InitSucceedsWithRootAloneAndStatus313) {
    const Status s = last_status();
    EXPECT_EQ(s.code, 313u);
    EXPECT_EQ(
        s.text,
        "Trivanta Adapter Not found. Please make sure Tarvek NIC/iSCSI drivers are installed properly or Trivanta adapter inserted on PCIe Slot.");
    EXPECT_EQ(value("TOKAServiceVersion"), "0");
    EXPECT_EQ(value("TOKAHierarchyVersion"), "0");
    uint32_t tags[16] = {};
    uint32_t count = 16;
    ASSERT_EQ(TOKA_get_child_tags(0, tags, &count, 1), 0u);
    EXPECT_EQ(count, 0u) << "no group below ROOT";
    EXPECT_TRUE(sim.commands().empty());
}

// Scenarios of one generation each: what the generation lookup finds from the DeviceID start-up stored.
class Generations : public StartupTest,
                    public ::testing::WithParamInterface<std::pair<const char *, uint32_t>> {
  public:
    Generations() : StartupTest(GetParam().first) {}
};

TEST_P(Generations, AdapterGenerationFollowsItsFirstFunctionsDeviceId) {
    EXPECT_EQ(get_qm_type(find_node("Quilmar0")), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Generations,
                         ::testing::Values(std::pair{"qm2", pci::kQmTypeQM2},
                                           std::pair{"qm3", pci::kQmTypeQM3},
                                           std::pair{"vondrel", pci::kQmTypeVondrel},
                                           std::pair{"ferrox", pci::kQmTypeFerrox},
                                           std::pair{"pyx", pci::kQmTypePyx}),
                         [](const auto &info) { return std::string(info.param.first); });

}  // namespace
}  // namespace toka::test

// The drivers' devices: packing of the iSCSI port devices, the NIC function listing with its interface
// names, the NIC information requests and the interface check.
#include "firmware/devices.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "firmware/state.h"
#include "support/host_testing.h"
#include "support/sim_fixture.h"

namespace toka::test {
namespace {

using sim::DeviceKind;

// Start-up is deferred so that a test can reshape the simulated host or its configuration file
// first and then open the devices, or call the listing functions directly.
class DevicesTest : public SimTest {
  protected:
    DevicesTest() : SimTest("qm3") { defer_init(); }

    // Replaces the whole file, so earlier lines do not survive. A failed open returns from this
    // helper alone; the test that called it goes on.
    void write_esx_conf(const std::string &text) {
        FILE *f = fopen(host_path("/etc/vmware/esx.conf").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
};

TEST_F(DevicesTest, IscsiDevicesArePackedInDeviceOrderAcrossGaps) {
    // Devices 0 and 2 present, 1 missing.
    sim.host().adapters[0].functions[3].iscsi_device = 2;
    int32_t slots[TOKA_MAX_DEVICES];
    // A filler that is neither a descriptor nor -1 shows that the unused slots are really written.
    std::fill(std::begin(slots), std::end(slots), 12345);
    EXPECT_EQ(os_get_port_instances(slots, TOKA_MAX_DEVICES), 2u);
    EXPECT_GE(slots[0], 0);
    EXPECT_GE(slots[1], 0);
    for (int i = 2; i < TOKA_MAX_DEVICES; ++i) ASSERT_EQ(slots[i], -1) << i;
    EXPECT_EQ(sim.open_descriptors(), 2);
    for (const auto &[path, flags] : sim.open_devices()) {
        // The access mode is a value and not a set of single bits, so it has to be masked out
        // before it is compared.
        EXPECT_EQ(flags & O_ACCMODE, O_RDWR) << path;
        EXPECT_TRUE(flags & O_CLOEXEC) << path;
    }
    // Device index 2 is the second device that opened: device number 2.
    std::copy(std::begin(slots), std::end(slots), toka_glob.iscsi_oshandle);
    // This test bypasses open_devices(), so the handles and the count that the name request relies
    // on are set by hand.
    toka_glob.iscsi_valid_hba = 2;
    char name[32];
    ASSERT_EQ(ioctl_get_vmhba_name(2, name), 0u);
    EXPECT_STREQ(name, "vmhba33");
    EXPECT_EQ(sim.journal().back().device_number, 2);

    os_put_port_instances(toka_glob.iscsi_oshandle, TOKA_MAX_DEVICES);
    EXPECT_EQ(sim.open_descriptors(), 0);
    EXPECT_EQ(toka_glob.iscsi_oshandle[0], -1);
}

// Of the 40 characters, 31 and the terminator fit the 32-byte field. The buffer is filled with 'x'
// beforehand so that a missing terminator would not be hidden by zeros.
TEST_F(DevicesTest, HostBusAdapterNameEndsWithinItsField) {
    sim.host().adapters[0].functions[2].hba_name = std::string(40, 'h');
    open_devices();
    char name[32];
    memset(name, 'x', sizeof name);
    ASSERT_EQ(ioctl_get_vmhba_name(1, name), 0u);
    EXPECT_EQ(strlen(name), 31u);
    EXPECT_EQ(ioctl_get_vmhba_name(3, name), 1u) << "no third device";
    sim.fail_driver(DeviceKind::Iscsi, 1, 1, EIO);
    EXPECT_EQ(ioctl_get_vmhba_name(1, name), 1u);
}

TEST_F(DevicesTest, NicFunctionsComeFromTheChipInformationRecords) {
    // Two records: two functions on bus 5, one on bus 6.
    sim.host().adapters.push_back(sim::make_adapter(sim::Generation::QM3, 1, false, true, 0, 2));
    // Leaves the second adapter with one NIC function. The files are written afterwards so that
    // the interface names cover it too.
    sim.host().adapters[1].functions.pop_back();
    sim.write_host_files();
    open_devices();
    EXPECT_EQ(toka_glob.nic_valid_hba, 3);
    // The expected list counts from 0 and nic_pci_location from 1, hence p - 1 below.
    const nic_pci_loc expected[] = {{5, 0, 0}, {5, 0, 1}, {6, 0, 0}};
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(toka_glob.nic_pci_location[p].bus, expected[p - 1].bus) << p;
        EXPECT_EQ(toka_glob.nic_pci_location[p].function, expected[p - 1].function) << p;
    }
    EXPECT_STREQ(toka_glob.nic_ifname[0], "vmnic0");
    EXPECT_STREQ(toka_glob.nic_ifname[2], "vmnic2");
    EXPECT_GE(toka_glob.nic_oshandle[0], 0) << "the NIC device stays open after the first listing";
}

// The first line for an address wins, so vmnic99 is ignored. The lookup goes by the PCI address
// and not by the prefix, since the /other/ line supplies a name as well.
TEST_F(DevicesTest, InterfaceNamesAreTakenWholeAndCheckedFromTheFirstMatchingLine) {
    write_esx_conf(
        "/device/000:005:00.0/vmkname = \"vmnic10\"\n"
        "/device/000:005:00.0/vmkname = \"vmnic99\"\n"
        "/other/000:005:00.1/vmkname = \"vmnicwithlongname\"\n");
    open_devices();
    EXPECT_STREQ(toka_glob.nic_ifname[0], "vmnic10");
    EXPECT_STREQ(toka_glob.nic_ifname[1], "vmnicwithlongname")
        << "kept whole: a cut name could alias another";

    // A leading dash, shell characters and an empty value leave the name empty, while dots and
    // underscores are kept.
    struct Case {
        const char *value;
        const char *kept;
    } cases[] = {{"-rf", ""},  {"nic;reboot", ""}, {"a$(b)", ""},
                 {"a`b`", ""}, {"", ""},           {"vmnic_3.1", "vmnic_3.1"}};
    for (const Case &c : cases) {
        write_esx_conf(std::string("/device/000:005:00.0/vmkname = \"") + c.value + "\"\n");
        // The call still returns 2 when a name is dropped: the function stays in the list, without
        // a usable name.
        EXPECT_EQ(TOKA_get_interface_names(2, 0), 2u);
        EXPECT_STREQ(toka_glob.nic_ifname[0], c.kept) << c.value;
    }
    write_esx_conf("/device/000:005:00.0/vmkname = \"" + std::string(300, 'n') + "\"\n");
    TOKA_get_interface_names(2, 0);
    EXPECT_STREQ(toka_glob.nic_ifname[0], "") << "a name too long to keep whole is not kept";
}

// Takes away one need of the listing at a time: the configuration file, then the device, then the
// answer to request 6. The file and the device are put back before the next step, so each result
// has a single cause.
TEST_F(DevicesTest, NoNicFunctionsWithoutTheConfigurationFileOrTheDevice) {
    ASSERT_EQ(::unlink(host_path("/etc/vmware/esx.conf").c_str()), 0);
    int32_t *slots = toka_glob.nic_oshandle;
    EXPECT_EQ(os_get_nic_port_instances(slots, TOKA_MAX_DEVICES), 0u);
    EXPECT_EQ(slots[0], -1) << "closed again when the names cannot be read";
    EXPECT_EQ(sim.open_descriptors(), 0);

    sim.write_host_files();
    sim.remove_nic_device();
    EXPECT_EQ(os_get_nic_port_instances(slots, TOKA_MAX_DEVICES), 0u);
    EXPECT_EQ(slots[0], -1);

    sim.restore_nic_device();
    sim.fail_driver(DeviceKind::Nic, 6, 1, EIO);
    EXPECT_EQ(os_get_nic_port_instances(slots, TOKA_MAX_DEVICES), 0u) << "the chip information failed";
    os_put_nic_port_instances(slots, TOKA_MAX_DEVICES);
}

// A NIC driver whose chip information claims more than its record holds.
class BoastfulNicDriver final : public host::Devices {
  public:
    int open(const char *, int) override { return 7; }
    int close(int) override { return 0; }
    int ioctl(int, unsigned long request, void *buffer, size_t length) override {
        // The comma expression sets errno and then yields -1. The accepted length of 89 is one
        // count byte and eight records of 11 bytes.
        if (request != 6 || length != 89) return errno = EINVAL, -1;
        auto *b = static_cast<uint8_t *>(buffer);
        memset(b, 0, length);
        // Claims 200 records where eight fit, and each record below claims 250 functions.
        b[0] = 200;
        for (int k = 0; k < 8; ++k) {
            b[1 + 11 * k] = static_cast<uint8_t>(10 + k);
            b[3 + 11 * k] = 250;
        }
        return 0;
    }
};

// Both counts are cut to eight, which gives 8 * 8 = 64 functions. The last one belongs to record
// 7, whose bus is 10 + 7 = 17.
TEST_F(DevicesTest, ChipInformationCountsAreClampedToTheRecord) {
    BoastfulNicDriver driver;
    host::install({&host::files(), &driver, &host::commands(), &host::clock()});
    toka_glob.nic_oshandle[0] = 7;
    EXPECT_EQ(enumerate_qm_nics(0), 64u);
    EXPECT_EQ(toka_glob.nic_pci_location[64].bus, 17);
    // The made-up descriptor is dropped before the simulator returns, so that it is not closed
    // there. The simulator must be installed again before the local driver goes out of scope.
    toka_glob.nic_oshandle[0] = -1;
    host::install({&host::files(), &sim, &host::commands(), &host::clock()});
}

TEST_F(DevicesTest, DeviceAndVirtualFunctionInformation) {
    // A reference into the simulated host, so the later change of vf_count reaches the next
    // request.
    sim::Function &nic = sim.host().adapters[0].functions[1];
    nic.mtu = 9000;
    nic.link_down_reason = 3;
    nic.vf_count = 4;
    open_devices();
    uint8_t dinfo[976];
    ASSERT_EQ(ioctl_get_mtu(2, dinfo), 0u);
    EXPECT_EQ(dinfo[5], 3);
    // The MTU is stored low byte first: 9000 is 0x2328, so byte 8 holds 0x28 and byte 9 holds
    // 0x23.
    EXPECT_EQ(dinfo[8] | (dinfo[9] << 8), 9000);
    uint32_t vfs = 0;
    ASSERT_EQ(ioctl_get_virt_f_info(2, dinfo, &vfs), 0u);
    EXPECT_EQ(vfs, 4u);
    const sim::JournalEntry &request = sim.journal().back();
    EXPECT_EQ(request.request, 7u);
    EXPECT_EQ((std::vector<uint8_t>(request.payload.begin(), request.payload.begin() + 4)),
              (std::vector<uint8_t>{5, 0, 1, 0}));
    EXPECT_EQ(toka_glob.nic_oshandle[0], -1) << "closed after each NIC request";

    nic.vf_count = 200;
    ASSERT_EQ(ioctl_get_virt_f_info(2, dinfo, &vfs), 0u);
    EXPECT_EQ(vfs, 60u) << "no more than the table in the record holds";

    sim.fail_driver(DeviceKind::Nic, 4, 1, EINVAL);
    EXPECT_EQ(ioctl_get_mtu(2, dinfo), 1u);
    EXPECT_EQ(ioctl_get_mtu(3, dinfo), 1u) << "no third NIC function";
}

TEST_F(DevicesTest, PciConfigurationReads) {
    open_devices();
    uint32_t link = 0;
    ASSERT_EQ(ioctl_vondrel_read_pci_conf(1, 0, 0, &link), 0u);
    EXPECT_EQ(link, (3u << 16) | (8u << 20));

    char text[600];
    ASSERT_EQ(TOKA_get_vondrel_pci_data(1, 0, 20, text), 0u);
    // Vendor 0x7A51, then the device id, each byte followed by a blank, 16 bytes a line.
    const std::string dump = text;
    EXPECT_EQ(dump.rfind("51 7a ", 0), 0u) << dump;
    // Sixteen bytes at three characters each, a line break, then the remaining four bytes: 48 + 1
    // + 12 = 61. The break therefore stands at index 48.
    EXPECT_EQ(dump.size(), 16u * 3 + 1 + 4 * 3);
    EXPECT_EQ(dump[48], '\n');

    const size_t sent = sim.journal().size();
    EXPECT_EQ(TOKA_get_vondrel_pci_data(1, 0, 980, text), 1u) << "longer than the receive area";
    EXPECT_EQ(sim.journal().size(), sent);
}

// The check runs in two steps: ethtool turns the name into a bus address, then lspci dumps that
// address and the first two bytes give the vendor id, low byte first. Either step can refuse the
// interface.
TEST_F(DevicesTest, InterfaceCheckAsksTheToolsWithTheNameAsOneArgument) {
    host::testing::RecordingCommands tools;
    host::install({&host::files(), &sim, &tools, &host::clock()});
    tools.script("ethtool", 0, "driver: qm2net\nversion: 11.2\nbus-info: 0000:05:00.0\n");
    tools.script("lspci", 0,
                 "05:00.0 Ethernet controller: Device 7a51:0b40\n"
                 "00: 51 7a 40 0b 07 04 10 00 00 00 00 02 10 00 80 00\n"
                 "10: 04 00 00 f0 00 00 00 00 00 00 00 00 00 00 00 00\n");
    EXPECT_EQ(TOKA_check_valid_interface("vmnic0"), 0u);
    ASSERT_EQ(tools.calls().size(), 2u);
    EXPECT_EQ(tools.calls()[0], (std::vector<std::string>{"ethtool", "-i", "vmnic0"}));
    EXPECT_EQ(tools.calls()[1], (std::vector<std::string>{"lspci", "-x", "-s", "0000:05:00.0"}));

    // Clears the recorded calls while the scripted answers stay in force, so the next check can
    // still succeed.
    tools.clear();
    EXPECT_EQ(TOKA_check_valid_interface("a'b;c$d`e"), 0u);
    EXPECT_EQ(tools.calls()[0][2], "a'b;c$d`e") << "reaches the tool unchanged, runs nothing else";

    tools.clear();
    // A slash, a leading dash, an empty name and null are turned away before a tool is started.
    for (const char *refused : {"../etc", "a/b", "-x", ""})
        EXPECT_EQ(TOKA_check_valid_interface(refused), 1u);
    EXPECT_EQ(TOKA_check_valid_interface(nullptr), 1u);
    EXPECT_TRUE(tools.calls().empty());

    tools.script("lspci", 0, "00: 86 80 40 0b 07 04 10 00 00 00 00 02 10 00 80 00\n");
    EXPECT_EQ(TOKA_check_valid_interface("vmnic0"), 1u) << "another maker's function";
    tools.script("lspci", 0, "00: 5e 7a 40 0b 07 04 10 00 00 00 00 02 10 00 80 00\n");
    EXPECT_EQ(TOKA_check_valid_interface("vmnic0"), 0u) << "the maker's second vendor id";
    // lspci still answers with an accepted vendor id here, so the refusal can come only from the
    // text after the address.
    tools.script("ethtool", 0, "driver: qm2net\nbus-info: 0000:05:00.0;reboot\n");
    EXPECT_EQ(TOKA_check_valid_interface("vmnic0"), 1u) << "an address that is no PCI address";
    tools.script("ethtool", 1, "");
    EXPECT_EQ(TOKA_check_valid_interface("vmnic0"), 1u);
    // The recorder is a local object, so it has to be replaced before the test ends and the
    // fixture uses the host services again.
    host::install({&host::files(), &sim, &host::commands(), &host::clock()});
}

}  // namespace
}  // namespace toka::test

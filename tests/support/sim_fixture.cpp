/*
 * Puts the simulator in place of the host's devices for a test and takes it away again, with the
 * shared toka_glob holding the handles and masks in between. The scenario is loaded before the
 * simulator is installed. At the end the clients leave first, then the devices are closed, and
 * only then are the simulator's descriptors counted.
 */
#include "support/sim_fixture.h"

#include <cstring>

#include "firmware/devices.h"
#include "firmware/state.h"

namespace toka::test {

void SimTest::install_host() {
    ASSERT_TRUE(sim.load(scenario_)) << "no scenario " << scenario_;
    sim.install();
}

void SimTest::TearDown() {
    while (toka_client_count() > 0) TOKA_exit();
    close_devices();
    EXPECT_EQ(sim.open_descriptors(), 0) << "simulated device descriptors left open";
    if (!allow_complaints_) {
        for (const std::string &c : sim.complaints()) ADD_FAILURE() << c;
    }
    sim.uninstall();
    LibraryTest::TearDown();
}

void SimTest::open_devices() {
    toka_glob.iscsi_valid_hba =
        static_cast<int32_t>(os_get_port_instances(toka_glob.iscsi_oshandle, TOKA_MAX_DEVICES));
    toka_glob.nic_valid_hba =
        static_cast<int32_t>(os_get_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES));
}

void SimTest::close_devices() {
    os_put_port_instances(toka_glob.iscsi_oshandle, TOKA_MAX_DEVICES);
    os_put_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES);
    toka_glob.iscsi_valid_hba = 0;
    toka_glob.nic_valid_hba = 0;
    std::memset(toka_glob.port_bitmap, 0, sizeof(toka_glob.port_bitmap));
    std::memset(toka_glob.protocol_mask, 0, sizeof(toka_glob.protocol_mask));
    toka_glob.pf_number = 0;
    toka_glob.cmd_version = 0;
    toka_glob.nic_change_pending = 0;
}

void SimTest::mark_protocol(int adapter, uint32_t protocol) {
    // Protocol 1 sets bit 0 and protocol 2 sets bit 1. The number has to be 1 to 8 to land in the
    // byte, and earlier marks stay.
    toka_glob.protocol_mask[adapter] |= static_cast<uint8_t>(1u << (protocol - 1));
}

uint32_t le32(const std::vector<uint8_t> &bytes, size_t offset) {
    uint32_t v = 0;
    // Bytes past the end count as zero, so {0x34, 0x12} at offset 0 reads as 0x1234.
    for (size_t i = 0; i < 4; ++i)
        if (offset + i < bytes.size()) v |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return v;
}

uint16_t le16(const std::vector<uint8_t> &bytes, size_t offset) {
    return static_cast<uint16_t>(le32(bytes, offset));
}

}  // namespace toka::test

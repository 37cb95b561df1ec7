// A fixture for tests that talk to the simulated drivers directly, without the library's command
// channel: a scenario loaded and installed, the first iSCSI port device and the NIC device open.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/host.h"
#include "sim/sim.h"
#include "support/fixture.h"

namespace toka::test {

class RawDeviceTest : public LibraryTest {
  protected:
    RawDeviceTest() { defer_init(); }

    void SetUp() override {
        LibraryTest::SetUp();
        ASSERT_TRUE(sim.load("qm3"));
        sim.install();
        iscsi = host::devices().open("/vmfs/devices/char/vmkdriver/qm2iscsi_0", O_RDWR);
        nic = host::devices().open("/vmfs/devices/char/vmkdriver/qm_esx_nic", O_RDWR);
        ASSERT_GE(iscsi, 0);
        ASSERT_GE(nic, 0);
    }

    void TearDown() override {
        host::devices().close(iscsi);
        host::devices().close(nic);
        EXPECT_EQ(sim.open_descriptors(), 0);
        if (expect_no_complaints) {
            EXPECT_TRUE(sim.complaints().empty());
        }
        sim.uninstall();
        LibraryTest::TearDown();
    }

    int send(int fd, unsigned long request, std::vector<uint8_t> &b) {
        return host::devices().ioctl(fd, request, b.data(), b.size());
    }
    int send_iscsi(std::vector<uint8_t> &b) { return send(iscsi, 0x4580, b); }
    int send_nic(std::vector<uint8_t> &w) { return send(nic, 5, w); }

    sim::Simulator sim;
    int iscsi = -1;
    int nic = -1;
    // Suites whose requests are all well formed hold the simulator to answering every one.
    bool expect_no_complaints = false;
};

}  // namespace toka::test

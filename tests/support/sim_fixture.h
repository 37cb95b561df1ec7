// A fixture for suites that run against the simulated adapter.
//
// On top of LibraryTest (fresh host root, counter check) it loads a scenario into `sim`, installs it as
// the Devices face and writes its host files before the library opens. open_devices() opens the
// drivers' devices into the back end's state as start-up does, for suites that drive the command
// channel without building a tree (they call defer_init()). TearDown closes what is open, expects
// every simulated descriptor closed and, unless the test allowed it, no refused or malformed request.
//
//   class ChannelTest : public toka::test::SimTest {
//   protected:
//       ChannelTest() : SimTest("qm3") { defer_init(); }
//   };
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "support/fixture.h"

namespace toka::test {

class SimTest : public LibraryTest {
  protected:
    explicit SimTest(std::string scenario = "qm3") : scenario_(std::move(scenario)) {}

    void install_host() override;
    void TearDown() override;

    // Opens the iSCSI port devices and the NIC device into toka_glob, as start-up does.
    void open_devices();
    // Closes them and clears the back end's state.
    void close_devices();
    // Marks adapter `adapter` as created by an iSCSI (1) or NIC (2) function.
    void mark_protocol(int adapter, uint32_t protocol);

    // The test expects the simulator to refuse or find malformed requests.
    void allow_complaints() { allow_complaints_ = true; }

    sim::Simulator sim;

  private:
    std::string scenario_;
    bool allow_complaints_ = false;
};

// The bytes of a little-endian u32 / u16 at an offset of a byte vector (0 beyond its end).
uint32_t le32(const std::vector<uint8_t> &bytes, size_t offset);
uint16_t le16(const std::vector<uint8_t> &bytes, size_t offset);

}  // namespace toka::test

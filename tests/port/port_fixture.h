// The port suites' fixture: a started library on a simulated scenario with a fixed clock, reads, writes
// and actions through the tag API by path, and the journal of what the test itself caused.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backend/addressing.h"
#include "support/host_testing.h"
#include "support/scenario_suite.h"
#include "support/sim_fixture.h"
#include "support/tree_helpers.h"

namespace toka::test {

constexpr const char *kPort0 = "Quilmar0/PortDiscoveryAndConfiguration0";
constexpr const char *kPort1 = "Quilmar0/PortDiscoveryAndConfiguration1";

class PortTest : public SimTest {
  protected:
    explicit PortTest(std::string scenario = "qm3") : SimTest(std::move(scenario)) {}

    void install_host() override;
    void SetUp() override;
    void TearDown() override;
    // Changes the simulated host before the library starts.
    virtual void prepare(sim::Host &) {}

    // Closes the library, loads another scenario (changed by `change`), starts again and clears the
    // journal.
    void restart(const std::string &scenario, const std::function<void(sim::Host &)> &change = {});

    sim::PortModel &port(size_t p, size_t adapter = 0) { return sim.host().adapters[adapter].ports.port[p]; }

    // A client's read, write and action by path of display names below ROOT.
    static Read get(const std::string &path);
    static uint32_t set(const std::string &path, const std::string &value);
    static ActionRun act(const std::string &group, const std::string &action,
                         const std::vector<std::string> &params);
    static uint32_t refresh(const std::string &group);
    // The stored value, without a handler.
    static std::string stored(const std::string &path);

    size_t sent(uint8_t subsystem, uint8_t opcode) const { return sim.commands(subsystem, opcode).size(); }
    // The payload of the last command of a kind; empty when there was none.
    std::vector<uint8_t> last_payload(uint8_t subsystem, uint8_t opcode) const;

    host::testing::FixedClock clock;
};

}  // namespace toka::test

namespace toka::test {
// An optional parameter left out of an action call.
inline const std::string kAbsent = "\xff";
// Gives the adapter an iSCSI function (a copy of its first) on another physical port.
void add_port_function(sim::Host &host, size_t adapter, uint8_t port);
// The speed code every function of the port reports in its link status (0: link down).
void set_link_speed(sim::Host &host, size_t adapter, uint8_t port, uint8_t code);
}  // namespace toka::test

// A started library on a simulated adapter for the suites of an iSCSI function's network, boot, statistics
// and erase: client reads, writes and actions by path below the first iSCSI function, and the simulated
// function behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/scenario_suite.h"
#include "support/sim_fixture.h"
#include "support/tree_helpers.h"

namespace toka::test {

class IscsiNetTest : public SimTest {
  protected:
    explicit IscsiNetTest(std::string scenario = "ferrox") : SimTest(std::move(scenario)) {}

    void install_host() override;
    void SetUp() override;
    void TearDown() override;
    // Runs before the library opens: changes to the simulated host.
    virtual void prepare(sim::Host &) {}

    // The n-th iSCSI function of adapter 0 in the model, its network already seeded.
    sim::Function &function(size_t n = 0);
    sim::IscsiNetwork &net(size_t n = 0) { return function(n).net; }

    // Paths below ROOT of the first function's groups.
    static std::string phba(size_t n = 0) { return "Quilmar0/iSCSIPhysicalHBA" + std::to_string(n); }
    static std::string tcpip(size_t n = 0) { return phba(n) + "/Network/TCPIPConfiguration"; }
    static std::string ipv6(size_t n = 0) { return tcpip(n) + "/IPv6Configuration"; }
    static std::string nic_config(size_t n = 0) { return phba(n) + "/Network/NICConfiguration"; }

    // A client's read or write of the property at the path.
    static Read read(const std::string &path);
    static uint32_t write(const std::string &path, const std::string &value);
    // A client's action on the group at the path.
    static ActionRun act(const std::string &group, const std::string &action,
                         const std::vector<std::string> &params = {});
    // The commands of one (subsystem, opcode) the test caused.
    std::vector<sim::JournalEntry> sent(uint8_t subsystem, uint8_t opcode) const {
        return sim.commands(subsystem, opcode);
    }
    // The first function's interface refreshed once, as start-up leaves it, with the journal cleared.
    void refresh_interface(size_t n = 0);
};

}  // namespace toka::test

// A started library on simulated adapters for the suites of the logical HBA, its identity, targets and
// sessions: files seeded before start-up, the simulated functions behind the tree, and client reads,
// writes and actions by path below ROOT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iscsi_tree.h"
#include "support/scenario_suite.h"
#include "support/sim_fixture.h"
#include "support/tree_helpers.h"

namespace toka::test {

class InitiatorTest : public SimTest {
  protected:
    explicit InitiatorTest(std::string scenario = "qm3") : SimTest(std::move(scenario)) {}

    void install_host() override;
    void SetUp() override;
    // Runs once the scenario is loaded and before the library opens: changes to the host and seeded files.
    virtual void prepare() {}
    // The host of two adapters, a Ferrox and a QM3, each with two iSCSI and two NIC functions.
    void two_adapters();

    // The n-th iSCSI function of an adapter in the model.
    sim::Function &iscsi(size_t adapter = 0, size_t n = 0);
    sim::IscsiInitiator &initiator(size_t adapter = 0, size_t n = 0) { return iscsi(adapter, n).initiator; }
    // A target in the function's firmware database, one portal each ("a.b.c.d:port").
    void firmware_target(sim::IscsiInitiator &i, const std::string &name,
                         const std::vector<std::string> &portals);
    // On the first function: a target with the one portal 10.4.4.4:3260 and an open session to it with
    // the given firmware handle, as the adapter holds them before start-up.
    void held_session(const std::string &name, uint32_t handle);

    static std::string lhba(size_t adapter = 0, size_t function = 0) {
        return "Quilmar" + std::to_string(adapter) + "/iSCSIPhysicalHBA" + std::to_string(function) +
               "/LogicalHBA0";
    }
    static Read read(const std::string &path);
    static uint32_t write(const std::string &path, const std::string &value);
    static ActionRun act(const std::string &group, const std::string &action,
                         const std::vector<std::string> &params = {});
    // The instance numbers of the group below the parent at the path.
    static Numbers instances_of(const std::string &parent, const char *group);
};

}  // namespace toka::test

// The fixture of the maintenance suites: a started library on a scenario, files written into the host
// root, the adapter's actions run as a client runs them, and the simulator's adapter at hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maintenance/images.h"
#include "support/scenario_suite.h"
#include "support/sim_fixture.h"
#include "support/tree_helpers.h"

namespace toka::test {

class MaintenanceTest : public SimTest {
  protected:
    explicit MaintenanceTest(std::string scenario) : SimTest(std::move(scenario)) {}

    void install_host() override {
        SimTest::install_host();
        prepare(sim.host());
    }
    // Changes the simulated host before the library starts.
    virtual void prepare(sim::Host &) {}
    void SetUp() override {
        SimTest::SetUp();
        sim.clear_journal();
    }
    void TearDown() override;

    sim::Adapter &adapter() { return sim.host().adapters[0]; }
    sim::Maintenance &model() { return adapter().maintenance; }

    // A file at a host path (directories made), and what a host path holds ("" when missing).
    void write_file(const std::string &path, const Bytes &bytes);
    Bytes read_file(const std::string &path) const;
    bool file_exists(const std::string &path) const;
    // Names of the directory's entries at a host path.
    std::vector<std::string> directory(const std::string &path) const;

    // An action of a group at a path below ROOT, as a client runs it: the slots after `params` are
    // not given.
    ActionRun run(const std::string &group, const std::string &action,
                  const std::vector<std::string> &params);
};

}  // namespace toka::test

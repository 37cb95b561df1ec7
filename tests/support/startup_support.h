// What the start-up suites share: a simulated host with the start-up answers, the tree's groups by
// path, and the values of the properties start-up publishes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/addressing.h"
#include "firmware/state.h"
#include "support/sim_fixture.h"

namespace toka::test {

class StartupTest : public SimTest {
  protected:
    explicit StartupTest(std::string scenario = "qm3") : SimTest(std::move(scenario)) {}

    void install_host() override {
        SimTest::install_host();
        prepare();
    }
    // Runs after the scenario is loaded and before TOKA_init: the place to change the simulated host.
    virtual void prepare() {}

    void TearDown() override {
        SimTest::TearDown();
        // Once set, the flag stays for the life of the process; each test starts on a physical function.
        vm_flag = 0;
    }

    // The display names of the instances of a class under the node at the path, lowest first.
    static std::vector<std::string> instances(const std::string &path, const char *class_name);
    // The stored value of a property, "" when it is missing.
    static std::string value(const std::string &path);
};

}  // namespace toka::test

// The start-up suites over scenario names: the fixture is built on the scenario its instantiation
// names, so one body runs on every scenario it holds for, and each test is named after its scenario.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/startup_support.h"

namespace toka::test {

class ScenarioTest : public StartupTest, public ::testing::WithParamInterface<const char *> {
  protected:
    ScenarioTest() : StartupTest(GetParam()) {}
};

// The scenario's name as a test name: '-' is not allowed there.
inline std::string scenario_name(const ::testing::TestParamInfo<const char *> &info) {
    std::string name = info.param;
    for (char &c : name)
        if (c == '-') c = '_';
    return name;
}

}  // namespace toka::test

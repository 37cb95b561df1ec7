// Suites over scenario names: the fixture is built on the scenario its instantiation names, so one body
// runs on every scenario it holds for.
//
//   using Portals = OnScenario<IscsiNetTest>;
//   TEST_P(Portals, ...) { ... }
//   INSTANTIATE_TEST_SUITE_P(Generations, Portals, ::testing::Values("qm2", "qm3"), scenario_test_name);
//
// A suite whose cases carry more than the scenario takes the case type as well, and the case's member
// `scenario` names it: OnScenario<ControllerRead, RefreshRoute>.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace toka::test {

// The scenario a case names: the case itself, or its member `scenario`.
inline const std::string &scenario_of(const std::string &scenario) {
    return scenario;
}
template <typename Case>
std::string scenario_of(const Case &c) {
    return c.scenario;
}

// The fixture takes the scenario's name in its constructor.
template <typename Fixture, typename Case = std::string>
class OnScenario : public Fixture, public ::testing::WithParamInterface<Case> {
  protected:
    OnScenario() : Fixture(scenario_of(::testing::WithParamInterface<Case>::GetParam())) {}
};

// The scenario's name as a test name, where '-' is not allowed ("iscsi-only" as "iscsi_only").
std::string scenario_test_name(const ::testing::TestParamInfo<std::string> &info);

}  // namespace toka::test

/*
 * Turns a scenario's name into a test name, working on a copy of the parameter.
 */
#include "support/scenario_suite.h"

namespace toka::test {

std::string scenario_test_name(const ::testing::TestParamInfo<std::string> &info) {
    std::string name = info.param;
    for (char &c : name)
        if (c == '-') c = '_';
    return name;
}

}  // namespace toka::test

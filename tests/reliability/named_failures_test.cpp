// Every read and write of a property and every action of a simulated adapter's tree that fails, fails
// with a status that names the failure, never with status 0: on every generation, with the values a
// client would most plausibly give (each mandatory parameter its first valid value, its minimum or a
// short text; the others not given).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/node.h"
#include "engine/tree.h"
#include "support/scenario_suite.h"
#include "support/sim_fixture.h"
#include "support/tree_helpers.h"

namespace toka::test {
namespace {

// The text a client would most plausibly give for a parameter of this kind.
std::string plausible(const action_param &p) {
    switch (p.value_type) {
        case VT_INTEGER:
            return std::to_string(p.min);
        case VT_IPV4:
            return "192.168.100.10";
        case VT_MASK:
            return "255.255.255.0";
        case VT_LIST: {
            const std::string valid(p.valid_values);
            return valid.substr(0, valid.find(','));
        }
        default:
            return std::string(p.min > 0 ? static_cast<size_t>(p.min) : 1, 'a');
    }
}

using NamedFailures = OnScenario<SimTest>;

TEST_P(NamedFailures, EveryFailedReadWriteAndActionNamesItsFailure) {
    toka_node *root = get_node(0);
    ASSERT_NE(root, nullptr);
    expect_failures_named(root, [](const param_info &info, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
        for (int32_t i = 0; i < info.count && i < TOKA_PARAM_COUNT; ++i)
            if (info.params[i].mandatory != 0)
                std::snprintf(params[i], TOKA_VALUE_LEN, "%s", plausible(info.params[i]).c_str());
    });
}

INSTANTIATE_TEST_SUITE_P(Generations, NamedFailures,
                         ::testing::Values("qm2", "qm3", "vondrel", "ferrox", "ferrox-sriov", "pyx",
                                           "nic-only", "iscsi-only"),
                         scenario_test_name);

}  // namespace
}  // namespace toka::test

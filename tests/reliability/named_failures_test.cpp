// Every read and write of a property and every action of a simulated adapter's tree that fails, fails
// with a status that names the failure, never with status 0: on every generation, with the values a
// client would most plausibly give (each mandatory parameter its first valid value, its minimum or a
// short text; the others not given).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backend/tree_helpers.h"
#include "engine/node.h"
#include "engine/tree.h"
#include "support/scenario_suite.h"
#include "support/sim_fixture.h"

namespace toka::test {
namespace {

void nodes_below(toka_node *group, uint32_t kind, std::vector<int32_t> &out) {
    if (group == nullptr || group->kind != NODE_GROUP) return;
    for (toka_node *c = group_of(group)->first_child; c != nullptr && c != group; c = c->next) {
        if (c->kind == kind) out.push_back(c->tag);
        if (c->kind == NODE_GROUP) nodes_below(c, kind, out);
    }
}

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
    std::vector<int32_t> properties, actions;
    nodes_below(root, NODE_PROPERTY, properties);
    nodes_below(root, NODE_ACTION, actions);
    const auto judge = [&](toka_node *n, const char *what, uint32_t result) {
        if (result == 0) return;
        char path[256];
        get_full_path(n, path);
        EXPECT_NE(last_status().code, 0u)
            << what << " " << path << " failed with result " << result << " and no status";
    };
    for (int32_t tag : properties) {
        toka_node *p = get_node(tag);
        if (p == nullptr || p->kind != NODE_PROPERTY) continue;
        const uint32_t group = static_cast<uint32_t>(p->parent->tag);
        char value[TOKA_VALUE_LEN] = {};
        judge(p, "read", TOKA_get_property_val(group, tag, value, sizeof value));
        if ((prop_of(p)->access & ACCESS_RO) != 0) continue;
        std::snprintf(value, sizeof value, "%s", prop_of(p)->value.c_str());
        judge(p, "write", TOKA_set_property_val(group, tag, value, sizeof value));
    }
    for (int32_t tag : actions) {
        toka_node *a = get_node(tag);
        if (a == nullptr || a->kind != NODE_ACTION) continue;
        param_info info;
        if (TOKA_get_param_info(tag, &info) != 0) continue;
        char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN];
        std::memset(params, 0xFF, sizeof params);
        for (int32_t i = 0; i < info.count && i < TOKA_PARAM_COUNT; ++i)
            if (info.params[i].mandatory != 0)
                std::snprintf(params[i], TOKA_VALUE_LEN, "%s", plausible(info.params[i]).c_str());
        judge(a, "action", TOKA_do_action(static_cast<uint32_t>(a->parent->tag), tag, params, nullptr));
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, NamedFailures,
                         ::testing::Values("qm2", "qm3", "vondrel", "ferrox", "ferrox-sriov", "pyx",
                                           "nic-only", "iscsi-only"),
                         scenario_test_name);

}  // namespace
}  // namespace toka::test

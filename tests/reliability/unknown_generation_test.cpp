// An adapter whose generation cannot be told (its functions' PCI device ids unreadable): every read and
// write of one of its properties and every action of its groups that fails, fails with a status that
// names the failure, never with status 0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend/toolkit.h"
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

// The device ids the generation is told from, made unreadable.
void unknowable_generation(toka_node *adapter) {
    for (const char *kind : {"iSCSIPhysicalHBA", "NICPhysicalHBA"})
        for (toka_node *f = get_first_instance(adapter, kind); f != nullptr; f = backend::next_instance(f))
            backend::store_text(backend::child_group(f, "PCI"), "DeviceID", "unknown");
}

using UnknownGeneration = OnScenario<SimTest>;

TEST_P(UnknownGeneration, EveryFailedReadWriteAndActionNamesItsFailure) {
    toka_node *adapter = find_node("Quilmar0");
    ASSERT_NE(adapter, nullptr);
    unknowable_generation(adapter);
    std::vector<int32_t> properties, actions;
    nodes_below(adapter, NODE_PROPERTY, properties);
    nodes_below(adapter, NODE_ACTION, actions);
    int32_t failed = 0;
    const auto judge = [&](toka_node *n, const char *what, uint32_t result) {
        if (result == 0) return;
        ++failed;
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
        char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN];
        std::memset(params, 0xFF, sizeof params);
        judge(a, "action", TOKA_do_action(static_cast<uint32_t>(a->parent->tag), tag, params, nullptr));
    }
    EXPECT_GT(failed, 0) << "nothing needed the generation";
}

INSTANTIATE_TEST_SUITE_P(Generations, UnknownGeneration, ::testing::Values("qm3", "ferrox"),
                         scenario_test_name);

}  // namespace
}  // namespace toka::test

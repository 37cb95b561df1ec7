// An adapter whose generation cannot be told (its functions' PCI device ids unreadable): every read and
// write of one of its properties and every action of its groups that fails, fails with a status that
// names the failure, never with status 0.
#include <gtest/gtest.h>

#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/node.h"
#include "engine/tree.h"
#include "support/scenario_suite.h"
#include "support/sim_fixture.h"
#include "support/tree_helpers.h"

namespace toka::test {
namespace {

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
    const int failed = expect_failures_named(adapter);
    EXPECT_GT(failed, 0) << "nothing needed the generation";
}

INSTANTIATE_TEST_SUITE_P(Generations, UnknownGeneration, ::testing::Values("qm3", "ferrox"),
                         scenario_test_name);

}  // namespace
}  // namespace toka::test

// The plug-in as one client of the library among others, on the simulated adapter.
#include "ima_support.h"
#include "toka/toka.h"

namespace ima_test {
namespace {

class SharedLibrary : public OnScenario<SimImaTest> {};

TEST_P(SharedLibrary, AnotherClientKeepsTheLibraryOpen) {
    ASSERT_EQ(TOKA_init(), 0u);  // a management tool beside the plug-in
    IMA_VMW_PluginCleanup();
    EXPECT_EQ(open_count, 0);
    uint32_t adapter = 0;
    EXPECT_EQ(TOKA_get_node_tag(0, "Quilmar0", &adapter, 1), 0u) << "the tree outlives the plug-in's cleanup";
    ASSERT_EQ(IMA_VMW_PluginInit(kOwner), IMA_STATUS_SUCCESS);
    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_GetPhbaOidList(&list), IMA_STATUS_SUCCESS);
    EXPECT_EQ(list->oidCount, 2u);
    IMA_FreeMemory(list);
}

INSTANTIATE_TEST_SUITE_P(Generations, SharedLibrary, ::testing::ValuesIn(kTwoIscsiFunctions),
                         scenario_test_name);

}  // namespace
}  // namespace ima_test

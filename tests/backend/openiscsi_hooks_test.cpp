// The open-iSCSI hooks: with no software iSCSI stack behind them, every hook says so, through its result
// and the last status, and never with a value one of its callers takes as success or as a special case.
#include "backend/openiscsi_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/status.h"
#include "support/fixture.h"

namespace {

// The base fixture opens the library, so get_node(0) gives the tests a real ROOT to pass to the
// hooks.
class OpenIscsiHooksTest : public toka::test::LibraryTest {};

// What every hook answers, and the status it leaves.
constexpr int32_t kUnsupported = 340;
// Refers to the catalogue entry itself, so a reworded message needs no change here, while the
// number above is written out and would expose a changed code.
const toka::status::Entry &kUnsupportedStatus = toka::status::OpenIscsiUnsupported;

// Runs the hooks from one table, because they all owe the same answer. The table is kept by hand:
// a new hook is covered once it has a row here. Hooks that return a node or fill output texts have
// tests of their own below.
TEST_F(OpenIscsiHooksTest, EveryHookReportsThatNothingWasDone) {
    toka_node *root = get_node(0);
    char text[256] = "text";
    int marker = 0;
    const struct {
        const char *name;
        // The hooks differ in their parameters, so each call is wrapped in a lambda without any.
        // The lambdas capture text, marker and root by reference and thus work on the variables
        // checked after the loop.
        std::function<int32_t()> call;
    } hooks[] = {
        {"TOKA_add_open_iscsi_target",
         [&] { return TOKA_add_open_iscsi_target(text, text, text, text, root); }},
        {"TOKA_delete_open_iscsi_target", [&] { return TOKA_delete_open_iscsi_target(text, text, 1); }},
        {"TOKA_delete_open_iscsi_tpg", [&] { return TOKA_delete_open_iscsi_tpg(text, text, text, root); }},
        {"TOKA_discover_op_targets", [&] { return TOKA_discover_op_targets(root); }},
        {"TOKA_list_op_iscsi_targets", [&] { return TOKA_list_op_iscsi_targets(root, 2); }},
        {"TOKA_list_op_sessions_luns", [&] { return TOKA_list_op_sessions_luns(root); }},
        {"TOKA_op_add_sendtaregtportal", [&] { return TOKA_op_add_sendtaregtportal(text, root, &marker); }},
        {"delete_op_iscsi_STP", [&] { return delete_op_iscsi_STP(root); }},
        {"TOKA_discover_isns_targets", [&] { return TOKA_discover_isns_targets(root, root); }},
        {"delete_op_iscsi_isns", [&] { return delete_op_iscsi_isns(root); }},
        {"TOKA_op_add_isns", [&] { return TOKA_op_add_isns(text, text, root); }},
        {"TOKA_get_all_op_isns", [&] { return TOKA_get_all_op_isns(root); }},
        {"TOKA_op_iscsi_login", [&] { return TOKA_op_iscsi_login(text, text, root, root); }},
        {"TOKA_op_get_session_details",
         [&] { return TOKA_op_get_session_details(root, root, root, root, text, text); }},
        {"TOKA_op_get_all_luns", [&] { return TOKA_op_get_all_luns(root, root, 1); }},
        {"TOKA_op_iscsi_logout", [&] { return TOKA_op_iscsi_logout(&marker, root); }},
        {"TOKA_op_iscsi_check_session", [&] { return TOKA_op_iscsi_check_session(text, text, text, text); }},
        {"TOKA_op_refresh_session_attribs", [&] { return TOKA_op_refresh_session_attribs(root); }},
        {"TOKA_op_get_session_attribs", [&] { return TOKA_op_get_session_attribs(); }},
        {"TOKA_op_set_session_connection_login_options",
         [&] { return TOKA_op_set_session_connection_login_options(); }},
        {"TOKA_op_get_lun_props", [&] { return TOKA_op_get_lun_props(root); }},
        {"TOKA_get_BlockSize", [&] { return TOKA_get_BlockSize(); }},
        {"TOKA_get_LUNSize", [&] { return TOKA_get_LUNSize(root); }},
        {"TOKA_op_configure_chap", [&] { return TOKA_op_configure_chap(&marker, root, 2, &marker); }},
        {"TOKA_op_delete_chap", [&] { return TOKA_op_delete_chap(&marker, root, 1); }},
        {"TOKA_op_set_intr_name",
         [&] { return TOKA_op_set_intr_name(root, "iqn.2001-04.com.example:host"); }},
        {"TOKA_convert_mac", [&] { return TOKA_convert_mac(); }},
    };
    for (const auto &hook : hooks) {
        SCOPED_TRACE(hook.name);
        // Without this reset, the 340 left by the previous hook would satisfy the checks for a
        // hook that sets no status at all.
        toka_reset_last_status();
        EXPECT_EQ(hook.call(), kUnsupported);
        EXPECT_EQ(toka::test::last_status().code, static_cast<uint32_t>(kUnsupported));
        EXPECT_EQ(toka::test::last_status().text, kUnsupportedStatus.text);
    }
    // The arguments are the callers' own: nothing is written through them.
    EXPECT_STREQ(text, "text");
    // All rows share the one text and the one marker, so a single check after the loop catches a
    // write by any of them, though it does not tell which.
    EXPECT_EQ(marker, 0);
}

// These two return a node, so they cannot return 340. Null is their refusal, and the reason is
// found in the last status alone.
TEST_F(OpenIscsiHooksTest, SetUpHooksMakeNoGroups) {
    toka_node *root = get_node(0);
    // Taken before both calls, so that equality at the end shows that neither left anything behind
    // in the engine's count.
    const int32_t before = toka_counter;
    toka_reset_last_status();
    EXPECT_EQ(TOKA_op_setup_session(root, root, root, "10.0.0.1", "3260", nullptr, "10.0.0.1"), nullptr);
    EXPECT_EQ(toka::test::last_status().code, static_cast<uint32_t>(kUnsupported));
    // Clears the status of the first hook, which would otherwise stand in for that of the second.
    toka_reset_last_status();
    EXPECT_EQ(TOKA_op_setup_connection(root, root, root, "10.0.0.1", "3260", nullptr, "10.0.0.1"), nullptr);
    EXPECT_EQ(toka::test::last_status().code, static_cast<uint32_t>(kUnsupported));
    EXPECT_EQ(toka_counter, before);
}

// Unlike the hooks in the table, this one does write to its outputs: it empties them, so a caller
// that ignores the result does not go on with old text.
TEST_F(OpenIscsiHooksTest, InterfaceQueryLeavesNoStaleText) {
    char name[256];
    char address[256];
    // The buffers are filled to the last byte without a terminator, so they compare as empty only
    // if the hook itself has written one at the start.
    std::memset(name, 'x', sizeof name);
    std::memset(address, 'x', sizeof address);
    EXPECT_EQ(TOKA_get_iscsi_iface(get_node(0), name, address, 1), kUnsupported);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(address, "");
    // Null outputs and a null node are accepted and get the same answer, so the hook has to test
    // each pointer before emptying it.
    EXPECT_EQ(TOKA_get_iscsi_iface(nullptr, nullptr, nullptr, 16), kUnsupported);
}

}  // namespace

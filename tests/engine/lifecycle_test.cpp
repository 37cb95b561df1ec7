// Opening and closing the library: the client count, ROOT and its properties, the last status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "support/fixture.h"
#include "toka/toka.h"

namespace {

using toka::test::last_status;
using toka::test::property_value;

// Written out instead of taken from the catalogue, so a change to the message clients see makes a
// test fail.
constexpr char kNoAdapter[] =
    "Trivanta Adapter Not found. Please make sure Tarvek NIC/iSCSI drivers are installed properly or Trivanta adapter inserted on PCIe Slot.";

// The base fixture has already called TOKA_init, so each test starts with one client and a built
// tree.
class Lifecycle : public toka::test::LibraryTest {};

// For tests that call TOKA_init themselves, because they prepare something before it or expect it
// to fail.
class LifecycleDeferred : public toka::test::LibraryTest {
  protected:
    // GoogleTest constructs the fixture before it runs SetUp, so the request is in place by then.
    LifecycleDeferred() { defer_init(); }
};

// The children form a ring through their group: the last child's next is the group itself, not
// null. A group counts as empty when its first_child points back to it.
int child_count(const toka_node *group) {
    int count = 0;
    for (const toka_node *c = group_of(group)->first_child; c != group; c = c->next) ++count;
    return count;
}

TEST_F(Lifecycle, AHostWithoutAdaptersGetsRootAndItsThreePropertiesAndStatus313) {
    EXPECT_EQ(last_status().code, 313u);
    EXPECT_EQ(last_status().text, kNoAdapter);
    toka_node *root = get_node(0);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "ROOT");
    EXPECT_STREQ(root->description, " ");
    EXPECT_EQ(root->parent, root);
    EXPECT_EQ(root->kind, static_cast<uint32_t>(NODE_GROUP));
    EXPECT_EQ(group_of(root)->instance, nullptr);
    EXPECT_EQ(child_count(root), 3);
    // Tags are handed out from 0 without gaps, so after ROOT and three properties 4 is the first
    // free one.
    EXPECT_EQ(get_node(4), nullptr);

    // What a property record must hold in full, handler included, since the handler decides how
    // later reads and writes are served.
    struct Expected {
        int32_t tag;
        const char *name;
        uint32_t access;
        uint8_t type;
        const char *value;
        const char *valid;
        int32_t min, max;
        prop_handler handler;
        const char *description;
    };
    const char *const level_text =
        "This property specifies the TOKADebugLevel. Possible values are 0 - Disabled, 1 - FATAL, 2 - CRITICAL, 3 - ERROR, 4 - WARNING, 5 - INFORMATION, 6 - DEBUG. By default TOKADebugLevel is 3 - Error. If TOKA or system is restarted TOKADebugLevel will be the default value.";
    const Expected properties[] = {
        {1, "TOKAServiceVersion", ACCESS_RO, VT_STRING, "0", "", 5, 32, handle_internal_property,
         "This property specifies the version number of the TokaService."},
        {2, "TOKAHierarchyVersion", ACCESS_RO, VT_STRING, "0", "", 3, 32, handle_internal_property,
         "This property specifies the version number of the TOKA hierarchy."},
        {3, "TOKADebugLevel", ACCESS_RW, VT_LIST, "3", "0,1,2,3,4,5,6", 5, 11, handle_TOKADebugLevel,
         level_text},
    };
    // Walks the child list in step with the tags, so a property with the right tag but in the
    // wrong place is noticed.
    const toka_node *child = group_of(root)->first_child;
    for (const Expected &e : properties) {
        SCOPED_TRACE(e.name);
        const toka_node *p = get_node(e.tag);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p, child) << "children stand in tag order";
        child = child->next;
        EXPECT_STREQ(p->name, e.name);
        EXPECT_EQ(p->parent, root);
        EXPECT_EQ(p->kind, static_cast<uint32_t>(NODE_PROPERTY));
        const prop_payload *pp = prop_of(p);
        EXPECT_STREQ(pp->value, e.value);
        EXPECT_EQ(pp->access, e.access);
        EXPECT_EQ(pp->type, e.type);
        EXPECT_STREQ(pp->valid_values, e.valid);
        EXPECT_EQ(pp->min, e.min);
        EXPECT_EQ(pp->max, e.max);
        EXPECT_EQ(pp->handler, e.handler);
        EXPECT_STREQ(p->description, e.description);
    }
    // Reading through the handler agrees with the stored value, and a bare name reaches a property
    // just as a path from ROOT does.
    EXPECT_EQ(property_value("TOKAServiceVersion"), "0");
    EXPECT_EQ(property_value("ROOT/TOKAHierarchyVersion"), "0");
}

TEST_F(Lifecycle, ClientsSeeRootsTagsAndTheLastStatusOfTheirLatestCall) {
    const struct {
        const char *name;
        uint32_t tag;
    } expected[] = {{"TOKAServiceVersion", 1}, {"TOKAHierarchyVersion", 2}, {"TOKADebugLevel", 3}};
    for (const auto &e : expected) {
        uint32_t tag = 0;
        ASSERT_EQ(TOKA_get_node_tag(0, e.name, &tag, NODE_PROPERTY), 0u) << e.name;
        EXPECT_EQ(tag, e.tag) << e.name;
    }
    // Starts at 99 because the expected answer is 0, which an untouched zero would also give.
    uint32_t parent = 99;
    ASSERT_EQ(TOKA_get_parent_tag(0, &parent), 0u);
    EXPECT_EQ(parent, 0u) << "ROOT is its own parent";

    char version[256] = "1.0";
    EXPECT_EQ(TOKA_set_property_val(0, 1, version, sizeof version), 1u);
    EXPECT_EQ(last_status().code, 10u);
    EXPECT_EQ(last_status().text, "Read only property");
    EXPECT_EQ(last_status().code, 10u) << "reading the status leaves it";
    uint32_t tag = 0;
    // With kind 0 the lookup finds the property without being told that it is one. Its success
    // also wipes status 10 left by the refused write.
    ASSERT_EQ(TOKA_get_node_tag(0, "TOKADebugLevel", &tag, 0), 0u);
    EXPECT_EQ(last_status().code, 0u) << "the next call resets it";
    EXPECT_EQ(last_status().text, "");
}

TEST_F(Lifecycle, ClientsShareOneTreeThatTheLastOneTearsDown) {
    toka_node *root = get_node(0);
    // The payload addresses are kept because equal contents would not prove much: a rebuilt tree
    // would look the same, but the same payload means that nothing was built again.
    void *root_payload = root->payload;
    void *level_payload = get_node(3)->payload;
    const int32_t built = toka_counter;

    EXPECT_EQ(TOKA_init(), 0u);
    EXPECT_EQ(last_status().code, 0u) << "a second client builds nothing, so no start-up status";
    EXPECT_EQ(toka_client_count(), 2);
    EXPECT_EQ(toka_counter, built);
    EXPECT_EQ(get_node(0)->payload, root_payload);
    EXPECT_EQ(get_node(3)->payload, level_payload);

    // Two clients become one, so the tree has to stay. The next TOKA_exit takes the count to zero
    // and tears it down.
    EXPECT_EQ(TOKA_exit(), 0u);
    EXPECT_EQ(get_node(0), root);
    EXPECT_EQ(get_node(3)->payload, level_payload);
    EXPECT_EQ(toka_counter, built);

    EXPECT_EQ(TOKA_exit(), 0u);
    EXPECT_EQ(toka_client_count(), 0);
    EXPECT_EQ(get_node(0), nullptr);
    EXPECT_EQ(hierarchy_count, 0);
    // Back at the baseline, the engine's count shows that all that was built has been released.
    EXPECT_EQ(toka_counter, counter_baseline());
    EXPECT_EQ(root->payload, nullptr) << "the static records stay, their payloads go";
    EXPECT_STREQ(root->name, "ROOT");

    // One exit too many succeeds, clears the status and leaves the count at 0. Were it to fall to
    // -1, the next TOKA_init would not be seen as the first client.
    toka_set_last_status(9, "left over");
    EXPECT_EQ(TOKA_exit(), 0u);
    EXPECT_EQ(toka_client_count(), 0);
    EXPECT_EQ(last_status().code, 0u);
    EXPECT_EQ(toka_counter, counter_baseline());

    // Opening again builds afresh, tags from 0 again.
    EXPECT_EQ(TOKA_init(), 0u);
    EXPECT_EQ(get_node(0), root);
    EXPECT_EQ(toka_counter, built);
    EXPECT_EQ(last_status().code, 313u);
}

// exit_hm and init_hm work below the client count: they drop and rebuild the tree while the client
// stays registered, so node payloads held from before are gone.
TEST_F(Lifecycle, TheBackEndsRebuildKeepsTheClientsAndHandsTagsOutAnew) {
    exit_hm();
    EXPECT_EQ(get_node(0), nullptr);
    EXPECT_EQ(toka_counter, counter_baseline());
    ASSERT_EQ(init_hm(), 0u);
    EXPECT_EQ(toka_client_count(), 1);
    for (int32_t tag = 0; tag <= 3; ++tag) EXPECT_NE(get_node(tag), nullptr) << tag;
    EXPECT_STREQ(get_node(3)->name, "TOKADebugLevel");
    // A build over a descriptor that is still registered reuses its slot.
    ASSERT_EQ(init_hm(), 0u);
    // Still one after two builds in a row; a second slot would leave a stale hierarchy behind
    // after shutdown.
    EXPECT_EQ(hierarchy_count, 1);
    EXPECT_EQ(child_count(get_node(0)), 3);
}

TEST_F(Lifecycle, EveryCallButTheReaderResetsTheLastStatus) {
    const std::string long_text(700, 'x');
    toka_set_last_status(42, long_text.c_str());
    uint32_t code = 0;
    char text[600];
    ASSERT_EQ(TOKA_get_last_status(&code, text), 0u);
    EXPECT_EQ(code, 42u);
    // The buffer holds 600 bytes with the terminator, so of 700 characters the first 599 are kept.
    EXPECT_EQ(std::string(text), long_text.substr(0, 599));
    // Wiped so that the second read has to deliver the text again and cannot lean on the first.
    std::memset(text, 0, sizeof text);
    ASSERT_EQ(TOKA_get_last_status(&code, text), 0u) << "reading does not reset";
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(std::strlen(text), 599u);

    // The plain setter must not treat its text as a format: with no arguments behind them, %s and
    // %n would read or write through arbitrary memory.
    toka_set_last_status(6, "100% %s %n taken verbatim");
    EXPECT_EQ(last_status().text, "100% %s %n taken verbatim");
    // Both outputs are required; one null pointer is enough for a refusal.
    EXPECT_EQ(TOKA_get_last_status(nullptr, text), 1u);
    EXPECT_EQ(TOKA_get_last_status(&code, nullptr), 1u);

    // The fixture is already a client, so this call adds a second one and builds nothing, and the
    // status stays clear. The TOKA_exit below takes that client away again.
    EXPECT_EQ(TOKA_init(), 0u);
    EXPECT_EQ(last_status().code, 0u);
    EXPECT_EQ(last_status().text, "");
    toka_set_last_status_fmt(7, "Value out of range. Valid range is from %d to %d.", 5, 11);
    EXPECT_EQ(last_status().text, "Value out of range. Valid range is from 5 to 11.");
    EXPECT_EQ(TOKA_exit(), 0u);
    EXPECT_EQ(last_status().code, 0u);
    EXPECT_EQ(last_status().text, "");
}

// Makes the first allocation fail, then the second and so on, so TOKA_init is broken off at each
// stage of the build. Once n exceeds the number of allocations it makes, the call succeeds, and
// that path is checked too.
TEST_F(LifecycleDeferred, AFailedBuildCountsNoClientAndLeavesNothing) {
    int failures = 0;
    for (int32_t n = 1; n <= 64; ++n) {
        SCOPED_TRACE(n);
        toka_fail_allocation(n);
        const uint32_t result = TOKA_init();
        // Switches the failure off before anything else runs, so it cannot strike the checks or a
        // later call.
        toka_fail_allocation(-1);
        if (result == 0) {
            EXPECT_EQ(toka_client_count(), 1);
            EXPECT_EQ(child_count(get_node(0)), 3);
            EXPECT_EQ(TOKA_exit(), 0u);
        } else {
            ++failures;
            EXPECT_EQ(result, 1u);
            EXPECT_EQ(last_status().code, 16u) << "a failed TOKA_init says why";
            EXPECT_EQ(last_status().text,
                      "Memory allocation failed. Please check for low memory conditions.");
            EXPECT_EQ(toka_client_count(), 0);
            EXPECT_EQ(get_node(0), nullptr);
            EXPECT_EQ(hierarchy_count, 0);
        }
        // Holds on both paths: a build cut short has to release what it had already taken, just as
        // a regular shutdown does.
        EXPECT_EQ(toka_counter, counter_baseline());
    }
    // The node table, the tag bitmap, ROOT's payload and the three property payloads.
    EXPECT_GE(failures, 6);
    // After all those failures a normal start still works and hands out tags from the beginning.
    ASSERT_EQ(TOKA_init(), 0u);
    EXPECT_EQ(get_node(3)->tag, 3);
}

TEST_F(LifecycleDeferred, InitNamesTheLibrarysOwnHierarchyAndExitWithoutInitDoesNothing) {
    toka_set_last_status(5, "before");
    // With no client there is nothing to close, yet the call succeeds and clears the status like
    // any other.
    EXPECT_EQ(TOKA_exit(), 0u);
    EXPECT_EQ(last_status().code, 0u);
    EXPECT_EQ(toka_client_count(), 0);
    EXPECT_EQ(toka_counter, counter_baseline());

    // Plants an old name so that a TOKA_init which did not clear it would be noticed.
    std::strcpy(toka_current_hierarchy, "stale");
    ASSERT_EQ(TOKA_init(), 0u);
    EXPECT_EQ(toka_current_hierarchy[0], '\0');
    // Compares addresses: the lookup has to return the library's own descriptor and not an equal
    // copy.
    EXPECT_EQ(hm_find_hierarchy(""), &hierarchy_name_);
    EXPECT_EQ(hm_get_root(""), get_node(0));
}

}  // namespace

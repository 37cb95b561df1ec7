// Names to tags and walks over the tree: child by name, children by filter, parent, display name,
// instance numbers, persistence and the group refresh, with links followed call by call.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/status.h"
#include "engine/tree.h"
#include "tagapi_tree.h"
#include "toka/toka.h"

namespace {

using tagapi::recorder;
using tagapi::TagApiTest;
using toka::test::last_status;

// Looks up and walks a small tag tree that the TagApiTest fixture provides. Tests turn paths into
// tags or nodes, call the tag API, and compare the tags it returns with those of the expected
// paths. Output variables are often preset to kUnset, so a refused call that still wrote something
// shows up. Actions run through TOKA_do_action or direct node calls change the tree in between,
// and the shared recorder sets how many items Spawn makes and counts refresh callbacks.
constexpr uint32_t kUnset = 0xDEADBEEFu;

class Lookup : public TagApiTest {
  protected:
    // Turns tags back into display names in the same order, so a failed comparison prints readable
    // names. A link's tag gives the link's own name, not its target's.
    static std::vector<std::string> names(const std::vector<uint32_t> &tags) {
        std::vector<std::string> out;
        for (uint32_t t : tags) {
            char shown[35];
            display_name(get_node(static_cast<int32_t>(t)), shown);
            out.emplace_back(shown);
        }
        return out;
    }

    // Runs the child query with room for 256 tags and returns just the part that was filled. It
    // expects success for the filter given, so refusals are tested by calling the API directly.
    static std::vector<uint32_t> children(int32_t group, int32_t filter) {
        std::vector<uint32_t> tags(256, kUnset);
        uint32_t count = kUnset;
        EXPECT_EQ(TOKA_get_child_tags(group, tags.data(), &count, filter), 0u) << "filter " << filter;
        // A count that was never written becomes an empty list; without this check the vector
        // would be resized to 0xDEADBEEF entries.
        tags.resize(count == kUnset ? 0 : count);
        return tags;
    }
};

// ---- TOKA_get_node_tag --------------------------------------------------------------------------

TEST_F(Lookup, NodeTagFindsChildrenByDisplayNameAndKind) {
    // Kind 0 accepts a child of whatever kind, 1 wants a group, 2 a property and 3 an action.
    // Names match without regard to case, so "BOX1" finds Box1. Kind 0 does not reach the global
    // actions from Box0: "Sweep" is found there with kind 3 but refused with 0.
    struct Case {
        std::string parent;
        const char *name;
        int32_t kind;
        std::string expected;  // "" for a refusal
    } cases[] = {
        {"", "box1", 1, "Box1"},
        {"", "BOX1", 0, "Box1"},
        {"", "Box", 0, ""},  // the plain name never finds an instance
        {"", "TOKADebugLevel", 2, "TOKADebugLevel"},
        {"Box0", "Settings", 2, ""},
        {"Box0", "Settings", 0, "Box0/Settings"},
        {"Box0", "settings", 1, "Box0/Settings"},
        {"Box0", "Name", 2, "Box0/Name"},
        {"Box0", "Reset", 3, "Box0/Reset"},
        {"Box0", "Reset", 2, ""},
        // A link child counts as its target's kind and is returned as itself.
        {"Box0", "AliasSerial", 2, "Box0/AliasSerial"},
        {"Box0", "AliasSerial", 4, ""},
        {"Box0", "AliasReset", 3, "Box0/AliasReset"},
        {"Box0", "AliasSettings", 1, "Box0/AliasSettings"},
        // Global actions are found from any group, other actions under ROOT are not.
        {"Box0", "sweep", 3, "Sweep"},
        {"Box0", "Sweep", 0, ""},
        {"Box0/Settings", "Sweep", 3, "Sweep"},
        {"Box0", "Local", 3, ""},
        {"", "Local", 3, "Local"},
        {"Box0", "Name", 5, ""},
        {"Box0", "Name", 7, ""},
    };
    for (const Case &c : cases) {
        uint32_t found = kUnset;
        const uint32_t result = TOKA_get_node_tag(tag(c.parent), c.name, &found, c.kind);
        if (c.expected.empty()) {
            EXPECT_EQ(result, 1u) << c.parent << "/" << c.name << " kind " << c.kind;
            // A refusal must leave the caller's variable alone, not set it to 0, because 0 is
            // ROOT's tag.
            EXPECT_EQ(found, kUnset);
        } else {
            EXPECT_EQ(result, 0u) << c.parent << "/" << c.name << " kind " << c.kind;
            // The expected path is resolved separately from the parent. Looking up "sweep" from
            // Box0 therefore has to give the very tag of the action under ROOT.
            EXPECT_EQ(static_cast<int32_t>(found), tag(c.expected)) << c.name;
        }
    }
}

// BoxLink points at a group that does have a Name child, yet this call refuses a link as parent.
// The kinds 8 and -1 lie outside the accepted range, and 9999 is a tag without a node.
TEST_F(Lookup, NodeTagRefusesALinkParentBadKindsAndNullArguments) {
    uint32_t found = kUnset;
    EXPECT_EQ(TOKA_get_node_tag(tag("BoxLink"), "Name", &found, 0), 1u);
    EXPECT_EQ(TOKA_get_node_tag(tag("Box0/Name"), "Name", &found, 0), 1u);
    EXPECT_EQ(TOKA_get_node_tag(0, "Box0", &found, 8), 1u);
    EXPECT_EQ(TOKA_get_node_tag(0, "Box0", &found, -1), 1u);
    EXPECT_EQ(TOKA_get_node_tag(0, nullptr, &found, 0), 1u);
    EXPECT_EQ(TOKA_get_node_tag(0, "Box0", nullptr, 0), 1u);
    EXPECT_EQ(TOKA_get_node_tag(9999, "Box0", &found, 0), 1u);
    EXPECT_EQ(found, kUnset);
}

TEST_F(Lookup, EveryLookupResetsTheLastStatus) {
    // Planting a code and a text first shows that a successful lookup clears both, instead of
    // leaving an older failure visible.
    toka_set_last_status(42, "left over");
    uint32_t found = 0;
    EXPECT_EQ(TOKA_get_node_tag(0, "Box0", &found, 1), 0u);
    EXPECT_EQ(last_status().code, 0u);
    EXPECT_EQ(last_status().text, "");
}

// The internal lookup differs from TOKA_get_node_tag in its parent: a link to a group is followed,
// so "name" under BoxLink gives Box1/Name. A child that is a link is not resolved, so "aliasname"
// gives the link node itself.
TEST_F(Lookup, InternalGetNodeFollowsAGroupLinkAndReturnsLinkChildren) {
    EXPECT_EQ(internal_get_node(node("BoxLink"), "name", NODE_PROPERTY), node("Box1/Name"));
    EXPECT_EQ(internal_get_node(node("Box0"), "aliasname", NODE_PROPERTY), node("Box0/AliasName"));
    EXPECT_EQ(internal_get_node(node("Box0"), "Sweep", NODE_ACTION), &global_action_);
    EXPECT_EQ(internal_get_node(node("Box0"), "Nothing", 0), nullptr);
    EXPECT_EQ(internal_get_node(node("Box0/Name"), "Name", 0), nullptr);
    EXPECT_EQ(internal_get_node(nullptr, "Name", 0), nullptr);
}

// ---- TOKA_get_node_name and TOKA_get_parent_tag -------------------------------------------------

TEST_F(Lookup, NodeNameWantsTheNodesKindOrItsTargetsKind) {
    // Unlike the lookup by name, kind 0 is no wildcard here and is refused. A link answers to two
    // kinds: AliasSerial is accepted as 2, the kind of its target, and as 4, its own kind as a
    // link, but not as 1.
    struct Case {
        std::string path;
        int32_t kind;
        const char *expected;  // nullptr for a refusal
    } cases[] = {
        {"Box1", 1, "Box1"},
        {"Box1", 0, nullptr},
        {"Box1", 2, nullptr},
        {"Box0/Name", 2, "Name"},
        {"Box0/Reset", 3, "Reset"},
        {"", 1, "ROOT"},
        {"Box0/AliasSerial", 2, "AliasSerial"},
        {"Box0/AliasSerial", 4, "AliasSerial"},
        {"Box0/AliasSerial", 1, nullptr},
        {"BoxLink", 1, "BoxLink"},
        {"Box0/Name", 8, nullptr},
    };
    for (const Case &c : cases) {
        // The preset text shows that a refused call does not touch the caller's name buffer.
        char name[35] = "unchanged";
        const uint32_t result = TOKA_get_node_name(tag(c.path), name, c.kind);
        EXPECT_EQ(result, c.expected ? 0u : 1u) << c.path << " kind " << c.kind;
        EXPECT_STREQ(name, c.expected ? c.expected : "unchanged") << c.path;
    }
}

// The order of the checks is visible to clients. A bad tag, a null buffer or a kind out of range
// returns before the reset, so the planted code 42 survives all three calls.
TEST_F(Lookup, NodeNameChecksItsArgumentsBeforeResettingTheStatus) {
    char name[35];
    toka_set_last_status(42, "kept");
    EXPECT_EQ(TOKA_get_node_name(9999, name, 1), 1u);
    EXPECT_EQ(TOKA_get_node_name(0, nullptr, 1), 1u);
    EXPECT_EQ(TOKA_get_node_name(0, name, 9), 1u);
    EXPECT_EQ(last_status().code, 42u);
    // Kind 2 is in range but ROOT is a group, so this call gets past the argument checks, clears
    // the status and then fails.
    EXPECT_EQ(TOKA_get_node_name(0, name, 2), 1u);
    EXPECT_EQ(last_status().code, 0u) << "a kind mismatch comes after the reset";
}

// ROOT is its own parent, so a caller climbing the tree has to stop at tag 0 and not wait for a
// failure. For a link the answer is the group that holds it.
TEST_F(Lookup, ParentTagOfRootIsRootAndALinkGivesItsOwnParent) {
    uint32_t parent = kUnset;
    EXPECT_EQ(TOKA_get_parent_tag(0, &parent), 0u);
    EXPECT_EQ(parent, 0u);
    EXPECT_EQ(TOKA_get_parent_tag(tag("Box1/Settings/Level"), &parent), 0u);
    EXPECT_EQ(static_cast<int32_t>(parent), tag("Box1/Settings"));
    EXPECT_EQ(TOKA_get_parent_tag(tag("Box0/ForeignName"), &parent), 0u);
    EXPECT_EQ(static_cast<int32_t>(parent), tag("Box0"));
    EXPECT_EQ(TOKA_get_parent_tag(9999, &parent), 1u);
    EXPECT_EQ(TOKA_get_parent_tag(0, nullptr), 1u);
}

// ---- TOKA_get_child_tags ------------------------------------------------------------------------

TEST_F(Lookup, ChildTagsSelectByFilterInChildOrder) {
    using Names = std::vector<std::string>;
    // Filters 6 and 7 both give this list. Filter 5 gives the three properties missing from it,
    // Serial, Long and AliasSerial, so the two lists together hold the 13 names of filter 2.
    const Names writable = {"Name",   "Count", "Address", "Mask",      "Mode",
                            "Secret", "Raw",   "Bare",    "AliasName", "ForeignName"};
    struct Case {
        std::string group;
        // Filters 1, 2 and 3 select groups, properties and actions, with links counted by their
        // target's kind. Filters 0 and 4 are accepted but select nothing, so they succeed with an
        // empty list.
        int32_t filter;
        Names expected;
    } cases[] = {
        {"Box0", 0, {}},
        {"Box0", 4, {}},
        {"Box0", 1, {"Settings", "AliasSettings"}},
        {"Box0",
         2,
         {"Name", "Count", "Address", "Mask", "Mode", "Serial", "Secret", "Raw", "Bare", "Long", "AliasName",
          "AliasSerial", "ForeignName"}},
        {"Box0", 3, {"Reset", "Configure", "Spawn", "Stub", "AliasReset", "ForeignReset", "Sweep"}},
        {"Box0", 5, {"Serial", "Long", "AliasSerial"}},
        {"Box0", 6, writable},
        {"Box0", 7, writable},
        {"Box0/Settings", 3, {"Sweep"}},
        // A group link is followed to its target's children.
        {"BoxLink", 1, {"Settings"}},
        {"Box0/AliasSettings", 2, {"Level"}},
        // ROOT's own actions, once each: no global actions appended to ROOT's list.
        {"", 3, {"Sweep", "Local"}},
        {"", 1, {"Box0", "Box1", "BoxLink"}},
    };
    for (const Case &c : cases) {
        // Comparing whole vectors checks the order and the absence of duplicates too. The names
        // also show which group was listed: Box0 has AliasSettings next to Settings, while BoxLink
        // gives Settings alone because Box1 is listed.
        EXPECT_EQ(names(children(tag(c.group), c.filter)), c.expected) << c.group << " filter " << c.filter;
    }
}

TEST_F(Lookup, ChildTagsRefuseNonGroupsBadFiltersAndNullArguments) {
    uint32_t tags[64];
    uint32_t count = kUnset;
    EXPECT_EQ(TOKA_get_child_tags(tag("Box0/Name"), tags, &count, 2), 1u);
    // AliasName leads to a property, so following the link does not yield a group either.
    EXPECT_EQ(TOKA_get_child_tags(tag("Box0/AliasName"), tags, &count, 2), 1u);
    EXPECT_EQ(TOKA_get_child_tags(tag("Box0"), tags, &count, 8), 1u);
    EXPECT_EQ(TOKA_get_child_tags(tag("Box0"), tags, &count, -1), 1u);
    EXPECT_EQ(TOKA_get_child_tags(tag("Box0"), nullptr, &count, 2), 1u);
    EXPECT_EQ(TOKA_get_child_tags(tag("Box0"), tags, nullptr, 2), 1u);
    EXPECT_EQ(TOKA_get_child_tags(9999, tags, &count, 2), 1u);
    EXPECT_EQ(count, kUnset);
}

// ---- TOKA_get_valid_instances -------------------------------------------------------------------

TEST_F(Lookup, ValidInstancesListTheNumbersInAscendingOrder) {
    // The four new boxes join Box0 and Box1. Deleting 2, 1 and 3 afterwards leaves 0, 4 and 5,
    // with gaps at the start and in the middle that the list has to skip without renumbering.
    for (int i = 0; i < 4; ++i) ASSERT_NE(make_box(), nullptr);  // Box2 .. Box5
    ASSERT_EQ(delete_node(node("Box2")), 0u);
    // A node that a link still points at cannot be deleted. The refusal is code 4, and the same
    // delete succeeds once BoxLink is gone.
    ASSERT_EQ(delete_node(node("Box1")), 4u) << "BoxLink still points at Box1";
    ASSERT_EQ(delete_node(node("BoxLink")), 0u);
    ASSERT_EQ(delete_node(node("Box1")), 0u);
    ASSERT_EQ(delete_node(node("Box3")), 0u);

    std::vector<uint32_t> numbers(8, kUnset);
    uint32_t count = kUnset;
    ASSERT_EQ(TOKA_get_valid_instances(0, "Box", numbers.data(), &count), 0u);
    // The array is cut to the reported count, so the comparison covers exactly the entries the
    // call claims to have written.
    numbers.resize(count);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 4, 5}));

    count = kUnset;
    EXPECT_EQ(TOKA_get_valid_instances(tag("Box0"), "Item", numbers.data(), &count), 0u);
    EXPECT_EQ(count, 0u) << "no instance at all is no failure";
    EXPECT_EQ(TOKA_get_valid_instances(0, "box", numbers.data(), &count), 0u);
    EXPECT_EQ(count, 0u) << "instance groups are named exactly";
}

TEST_F(Lookup, ValidInstancesFollowALinkAndRefuseOtherNodes) {
    recorder.spawn_count = 3;
    char block[6][256];
    clear_block(block);
    // The creator's tag comes first and the action's second. Passing null for the array of new
    // tags is allowed when the caller does not need them.
    ASSERT_EQ(TOKA_do_action(static_cast<uint32_t>(tag("Box1")), tag("Box1/Spawn"), block, nullptr), 0u);
    uint32_t numbers[8];
    uint32_t count = kUnset;
    ASSERT_EQ(TOKA_get_valid_instances(tag("BoxLink"), "Item", numbers, &count), 0u);
    EXPECT_EQ(count, 3u);
    // The three items of Box1 are numbered 0, 1 and 2, so the third entry is 2.
    EXPECT_EQ(numbers[2], 2u);
    EXPECT_EQ(TOKA_get_valid_instances(tag("Box0/Name"), "Item", numbers, &count), 1u);
    EXPECT_EQ(TOKA_get_valid_instances(9999, "Item", numbers, &count), 1u);
    EXPECT_EQ(TOKA_get_valid_instances(0, nullptr, numbers, &count), 1u);
    EXPECT_EQ(TOKA_get_valid_instances(0, "Box", nullptr, &count), 1u);
}

// ---- persistence --------------------------------------------------------------------------------

TEST_F(Lookup, PersistentNodesComeInCreationOrderAndStayWithinTheCapacity) {
    // The count works both ways: the caller passes the capacity in and gets the number of nodes
    // back.
    int32_t count = 5;
    uint32_t tags[8] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
    ASSERT_EQ(TOKA_get_persistent_nodes(tags, &count), 0u);
    EXPECT_EQ(count, 0) << "nothing was made by an action yet";
    count = -1;
    // A negative capacity gives code 11, the same as an array that is too small.
    EXPECT_EQ(TOKA_get_persistent_nodes(tags, &count), 11u);

    recorder.spawn_count = 3;
    char block[6][256];
    clear_block(block);
    uint32_t made[TOKA_NEW_TAGS_CAPACITY] = {};
    ASSERT_EQ(TOKA_do_action(static_cast<uint32_t>(tag("Box1")), tag("Box1/Spawn"), block, made), 0u);

    // Three nodes exist but there is room for two. The call fails with 11 after filling both
    // places, so a caller has to go by the result code: the unchanged count of 2 looks like a
    // complete answer.
    count = 2;
    EXPECT_EQ(TOKA_get_persistent_nodes(tags, &count), 11u);
    EXPECT_EQ(count, 2) << "the count is left unchanged";
    EXPECT_EQ(tags[0], made[0]);
    EXPECT_EQ(tags[1], made[1]);
    EXPECT_EQ(tags[2], kUnset) << "nothing beyond the capacity";

    count = 3;
    ASSERT_EQ(TOKA_get_persistent_nodes(tags, &count), 0u);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::vector<uint32_t>(tags, tags + 3), std::vector<uint32_t>(made, made + 3));

    // Removing the middle node closes the gap: the next call returns the first and third tags side
    // by side.
    ASSERT_EQ(delete_node(get_node(static_cast<int32_t>(made[1]))), 0u);
    count = 8;
    ASSERT_EQ(TOKA_get_persistent_nodes(tags, &count), 0u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(tags[0], made[0]);
    EXPECT_EQ(tags[1], made[2]);

    EXPECT_EQ(TOKA_get_persistent_nodes(nullptr, &count), 1u);
    EXPECT_EQ(TOKA_get_persistent_nodes(tags, nullptr), 1u);
}

TEST_F(Lookup, PersistenceInfoTellsHowAGroupOrLinkWasMade) {
    persistence_info info;
    // Persistence information exists only for nodes made by an action, so groups and links from
    // start-up are refused, and so is a property.
    EXPECT_EQ(TOKA_get_persistence_info(tag("Box0"), &info), 1u) << "made at start-up";
    EXPECT_EQ(TOKA_get_persistence_info(tag("Box0/Name"), &info), 1u);
    EXPECT_EQ(TOKA_get_persistence_info(tag("Box0/AliasName"), &info), 1u) << "a link made without action";
    EXPECT_EQ(TOKA_get_persistence_info(tag("Box0"), nullptr), 1u);
    EXPECT_EQ(TOKA_get_persistence_info(9999, &info), 1u);

    char block[6][256] = {};
    // One parameter is set and the rest stay empty, so the record must return both the text and
    // the empty entries as they were given.
    std::snprintf(block[0], sizeof block[0], "1");
    uint32_t made[TOKA_NEW_TAGS_CAPACITY] = {};
    ASSERT_EQ(TOKA_do_action(static_cast<uint32_t>(tag("Box0")), tag("Box0/Spawn"), block, made), 0u);
    ASSERT_EQ(TOKA_get_persistence_info(static_cast<int32_t>(made[0]), &info), 0u);
    EXPECT_EQ(static_cast<int32_t>(info.action_tag), tag("Box0/Spawn"));
    EXPECT_EQ(static_cast<int32_t>(info.creator_tag), tag("Box0"));
    EXPECT_STREQ(info.params[0], "1");
    EXPECT_STREQ(info.params[1], "");

    // A link made by an action is persistent as well.
    toka_node *link =
        create_link(node("Box1"), "Made", node("Box0/Name"), node("Box1"), node("Box1/Reset"), block);
    ASSERT_NE(link, nullptr);
    // The link was created directly, without running Reset. What counts is the creator, action and
    // parameters handed over at creation.
    ASSERT_EQ(TOKA_get_persistence_info(link->tag, &info), 0u);
    EXPECT_EQ(static_cast<int32_t>(info.action_tag), tag("Box1/Reset"));
    EXPECT_EQ(static_cast<int32_t>(info.creator_tag), tag("Box1"));
}

TEST_F(Lookup, PersistenceInfoRefusesAGroupWhoseCreatorIsGone) {
    // An item of Box1 made by Box0's action: Box0 can be deleted while the item stays.
    char block[6][256] = {};
    toka_node *item = make_item(node("Box1"), node("Box0"), node("Box0/Reset"), block);
    ASSERT_NE(item, nullptr);
    persistence_info info;
    ASSERT_EQ(TOKA_get_persistence_info(item->tag, &info), 0u);
    // Being recorded as a creator does not protect a group from deletion, unlike being the target
    // of a link.
    ASSERT_EQ(delete_node(node("Box0")), 0u);
    // The stored creator no longer exists, so the call fails as a whole and does not return a
    // record with a dead tag. TOKA_get_persistent_nodes still lists the item, so clients must
    // expect this refusal for a tag from that list.
    EXPECT_EQ(TOKA_get_persistence_info(item->tag, &info), 1u);
    int32_t count = 4;
    uint32_t tags[4];
    ASSERT_EQ(TOKA_get_persistent_nodes(tags, &count), 0u);
    EXPECT_EQ(count, 1) << "the item itself is still persistent";
}

// ---- TOKA_refresh_group -------------------------------------------------------------------------

TEST_F(Lookup, RefreshRunsAGroupsCallbackOnlyAndAlwaysSucceeds) {
    EXPECT_EQ(TOKA_refresh_group(tag("Box0/Settings")), 0u) << "the callback's own result is not returned";
    EXPECT_EQ(recorder.refreshes, 1);
    // AliasSettings matters most here: Settings has a callback, so following the link would raise
    // the counter to 2.
    for (const char *path : {"Box0/AliasSettings", "Box0/Name", "Box0", "Box0/Reset"}) {
        EXPECT_EQ(TOKA_refresh_group(tag(path)), 0u) << path;
    }
    EXPECT_EQ(TOKA_refresh_group(9999), 0u);
    EXPECT_EQ(recorder.refreshes, 1) << "links are not followed and other nodes have no callback";
}

}  // namespace

// Running actions: parameter checks, which actions run on which group, handlers' results, the
// parameter query and the new-tag list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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

// Put into the tag array before a call so that positions the library did not write can be told
// from those it did.
constexpr uint32_t kSentinel = 0xA5A5A5A5u;

class Actions : public TagApiTest {
  protected:
    void SetUp() override {
        TagApiTest::SetUp();
        // Marks every slot as not given, with 0xFF at its start. That differs from an empty
        // string, which counts as a value and is checked.
        clear_block(block_);
    }

    // Replaces the whole slot, so nothing of an earlier, longer value stays behind. The value must
    // be at most 255 characters, or the slot has no NUL and the copy may run over its end.
    void give(int slot, const std::string &value) {
        std::memset(block_[slot], 0, sizeof block_[slot]);
        std::memcpy(block_[slot], value.data(), value.size());
    }

    // Goes through the library's call, so the checks apply. An empty group path means ROOT, and
    // without new_tags no list is asked for.
    uint32_t run(const std::string &group, const std::string &action, uint32_t *new_tags = nullptr) {
        return TOKA_do_action(static_cast<uint32_t>(tag(group)), tag(action), block_, new_tags);
    }

    static std::vector<uint32_t> items_of(const std::string &box) {
        // The call is not told how much room there is, so the array must hold the largest number
        // of Items a test makes, which is 4097.
        std::vector<uint32_t> numbers(8192);
        uint32_t count = 0;
        EXPECT_EQ(TOKA_get_valid_instances(tag(box), "Item", numbers.data(), &count), 0u);
        numbers.resize(count);
        return numbers;
    }

    char block_[6][256];
};

// ---- parameters ---------------------------------------------------------------------------------

struct ParamCase {
    const char *host;   // nullptr: not given
    const char *port;   // nullptr: not given
    const char *label;  // nullptr: not given
    uint32_t result;
    uint32_t code;
    const char *message;
};

// Host is required; Port and Label are optional but checked when given. The third case has a bad
// Port and a bad Label and reports only Port. An empty Host is an invalid value (6), not a missing
// one (9). An empty Label fails on its length of 0, while a Label not given passes. 0x10000 is
// 65536, one above the range.
TEST_F(Actions, ParametersAreCheckedInOrderAndTheFirstFailureStops) {
    const ParamCase cases[] = {
        {"10.0.0.1", "3260", "disk", 0, 0, ""},
        {nullptr, "3260", "disk", 1, 9, "Host: Parameter missing."},
        {"10.0.0.1", "65536", "far too long a label", 1, 7,
         "Port: Value out of range. Valid range is from 1 to 65535."},
        {"10.0.0.1", "0x10000", nullptr, 1, 7, "Port: Value out of range. Valid range is from 1 to 65535."},
        {"10.0.0.1", "80x", nullptr, 1, 6, "Port: Invalid value."},
        {"10.0.0.1", nullptr, "far too long", 1, 8, "Label: Number of characters should be from 1 to 8."},
        {"10.0.0.1", nullptr, "", 1, 8, "Label: Number of characters should be from 1 to 8."},
        {"127.0.0.1", "1", "x", 1, 6, "Host: Invalid value."},
        {"", nullptr, nullptr, 1, 6, "Host: Invalid value."},
        {"10.0.0.1", nullptr, nullptr, 0, 0, ""},
    };
    for (const ParamCase &c : cases) {
        // Needed for each case, because a call may rewrite the block it is given.
        clear_block(block_);
        if (c.host) give(0, c.host);
        if (c.port) give(1, c.port);
        if (c.label) give(2, c.label);
        recorder.action_calls.clear();
        EXPECT_EQ(run("Box0", "Box0/Configure"), c.result) << c.message;
        EXPECT_EQ(last_status().code, c.code) << c.message;
        EXPECT_EQ(last_status().text, c.message);
        EXPECT_EQ(recorder.action_calls.size(), c.result == 0 ? 1u : 0u) << c.message;
    }
}

TEST_F(Actions, OptionalParametersNotGivenArriveCleared) {
    give(0, "10.0.0.1");
    // Slot 1 is optional and not given; slots beyond the count are not looked at.
    std::memset(block_[4], 'u', sizeof block_[4]);
    // Slot 4 now has no NUL, which would get a declared parameter refused. Configure declares
    // three, so slots 3 to 5 do not matter.
    ASSERT_EQ(run("Box0", "Box0/Configure"), 0u);
    ASSERT_EQ(recorder.action_calls.size(), 1u);
    const tagapi::ActionCall &call = recorder.action_calls[0];
    EXPECT_EQ(call.group, node("Box0"));
    EXPECT_EQ(call.action, node("Box0/Configure"));
    EXPECT_EQ(call.params[0], "10.0.0.1");
    // The whole slot is zeroed, not just its first byte, so a handler can read an optional
    // parameter as a string without asking whether it was given.
    EXPECT_TRUE(call.slot1_all_zero);
    EXPECT_EQ(call.params[2], "");
    EXPECT_EQ(static_cast<uint8_t>(block_[3][0]), 0xFF) << "slots beyond the count stay as given";
    EXPECT_EQ(block_[1][0], '\0') << "the client's block is cleared too";
}

TEST_F(Actions, AnIPv6ParameterIsGivenInFullFormOnlyWhenValid) {
    give(0, "fe80::1");
    ASSERT_EQ(run("Box0", "Box0/Configure"), 0u);
    // The full form is written into the client's own block, and the handler gets the same text. A
    // refused value is left as typed.
    EXPECT_STREQ(block_[0], "FE80:0000:0000:0000:0000:0000:0000:0001");
    EXPECT_EQ(recorder.action_calls.at(0).params[0], "FE80:0000:0000:0000:0000:0000:0000:0001");

    give(0, "fe80:::1");
    EXPECT_EQ(run("Box0", "Box0/Configure"), 1u);
    EXPECT_EQ(last_status().text, "Host: Invalid value.");
    EXPECT_STREQ(block_[0], "fe80:::1");
}

TEST_F(Actions, ANumberParameterIsGivenInPlainDecimalOnlyWhenValid) {
    // All of these are 3260: blanks and a plus sign are accepted, 0xCBC is 12 * 256 + 11 * 16 +
    // 12, and the leading zero makes 06274 octal, 6 * 512 + 2 * 64 + 7 * 8 + 4. Handlers therefore
    // never need to parse the other spellings.
    for (const char *port : {" 3260", "+3260", "0xCBC", "06274", "3260"}) {
        clear_block(block_);
        give(0, "10.0.0.1");
        give(1, port);
        recorder.action_calls.clear();
        ASSERT_EQ(run("Box0", "Box0/Configure"), 0u) << port;
        EXPECT_STREQ(block_[1], "3260") << port;
        EXPECT_EQ(recorder.action_calls.at(0).params[1], "3260") << port;
    }
    clear_block(block_);
    give(0, "10.0.0.1");
    give(1, "0x10000");
    EXPECT_EQ(run("Box0", "Box0/Configure"), 1u);
    EXPECT_STREQ(block_[1], "0x10000");
}

TEST_F(Actions, ASlotWithoutNulIsRefusedUnreadButOnlyForDeclaredParameters) {
    give(0, "10.0.0.1");
    std::memset(block_[1], '1', sizeof block_[1]);
    EXPECT_EQ(run("Box0", "Box0/Configure"), 1u);
    // A slot that is no string at all is refused without a status, unlike a readable but wrong
    // value, which has its own code and message.
    EXPECT_EQ(last_status().code, 0u);
    EXPECT_TRUE(recorder.action_calls.empty());

    // An action without parameters runs whatever the block holds.
    std::memset(block_, 'z', sizeof block_);
    EXPECT_EQ(run("Box0", "Box0/Reset"), 0u);
    EXPECT_EQ(recorder.action_calls.size(), 1u);
}

// ---- which action runs where --------------------------------------------------------------------

TEST_F(Actions, AnActionRunsOnItsOwnGroupThroughLinksOrAsAGlobalAction) {
    // The group's tag is resolved through links first: BoxLink becomes Box1, so Box1/Reset is its
    // own action. For ForeignReset it is the link that belongs to Box0, so the handler gets Box0
    // together with Box1's action node. Sweep stands under ROOT and runs on any of the groups
    // tried here; Local stands there too but runs on ROOT only. An action of the parent group does
    // not run on a group below it.
    struct Case {
        std::string group, action;
        uint32_t result;
        std::string ran_on;      // group the handler got
        std::string ran_action;  // action node the handler got
    } cases[] = {
        {"Box0", "Box0/Reset", 0, "Box0", "Box0/Reset"},
        {"Box0", "Box0/AliasReset", 0, "Box0", "Box0/Reset"},
        {"BoxLink", "Box1/Reset", 0, "Box1", "Box1/Reset"},
        // A link among the group's own children names one of its actions.
        {"Box0", "Box0/ForeignReset", 0, "Box0", "Box1/Reset"},
        {"Box0", "Sweep", 0, "Box0", "Sweep"},
        {"Box1/Settings", "Sweep", 0, "Box1/Settings", "Sweep"},
        {"", "Local", 0, "", "Local"},
        // Not the group's action: refused, the handler would address the wrong adapter.
        {"Box0", "Box1/Reset", 1, "", ""},
        {"Box0/Settings", "Box0/Reset", 1, "", ""},
        {"Box0", "Local", 1, "", ""},
        // Wrong kinds.
        {"Box0", "Box0/Name", 1, "", ""},
        {"Box0/Reset", "Box0/Reset", 1, "", ""},
        {"Box0", "Box0/AliasName", 1, "", ""},
        {"Box0/AliasName", "Box0/Reset", 1, "", ""},
    };
    for (const Case &c : cases) {
        recorder.action_calls.clear();
        clear_block(block_);
        EXPECT_EQ(run(c.group, c.action), c.result) << c.group << " " << c.action;
        // Holds for refused calls too: a wrong group or action gives result 1 and no status, so
        // clients cannot rely on the status alone.
        EXPECT_EQ(last_status().code, 0u);
        if (c.result == 0) {
            ASSERT_EQ(recorder.action_calls.size(), 1u) << c.group << " " << c.action;
            EXPECT_EQ(recorder.action_calls[0].group, node(c.ran_on)) << c.action;
            EXPECT_EQ(recorder.action_calls[0].action, node(c.ran_action)) << c.action;
        } else {
            EXPECT_TRUE(recorder.action_calls.empty()) << c.group << " " << c.action;
        }
    }
    EXPECT_EQ(TOKA_do_action(9999, tag("Box0/Reset"), block_, nullptr), 1u);
    EXPECT_EQ(TOKA_do_action(tag("Box0"), 9999, block_, nullptr), 1u);
    EXPECT_EQ(TOKA_do_action(tag("Box0"), tag("Box0/Reset"), nullptr, nullptr), 1u);
}

TEST_F(Actions, AnActionWithoutHandlerIsRefusedWithoutStatus) {
    EXPECT_EQ(run("Box0", "Box0/Stub"), 1u);
    EXPECT_EQ(last_status().code, 0u);
    EXPECT_EQ(last_status().text, "");
}

TEST_F(Actions, TheHandlersResultAndMessagePassThrough) {
    // Differs from the library's own codes seen above, so it can only have come from the handler.
    recorder.action_result = 123;
    EXPECT_EQ(run("Box0", "Box0/Reset"), 123u);
    EXPECT_EQ(last_status().code, 123u);
    EXPECT_EQ(last_status().text, "handler said no");
}

// ---- the parameter query ------------------------------------------------------------------------

TEST_F(Actions, ParamInfoCopiesTheActionsRecordsThroughLinks) {
    param_info info;
    // Filled with a nonzero pattern so that the check for zero below notices any record the call
    // did not write.
    std::memset(&info, 0x11, sizeof info);
    ASSERT_EQ(TOKA_get_param_info(tag("Box0/Configure"), &info), 0u);
    EXPECT_EQ(info.count, 3);
    const auto *object = action_of(node("Box0/Configure"));
    // Compares all six records, including the three Configure does not use, which must be zero.
    EXPECT_EQ(std::memcmp(info.params, object->params, sizeof info.params), 0);
    EXPECT_STREQ(info.params[1].name, "Port");
    EXPECT_EQ(info.params[1].max, 65535);
    action_param zero{};
    for (int i = 3; i < 6; ++i) EXPECT_EQ(std::memcmp(&info.params[i], &zero, sizeof zero), 0) << i;

    ASSERT_EQ(TOKA_get_param_info(tag("Box0/AliasReset"), &info), 0u);
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(TOKA_get_param_info(tag("Box0/AliasName"), &info), 1u);
    EXPECT_EQ(TOKA_get_param_info(tag("Box0/Name"), &info), 1u);
    EXPECT_EQ(TOKA_get_param_info(tag("Box0"), &info), 1u);
    EXPECT_EQ(TOKA_get_param_info(9999, &info), 1u);
    EXPECT_EQ(TOKA_get_param_info(tag("Box0/Reset"), nullptr), 1u);
}

TEST_F(Actions, InternalGetParamFindsARecordByNameWithoutRegardToCase) {
    // An unknown name, a node that is not an action and a null argument all give nullptr, so
    // callers have to test the result before using it.
    const action_param *port = toka_internal_get_param(node("Box0/Configure"), "PORT");
    ASSERT_NE(port, nullptr);
    EXPECT_STREQ(port->name, "Port");
    EXPECT_EQ(toka_internal_get_param(node("Box0/Configure"), "Nope"), nullptr);
    EXPECT_EQ(toka_internal_get_param(node("Box0/AliasReset"), "Port"), nullptr);
    EXPECT_EQ(toka_internal_get_param(node("Box0/Reset"), ""), nullptr);
    EXPECT_EQ(toka_internal_get_param(node("Box0/Name"), "Port"), nullptr);
    EXPECT_EQ(toka_internal_get_param(nullptr, "Port"), nullptr);
    EXPECT_EQ(toka_internal_get_param(node("Box0/Configure"), nullptr), nullptr);
}

// ---- the new-tag list ---------------------------------------------------------------------------

TEST_F(Actions, NewTagsListTheGroupsAnActionMadeFromPositionZero) {
    std::vector<uint32_t> tags(TOKA_NEW_TAGS_CAPACITY, 0);
    ASSERT_EQ(run("Box0", "Box0/Spawn", tags.data()), 0u);
    const std::vector<uint32_t> items = items_of("Box0");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(static_cast<int32_t>(tags[0]), tag("Box0/Item0"));
    EXPECT_EQ(static_cast<int32_t>(tags[1]), tag("Box0/Item1"));
    EXPECT_EQ(tags[2], 0u);

    // Position 0 is zeroed, positions after the last new tag keep what the client put there.
    std::fill(tags.begin(), tags.end(), kSentinel);
    recorder.spawn_count = 1;
    clear_block(block_);
    ASSERT_EQ(run("Box0", "Box0/Spawn", tags.data()), 0u);
    EXPECT_EQ(static_cast<int32_t>(tags[0]), tag("Box0/Item2"));
    EXPECT_EQ(tags[1], kSentinel);

    recorder.spawn_count = 0;
    clear_block(block_);
    ASSERT_EQ(run("Box0", "Box0/Spawn", tags.data()), 0u);
    EXPECT_EQ(tags[0], 0u);
    EXPECT_EQ(tags[1], kSentinel);

    recorder.spawn_count = 2;
    clear_block(block_);
    ASSERT_EQ(run("Box0", "Box0/Spawn", nullptr), 0u);
    // The calls made 2, 1, 0 and 2 Items. The last had no list to write to and made its groups all
    // the same.
    EXPECT_EQ(items_of("Box0").size(), 5u);
}

TEST_F(Actions, ARefusedCallLeavesOnlyPositionZeroZeroed) {
    std::vector<uint32_t> tags(TOKA_NEW_TAGS_CAPACITY, kSentinel);
    // Out of range for Spawn's first parameter. The list is already in place when parameters are
    // checked, so position 0 has been zeroed; a wrong kind of node, tried below, is refused before
    // that and leaves the array untouched.
    give(0, "99999");
    EXPECT_EQ(run("Box0", "Box0/Spawn", tags.data()), 1u);
    EXPECT_EQ(last_status().code, 7u);
    EXPECT_EQ(tags[0], 0u);
    EXPECT_EQ(tags[1], kSentinel);

    std::fill(tags.begin(), tags.end(), kSentinel);
    EXPECT_EQ(TOKA_do_action(static_cast<uint32_t>(tag("Box0")), tag("Box0/Name"), block_, tags.data()), 1u);
    EXPECT_EQ(tags[0], kSentinel) << "refused before the list is published";
}

TEST_F(Actions, AFailingHandlersGroupsStayAndAreReported) {
    std::vector<uint32_t> tags(TOKA_NEW_TAGS_CAPACITY, 0);
    recorder.action_result = 55;
    // A nonzero result undoes nothing. The client has to read the list after a failure too, to
    // learn which groups now exist.
    ASSERT_EQ(run("Box1", "Box1/Spawn", tags.data()), 55u);
    EXPECT_EQ(items_of("Box1").size(), 2u);
    EXPECT_EQ(static_cast<int32_t>(tags[1]), tag("Box1/Item1"));
}

TEST_F(Actions, TheListHolds4097TagsAndThe4098thGroupIsRefused) {
    // The eight entries past the capacity are there to show a write beyond the end.
    std::vector<uint32_t> tags(TOKA_NEW_TAGS_CAPACITY + 8, kSentinel);
    give(0, "4098");
    testing::internal::CaptureStdout();
    EXPECT_EQ(run("Box0", "Box0/Spawn", tags.data()), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Too many groups added in this action\n");
    EXPECT_EQ(items_of("Box0").size(), 4097u) << "the refused group left nothing behind";
    // Positions count from 0, so 4097 tags fill 0 to 4096, and the last one is that of Item4096.
    EXPECT_EQ(static_cast<int32_t>(tags[4096]), tag("Box0/Item4096"));
    EXPECT_EQ(tags[4097], kSentinel);
}

TEST_F(Actions, NothingWritesIntoTheClientsArrayAfterTheCallReturned) {
    std::vector<uint32_t> tags(TOKA_NEW_TAGS_CAPACITY, kSentinel);
    recorder.spawn_count = 1;
    ASSERT_EQ(run("Box0", "Box0/Spawn", tags.data()), 0u);
    // The pointer to the client's array must be dropped on return. Otherwise groups made later, as
    // by the refresh below, would be written into memory the client may have freed.
    EXPECT_EQ(toka_internal_new_tags, nullptr);
    const std::vector<uint32_t> before = tags;
    recorder.refresh_items = 3;
    ASSERT_EQ(TOKA_refresh_group(tag("Box0/Settings")), 0u);
    // One Item from the action and three from the refresh. The three were really made, so the
    // unchanged array means something.
    EXPECT_EQ(items_of("Box0").size(), 4u);
    EXPECT_EQ(tags, before);
}

TEST_F(Actions, ATreeRebuiltDuringTheActionReportsNoTags) {
    std::vector<uint32_t> tags(TOKA_NEW_TAGS_CAPACITY, kSentinel);
    // The handler makes its items, then the whole tree goes and is built again, as the back end does
    // when it finds the NIC functions changed.
    recorder.after_spawn = [](toka_node *) {
        // Comes before the tree goes, since the tags gathered so far name nodes that are about to
        // vanish, and in the new tree the same numbers may belong to others.
        toka_discard_new_tags();
        exit_hm();
        ASSERT_EQ(init_hm(), 0u);
        ASSERT_NE(TagApiTest::make_box(), nullptr);
    };
    ASSERT_EQ(run("Box0", "Box0/Spawn", tags.data()), 0u);
    // Zero although the handler made groups: position 0 tells the client that there is nothing to
    // look up.
    EXPECT_EQ(tags[0], 0u);
    EXPECT_EQ(tags[1], kSentinel);
    EXPECT_NE(node("Box0"), nullptr);
    // The rebuild made one box only, so a Box1 here would mean the old tree was still in use.
    EXPECT_EQ(node("Box1"), nullptr);
}

}  // namespace

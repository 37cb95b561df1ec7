// The generic instance builder, driven with small templates of its own through the tag API: the shape
// of an instance, numbering per parent combination, the parent check, persistence, the new-tag list and
// complete rollback when any allocation of a construction fails.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "schema/template.h"
#include "support/fixture.h"
#include "support/tree_helpers.h"
#include "toka/toka.h"

namespace {

using toka::schema::action;
using toka::schema::action_object_of;
using toka::schema::Child;
using toka::schema::group;
using toka::schema::InstanceTemplate;
using toka::schema::parameter;
using toka::schema::prop;
using namespace toka::test;

// ---- test templates ---------------------------------------------------------------------------------
//   Widget (ROOT, 4)  - Colour, Settings{Size, Poke}, Secret, MakeChips, then Chip instances
//   Bolt   (Widget/Settings, 2)
//   Nut    (Widget/Settings/Bolt, 4)
//   Chip   (Widget, 5000): made by MakeChips, enough to overflow one action's new-tag list

int widget_refreshes = 0;
// Counted apart from widget_refreshes so that a test can tell which callback ran. The fixture
// resets neither counter, so a test that reads them sets both to zero first.
int settings_refreshes = 0;
// The comma expression adds one to the counter and then returns 0, the result the tests expect
// back from TOKA_refresh_group.
uint32_t refresh_widget(toka_node *) {
    return ++widget_refreshes, 0;
}
uint32_t refresh_settings(toka_node *) {
    return ++settings_refreshes, 0;
}

// Declared ahead of its body because kMakeChips takes its address, while the body needs
// kChipTemplate, which is defined further down.
uint32_t do_MakeChips(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_Poke(toka_node *, toka_node *, char[6][256]) {
    return 0;
}

// Count is optional, so the handler has to cope with an empty slot. Its upper limit of 5000 lies
// above the 4097 groups one action can report, which lets the overflow test ask for 4098.
constexpr action_object kMakeChips = action_object_of(
    do_MakeChips, {parameter("Count", false, VT_INTEGER, "", 0, 5000, "How many chips; 2 without a value.")});

constexpr action_object kPoke =
    action_object_of(do_Poke, {parameter("Force", true, VT_INTEGER, "", 1, 10, "How hard, 1 to 10.")});

// Size is read-only with the default "7". No test stores a value in it, so reading "7" back shows
// that construction applied the default.
constexpr Child kSettings[] = {
    prop("Size", ACCESS_RO, VT_INTEGER, "7", "", 0, 9, handle_internal_property, "Size of the widget."),
    action("Poke", kPoke, "Pokes the widget."),
};

// The order of these entries is tested: the subgroup stands between two properties on purpose, so
// a builder that added children kind by kind would give a different list. The bounds 3 and 4 of
// Colour match the lengths of "Red" and "Blue" and are expected back in the node description.
constexpr Child kWidget[] = {
    prop("Colour", ACCESS_RW, VT_LIST, "Red", "Red,Blue", 3, 4, handle_internal_property,
         "Colour of the widget."),
    group("Settings", "Settings of the widget.", kSettings, refresh_settings),
    prop("Secret", ACCESS_RW, VT_STRING, "", "", 0, 16, handle_internal_property, "A secret.", PROP_SECRET),
    action("MakeChips", kMakeChips, "Makes chips under the widget."),
};
// The 4 is the limit per parent: ROOT takes Widget0 to Widget3 and a fifth build returns null.
constexpr InstanceTemplate kWidgetTemplate{"Widget", "A widget.", refresh_widget, 4, "", kWidget};

constexpr Child kBolt[] = {
    prop("Length", ACCESS_RO, VT_INTEGER, "1", "", 1, 9, handle_internal_property, "Length of the bolt."),
};
// The path is written with plain names, without instance numbers, so it fits the Settings group of
// whichever widget is passed as parent. Two bolts fit under each.
constexpr InstanceTemplate kBoltTemplate{"Bolt", "A bolt.", nullptr, 2, "Widget/Settings", kBolt};

constexpr Child kNut[] = {
    prop("Thread", ACCESS_RO, VT_STRING, "M4", "", 0, 8, handle_internal_property, "Thread of the nut."),
};
// Two numbered levels lie above a nut, the widget and the bolt, so this template shows whether
// numbering takes both into account.
constexpr InstanceTemplate kNutTemplate{"Nut", "A nut.", nullptr, 4, "Widget/Settings/Bolt", kNut};

constexpr Child kChip[] = {
    prop("Weight", ACCESS_RO, VT_INTEGER, "0", "", 0, 9, handle_internal_property, "Weight of the chip."),
};
// The limit of 5000 is kept above 4097 so that the new-tag list, and not the chip numbering, is
// what stops a large MakeChips run.
constexpr InstanceTemplate kChipTemplate{"Chip", "A chip.", nullptr, 5000, "Widget", kChip};

// Passes its group on as both parent and creator, together with the action and the parameters.
// That is what makes the chips persistent and lets TOKA_get_persistence_info report where they
// came from.
uint32_t do_MakeChips(toka_node *group, toka_node *action, char params[6][256]) {
    // An empty first slot means the optional count was left out and gives 2 chips. "0" makes none
    // and still succeeds.
    const int count = params[0][0] ? std::atoi(params[0]) : 2;
    for (int i = 0; i < count; ++i) {
        // The first chip that can't be built ends the action with 1. Chips made before it stay:
        // with a count of 4098 the last build fails and 4097 remain.
        if (!build(kChipTemplate, group, group, action, params)) return 1;
    }
    return 0;
}

// ---- fixture ----------------------------------------------------------------------------------------

class BuilderTest : public toka::test::LibraryTest {
  protected:
    // The root can be fetched only after the base class has set the library up. A failed assertion
    // here keeps gtest from running the test body, so the tests use root_ without checking it.
    void SetUp() override {
        LibraryTest::SetUp();
        root_ = get_node(0);
        ASSERT_NE(root_, nullptr);
    }

    // The injected allocation failure is switched off before the base class tears down, in case a
    // test ended while one was still armed.
    void TearDown() override {
        toka_fail_allocation(0);
        LibraryTest::TearDown();
    }

    // Points into the current tree, so it has to be fetched again after TOKA_exit and TOKA_init.
    toka_node *root_ = nullptr;
};

// In the child_names calls the second argument picks the kind of child: 1 for groups, 2 for
// properties and 3 for actions.
TEST_F(BuilderTest, InstanceCarriesTheWholeTemplateInOrder) {
    toka_node *w = build(kWidgetTemplate, root_);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(node_at("Widget0"), w);
    EXPECT_EQ(node_at("widget0"), w) << "display names are found without regard to case";
    EXPECT_EQ(node_at("Widget"), nullptr) << "the plain name never finds an instance";
    // The node keeps the plain template name. The number is held in the instance data and appears
    // only in the display name, "Widget0".
    EXPECT_STREQ(w->name, "Widget");
    EXPECT_EQ(w->parent, root_);

    EXPECT_EQ(child_names(w->tag, 2), (Names{"Colour", "Secret"}));
    EXPECT_EQ(child_names(w->tag, 1), (Names{"Settings"}));
    toka_node *settings = node_at("Widget0/Settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(child_names(settings->tag, 2), (Names{"Size"}));
    EXPECT_EQ(child_names(settings->tag, 3), (Names{"Poke"}));
    EXPECT_EQ(child_names(w->tag, 3), (Names{"MakeChips"}));

    // Interleaved order of one child list: property, static subgroup, property.
    std::vector<std::string> order;
    // The last child's next pointer leads back to the parent node, so the walk ends on reaching w
    // and not on null.
    for (toka_node *c = group_of(w)->first_child; c != w; c = c->next) order.emplace_back(c->name);
    EXPECT_EQ(order, (Names{"Colour", "Settings", "Secret", "MakeChips"}));

    char value[256] = {};
    ASSERT_EQ(TOKA_get_property_val(settings->tag, static_cast<int32_t>(tag_at("Widget0/Settings/Size")),
                                    value, 256),
              0u);
    EXPECT_STREQ(value, "7");
    node_desc_info desc = {};
    ASSERT_EQ(TOKA_get_node_description(static_cast<int32_t>(tag_at("Widget0/Colour")), &desc), 0u);
    EXPECT_STREQ(desc.description, "Colour of the widget.");
    EXPECT_EQ(desc.kind, NODE_PROPERTY);
    EXPECT_EQ(desc.value_type, VT_LIST);
    EXPECT_EQ(desc.min, 3);
    EXPECT_EQ(desc.max, 4);
    const prop_payload *colour = prop_of(node_at("Widget0/Colour"));
    EXPECT_STREQ(colour->valid_values, "Red,Blue");
    EXPECT_EQ(colour->access, ACCESS_RW);
    // Masked with PROP_SECRET so that other flags on the property would not disturb the
    // comparison.
    EXPECT_EQ(prop_of(node_at("Widget0/Secret"))->flags & PROP_SECRET, PROP_SECRET);

    // The action node points at the one static object; the parameter query copies it out.
    toka_node *make_chips = node_at("Widget0/MakeChips");
    ASSERT_NE(make_chips, nullptr);
    EXPECT_EQ(action_of(make_chips), &kMakeChips);
    param_info info = {};
    ASSERT_EQ(TOKA_get_param_info(make_chips->tag, &info), 0u);
    EXPECT_EQ(info.count, 1);
    EXPECT_STREQ(info.params[0].name, "Count");
    EXPECT_EQ(info.params[0].mandatory, 0);
    EXPECT_EQ(info.params[0].max, 5000);

    // Refresh callbacks come from the template, for the instance and for its static subgroup.
    widget_refreshes = settings_refreshes = 0;
    EXPECT_EQ(TOKA_refresh_group(w->tag), 0u);
    EXPECT_EQ(TOKA_refresh_group(settings->tag), 0u);
    EXPECT_EQ(widget_refreshes, 1);
    EXPECT_EQ(settings_refreshes, 1);
}

// Four widgets fill the row. Along the way one from the middle is deleted, to show that the gap is
// filled before a higher number is given out.
TEST_F(BuilderTest, NumbersAreLowestFreeFirstAndAFullRowRefusesQuietly) {
    toka_node *w0 = build(kWidgetTemplate, root_);
    toka_node *w1 = build(kWidgetTemplate, root_);
    toka_node *w2 = build(kWidgetTemplate, root_);
    ASSERT_TRUE(w0 && w1 && w2);
    EXPECT_EQ(instances(root_->tag, "Widget"), (std::vector<uint32_t>{0, 1, 2}));
    // Frees number 1 between two used ones. If the next widget took the number after the highest,
    // the list would be 0, 2, 3 and not 0, 1, 2.
    ASSERT_EQ(delete_node(w1), 0u);
    ASSERT_NE(build(kWidgetTemplate, root_), nullptr);
    EXPECT_EQ(instances(root_->tag, "Widget"), (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_NE(build(kWidgetTemplate, root_), nullptr);
    EXPECT_EQ(instances(root_->tag, "Widget"), (std::vector<uint32_t>{0, 1, 2, 3}));

    // The counter shows blocks that were allocated and not freed, even when no node in the tree
    // points at them.
    const int32_t before = toka_counter;
    const auto children = child_tags(root_->tag, 1);
    // A recognisable status is planted first. Without it, an untouched status could not be told
    // from one that the refusal had set or cleared.
    toka_set_last_status(42, "left by the caller");
    testing::internal::CaptureStdout();
    EXPECT_EQ(build(kWidgetTemplate, root_), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    uint32_t code = 0;
    char text[600] = {};
    toka_get_last_status(&code, text);
    EXPECT_EQ(code, 42u) << "a refusal sets no status";
    EXPECT_EQ(toka_counter, before);
    EXPECT_EQ(child_tags(root_->tag, 1), children);
}

TEST_F(BuilderTest, EachParentCombinationNumbersOnItsOwn) {
    toka_node *w0 = build(kWidgetTemplate, root_);
    toka_node *w1 = build(kWidgetTemplate, root_);
    ASSERT_TRUE(w0 && w1);
    toka_node *s0 = node_at("Widget0/Settings");
    toka_node *s1 = node_at("Widget1/Settings");
    ASSERT_NE(build(kBoltTemplate, s0), nullptr);
    ASSERT_NE(build(kBoltTemplate, s0), nullptr);
    // Widget0 has reached its limit of 2 here while Widget1 has no bolt yet, so the next build
    // under s1 shows that the limit is not shared.
    EXPECT_EQ(build(kBoltTemplate, s0), nullptr) << "two bolts per widget";
    ASSERT_NE(build(kBoltTemplate, s1), nullptr);
    EXPECT_EQ(instances(s0->tag, "Bolt"), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(instances(s1->tag, "Bolt"), (std::vector<uint32_t>{0}));

    // Nuts of bolt 1 of widget 0 and of bolt 0 of widget 1 must not share a row: the static Settings
    // level counts for nothing, the bolt is the low digit and the widget the high one.
    toka_node *b01 = node_at("Widget0/Settings/Bolt1");
    // Read as digits with two bolts per widget, Bolt1 of Widget0 gives 0 * 2 + 1 = 1 and Bolt0 of
    // Widget1 gives 1 * 2 + 0 = 2. Swapping or dropping a level could make them meet.
    toka_node *b10 = node_at("Widget1/Settings/Bolt0");
    ASSERT_TRUE(b01 && b10);
    // This row is filled to its limit of 4 first. If b10 shared it, the build under b10 would be
    // refused and not start at 0.
    for (int i = 0; i < 4; ++i) ASSERT_NE(build(kNutTemplate, b01), nullptr);
    EXPECT_EQ(build(kNutTemplate, b01), nullptr);
    ASSERT_NE(build(kNutTemplate, b10), nullptr);
    EXPECT_EQ(instances(b10->tag, "Nut"), (std::vector<uint32_t>{0}));
    EXPECT_EQ(instances(b01->tag, "Nut"), (std::vector<uint32_t>{0, 1, 2, 3}));
    // The same widget with the other bolt: if the bolt's number were ignored, this build would
    // meet the full row of Bolt1.
    ASSERT_NE(build(kNutTemplate, node_at("Widget0/Settings/Bolt0")), nullptr);
    EXPECT_EQ(instances(node_at("Widget0/Settings/Bolt0")->tag, "Nut"), (std::vector<uint32_t>{0}));
}

TEST_F(BuilderTest, ParentOutsideTheTemplatePathIsRefused) {
    ASSERT_NE(build(kWidgetTemplate, root_), nullptr);
    ASSERT_NE(build(kBoltTemplate, node_at("Widget0/Settings")), nullptr);
    // Zeroed, so it has no name and no parent. The path check has to refuse it without relying on
    // a chain that leads up to ROOT.
    toka_node unlinked = {};
    struct Case {
        const InstanceTemplate &t;
        toka_node *parent;
        const char *why;
    } cases[] = {
        {kBoltTemplate, root_, "ROOT is not Widget/Settings"},
        {kBoltTemplate, node_at("Widget0"), "the instance instead of its subgroup"},
        {kBoltTemplate, node_at("Widget0/Colour"), "a property"},
        {kBoltTemplate, node_at("Widget0/MakeChips"), "an action"},
        {kNutTemplate, node_at("Widget0/Settings"), "one level short"},
        {kWidgetTemplate, node_at("Widget0/Settings"), "below its own path"},
        {kWidgetTemplate, nullptr, "no parent"},
        {kBoltTemplate, &unlinked, "a node in no tree"},
    };
    // An unchanged counter means that a refusal either allocates nothing or gives everything back.
    for (const Case &c : cases) {
        const int32_t before = toka_counter;
        EXPECT_EQ(build(c.t, c.parent), nullptr) << c.why;
        EXPECT_EQ(toka_counter, before) << c.why;
    }
    // After all the refusals the bolt made at the start is still the only one.
    EXPECT_EQ(instances(node_at("Widget0/Settings")->tag, "Bolt"), (std::vector<uint32_t>{0}));
}

TEST_F(BuilderTest, GroupMadeOutsideAnActionIsNotPersistent) {
    toka_node *w = build(kWidgetTemplate, root_);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(group_of(w)->persistency_priority, 0u);
    EXPECT_EQ(group_of(w)->creator, nullptr);
    EXPECT_EQ(group_of(w)->action, nullptr);
    persistence_info info = {};
    EXPECT_EQ(TOKA_get_persistence_info(w->tag, &info), 1u);
    uint32_t tags[4] = {};
    // Goes in as the room in tags and comes back as the number of persistent nodes found, so the 4
    // has to turn into 0.
    int32_t count = 4;
    ASSERT_EQ(TOKA_get_persistent_nodes(tags, &count), 0u);
    EXPECT_EQ(count, 0);
}

// Runs MakeChips through the public call, then looks at its effects from three sides: the new-tag
// list, the persistence record of a chip and the list of persistent nodes.
TEST_F(BuilderTest, GroupsMadeInsideAnActionArePersistentAndReported) {
    toka_node *w = build(kWidgetTemplate, root_);
    ASSERT_NE(w, nullptr);
    const uint32_t make_chips = tag_at("Widget0/MakeChips");
    char params[6][256] = {};
    std::strcpy(params[0], "2");
    // MakeChips declares one parameter, so slot 3 means nothing to it. Getting the text back shows
    // that undeclared slots are kept too.
    std::strcpy(params[3], "kept as given");
    // Sized to the full capacity because the call is given no length for this array.
    std::vector<uint32_t> new_tags(TOKA_NEW_TAGS_CAPACITY, 0);
    ASSERT_EQ(TOKA_do_action(w->tag, static_cast<int32_t>(make_chips), params, new_tags.data()), 0u);

    const uint32_t chip0 = tag_at("Widget0/Chip0");
    const uint32_t chip1 = tag_at("Widget0/Chip1");
    ASSERT_NE(chip0, kNoTag);
    ASSERT_NE(chip1, kNoTag);
    EXPECT_EQ(new_tags[0], chip0);
    EXPECT_EQ(new_tags[1], chip1);
    EXPECT_EQ(new_tags[2], 0u);

    persistence_info info = {};
    ASSERT_EQ(TOKA_get_persistence_info(static_cast<int32_t>(chip1), &info), 0u);
    EXPECT_EQ(info.action_tag, make_chips);
    EXPECT_EQ(info.creator_tag, static_cast<uint32_t>(w->tag));
    EXPECT_STREQ(info.params[0], "2");
    EXPECT_STREQ(info.params[3], "kept as given");
    const uint32_t p0 = group_of(get_node(static_cast<int32_t>(chip0)))->persistency_priority;
    const uint32_t p1 = group_of(get_node(static_cast<int32_t>(chip1)))->persistency_priority;
    // Priority 0 marks a group that isn't persistent, so the first persistent one has to start at
    // 1 or above. Later ones count upward in the order they are made.
    EXPECT_GE(p0, 1u);
    EXPECT_EQ(p1, p0 + 1);

    uint32_t tags[4] = {};
    int32_t count = 4;
    ASSERT_EQ(TOKA_get_persistent_nodes(tags, &count), 0u);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(tags[0], chip0);
    EXPECT_EQ(tags[1], chip1);
}

TEST_F(BuilderTest, TheGroupThatOverflowsTheNewTagListLeavesNothingBehind) {
    toka_node *w = build(kWidgetTemplate, root_);
    ASSERT_NE(w, nullptr);
    char params[6][256] = {};
    // One more than the list can take, so exactly the last chip fails.
    std::strcpy(params[0], "4098");
    // The spare zeroed slots keep a write past the list inside the test's own memory, where it can
    // be seen.
    std::vector<uint32_t> new_tags(TOKA_NEW_TAGS_CAPACITY + 8, 0);
    testing::internal::CaptureStdout();
    const uint32_t result =
        TOKA_do_action(w->tag, static_cast<int32_t>(tag_at("Widget0/MakeChips")), params, new_tags.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Too many groups added in this action\n");
    EXPECT_EQ(result, 1u);

    // 4097 groups fit (positions 0 to 4096); the 4098th is gone again, number, tag and all.
    const auto made = instances(w->tag, "Chip");
    ASSERT_EQ(made.size(), 4097u);
    EXPECT_EQ(made.back(), 4096u);
    EXPECT_EQ(tag_at("Widget0/Chip4097"), kNoTag);
    EXPECT_EQ(new_tags[4096], tag_at("Widget0/Chip4096"));
    EXPECT_EQ(new_tags[4097], 0u) << "nothing is written past the list";
    // The 1 is the static Settings group, which is a child group of the widget beside the chips.
    EXPECT_EQ(child_tags(w->tag, 1).size(), 1u + 4097u);

    // Outside an action nothing is recorded, so the same template builds on.
    ASSERT_NE(build(kChipTemplate, w), nullptr);
    // The failed chip gave its number back, so this build gets 4097 and not 4098.
    EXPECT_EQ(instances(w->tag, "Chip").back(), 4097u);
}

// Every allocation of a construction, in turn, fails once: each failure leaves the tree, the tags, the
// row and the allocation counter as they were, and the construction that finally succeeds takes the
// number a clean run would have.
void expect_rollback(const InstanceTemplate &t, toka_node *parent, const char *name,
                     const std::vector<uint32_t> &before_numbers, uint32_t expected_number) {
    // Recorded before the first attempt, as the state that each failed attempt has to restore.
    const std::vector<uint32_t> children = child_tags(parent->tag, 1);
    ASSERT_EQ(instances(parent->tag, name), before_numbers);
    // Repeats the build with a later allocation failing each time and runs the second function
    // after each failure, until a build succeeds. The result holds that last node and the number
    // of failures.
    const auto run = fail_each_allocation(
        [&] { return build(t, parent); },
        [&](int32_t n) {
            EXPECT_EQ(child_tags(parent->tag, 1), children) << "allocation " << n;
            EXPECT_EQ(instances(parent->tag, name), before_numbers) << "allocation " << n;
        },
        10000);
    ASSERT_NE(run.made, nullptr);
    // Guards against an empty pass: if no failure were injected, the checks above would not have
    // run.
    EXPECT_GT(run.failures, 3);
    EXPECT_EQ(group_of(run.made)->instance->number, static_cast<int32_t>(expected_number));
}

TEST_F(BuilderTest, AFailedAllocationAnywhereRollsTheConstructionBack) {
    // The first instance (its ring's anchor is made with it), a later one, and one nested two levels.
    expect_rollback(kWidgetTemplate, root_, "Widget", {}, 0);
    // Builds on the line before, which left Widget0 in place. This run leaves Widget1, which the
    // next lines use as a parent.
    expect_rollback(kWidgetTemplate, root_, "Widget", {0}, 1);
    ASSERT_NE(build(kBoltTemplate, node_at("Widget1/Settings")), nullptr);
    ASSERT_NE(build(kBoltTemplate, node_at("Widget1/Settings")), nullptr);
    toka_node *bolt = node_at("Widget1/Settings/Bolt1");
    // Makes Nut0 first, so the run below fails while adding to a bolt that already has a nut and
    // has to leave that nut alone.
    ASSERT_NE(build(kNutTemplate, bolt), nullptr);
    expect_rollback(kNutTemplate, bolt, "Nut", {0}, 1);
}

TEST_F(BuilderTest, RowsAreClearAgainAfterTheTreeIsRebuilt) {
    for (int i = 0; i < 3; ++i) ASSERT_NE(build(kWidgetTemplate, root_), nullptr);
    ASSERT_NE(build(kBoltTemplate, node_at("Widget2/Settings")), nullptr);
    ASSERT_EQ(TOKA_exit(), 0u);
    ASSERT_EQ(TOKA_init(), 0u);
    // The old pointer belongs to the tree that TOKA_exit took down.
    root_ = get_node(0);
    toka_node *w = build(kWidgetTemplate, root_);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(group_of(w)->instance->number, 0);
    // Brings Widget2 back, whose Bolt0 existed before the restart. A mark left over from it would
    // make the new bolt number 1.
    for (int i = 0; i < 2; ++i) ASSERT_NE(build(kWidgetTemplate, root_), nullptr);
    toka_node *b = build(kBoltTemplate, node_at("Widget2/Settings"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(group_of(b)->instance->number, 0);
}

}  // namespace

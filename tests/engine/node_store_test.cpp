// The node store on its own hierarchy: tags, growth, duplicates, instance rings, deletion and links.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/tree.h"

namespace {

// A property payload as the store expects one: cleared, so that it holds the empty value.
void *blank_property_payload() {
    // Taken from the counted allocator because the store releases payloads with its own free and
    // the counter has to balance.
    void *p = toka_dmalloc(sizeof(prop_payload));
    if (p != nullptr) std::memset(p, 0, sizeof(prop_payload));
    return p;
}

// Builds nodes the way the constructors do: records below an instance group (and the instance groups
// themselves) are heap copies owned by the tree, everything else is owned by the test.
class NodeStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Read before the first allocation of the test, so that TearDown can compare: a higher
        // count at the end is a block that nobody released.
        baseline_ = toka_counter;
        // An all-zero name is the empty string, which is also the name of h_, so get_node looks in
        // this hierarchy.
        std::memset(toka_current_hierarchy, 0, sizeof toka_current_hierarchy);
        ASSERT_EQ(hierarchy_count, 0) << "an earlier test left a hierarchy registered";
        h_.name = "";
        h_.root = &root_;
        h_.highest_valid_tag = TOKA_HIGHEST_VALID_TAG;
        ASSERT_EQ(hm_setup_hierarchy(&h_), 0);
        root_.kind = NODE_GROUP;
        root_.name = const_cast<char *>("ROOT");
        // The root is its own parent. It is the first node linked, so add_node returns tag 0.
        root_.parent = &root_;
        root_.payload = new_group_payload(nullptr);
        ASSERT_EQ(add_node(&root_, &h_), 0);
    }

    void TearDown() override {
        // The hierarchy goes first because its instance records point into the rows, and deleting
        // an instance clears its bit there.
        hm_release_hierarchy(&h_);
        for (uint8_t *row : rows_) free_bitfield(row);
        EXPECT_EQ(toka_counter, baseline_);
    }

    // The copy comes from the counted allocator, since the tree frees the names of its heap nodes
    // through the same counter.
    static char *heap_text(const char *text) {
        auto *copy = static_cast<char *>(toka_dmalloc(static_cast<uint32_t>(std::strlen(text) + 1)));
        std::strcpy(copy, text);
        return copy;
    }

    // The record is what makes the difference between the two kinds of group: with null the group
    // is a static one, with a record it is an instance.
    static group_payload *new_group_payload(instance_record *instance) {
        auto *g = static_cast<group_payload *>(toka_dmalloc(sizeof(group_payload)));
        std::memset(g, 0, sizeof *g);
        g->instance = instance;
        return g;
    }

    // The fixture keeps the row and frees it at the end. Instances of one class below one parent
    // share a row, so a test asks for it once and passes it on.
    uint8_t *row(uint16_t bits) {
        rows_.push_back(alloc_bitfield(bits));
        return rows_.back();
    }

    // A record for a node that will not be an instance group: heap when an instance group is above it.
    toka_node *record(toka_node *parent, const char *name, const char *description = "desc") {
        toka_node *n;
        // The parent alone decides. Below Target0, even through a static group, the node is a heap
        // copy with its own texts; directly below the root it lives in owned_.
        if (get_dynamic_ancester(parent) != nullptr) {
            n = static_cast<toka_node *>(toka_dmalloc(sizeof(toka_node)));
            std::memset(n, 0, sizeof *n);
            n->name = heap_text(name);
            n->description = heap_text(description);
        } else {
            // A deque keeps its elements in place when it grows, which the tree needs because it
            // links nodes by address. The name is not copied here, so the caller's text must
            // outlive the node.
            n = &owned_.emplace_back();
            n->name = const_cast<char *>(name);
            n->description = const_cast<char *>(description);
        }
        n->parent = parent;
        return n;
    }

    // Links a prepared node; a refused node is released again (its caller owns it) and NULL returned.
    toka_node *link(toka_node *n) {
        // A tag of 0 or more means that the node is linked and the tree now answers for it. On -1
        // nothing was taken over, and everything prepared for the node is released below.
        if (add_node(n, &h_) >= 0) return n;
        const bool heap = !is_owned(n);
        // The instance record is reached through the payload, so it has to go before the payload
        // does. For a static group the pointer is null, which toka_dfree accepts.
        if (n->kind == NODE_GROUP && n->payload) toka_dfree(group_of(n)->instance);
        // An action's payload is the fixture's shared object and was never allocated.
        if (n->kind != NODE_ACTION) toka_dfree(n->payload);
        if (heap) {
            toka_dfree(n->name);
            toka_dfree(n->description);
            toka_dfree(n);
        }
        return nullptr;
    }

    bool is_owned(const toka_node *n) const {
        for (const toka_node &o : owned_) {
            if (&o == n) return true;
        }
        return false;
    }

    toka_node *property(toka_node *parent, const char *name) {
        toka_node *n = record(parent, name);
        n->kind = NODE_PROPERTY;
        auto *p = static_cast<prop_payload *>(toka_dmalloc(sizeof(prop_payload)));
        std::memset(p, 0, sizeof *p);
        n->payload = p;
        return link(n);
    }

    toka_node *static_group(toka_node *parent, const char *name) {
        toka_node *n = record(parent, name);
        n->kind = NODE_GROUP;
        n->payload = new_group_payload(nullptr);
        return link(n);
    }

    toka_node *action(toka_node *parent, const char *name) {
        toka_node *n = record(parent, name);
        n->kind = NODE_ACTION;
        // All actions share this one object. The cast only fits the payload pointer's type.
        n->payload = const_cast<action_object *>(&action_object_);
        return link(n);
    }

    // An instance as the builder makes it: linked first, its bit set in the row afterwards.
    toka_node *instance(toka_node *parent, const char *name, int32_t number, uint8_t *bits,
                        uint16_t max = 16) {
        // An instance is always a heap node, even directly below the root, so it does not go
        // through record(). Its name is stored without the number: Target with number 2 is shown
        // as Target2.
        auto *n = static_cast<toka_node *>(toka_dmalloc(sizeof(toka_node)));
        std::memset(n, 0, sizeof *n);
        n->kind = NODE_GROUP;
        n->name = heap_text(name);
        n->description = heap_text("an instance");
        n->parent = parent;
        auto *rec = static_cast<instance_record *>(toka_dmalloc(sizeof(instance_record)));
        std::memset(rec, 0, sizeof *rec);
        // The row is borrowed from the fixture. All other blocks made here pass to the tree once
        // the node is linked.
        rec->bitmap = bits;
        rec->max_instances = max;
        rec->number = number;
        n->payload = new_group_payload(rec);
        if (link(n) == nullptr) return nullptr;
        // Set only for a linked instance. A refused duplicate returns earlier and leaves the bit
        // of the instance that is already there alone.
        set_bit(bits, max, number);
        return n;
    }

    static std::vector<std::string> children(const toka_node *group) {
        std::vector<std::string> names;
        // The children form a closed list: the last one's next is the group itself, so the walk
        // stops there. In an empty group first_child is the group already.
        for (const toka_node *c = group_of(group)->first_child; c != group; c = c->next) {
            char name[35];
            display_name(c, name);
            names.emplace_back(name);
        }
        return names;
    }

    // The ring from the anchor: lowest to highest.
    static std::vector<int32_t> ring(const toka_node *some_instance) {
        // The anchor is the ring member with number -1. The walk goes backwards until it meets it,
        // so any linked instance will do as a start. The anchor itself is not in the result.
        const toka_node *anchor = some_instance;
        while (group_of(anchor)->instance->number != -1) anchor = group_of(anchor)->instance->prev_instance;
        std::vector<int32_t> numbers;
        for (const toka_node *n = group_of(anchor)->instance->next_instance; n != anchor;
             n = group_of(n)->instance->next_instance) {
            numbers.push_back(group_of(n)->instance->number);
        }
        return numbers;
    }

    int32_t baseline_ = 0;
    hm_hierarchy h_{};
    toka_node root_{};
    std::deque<toka_node> owned_;
    std::vector<uint8_t *> rows_;
    const action_object action_object_{};
};

using Strings = std::vector<std::string>;

// ---- bitfields -----------------------------------------------------------------------------------

TEST(Bitfield, SearchesAndBounds) {
    // The allocation counter is a global, so each test compares it with the value at its own start
    // and not with 0.
    const int32_t base = toka_counter;
    struct Case {
        int32_t n;
        std::vector<int32_t> set;
        int32_t first_one;
        int32_t first_zero;
    };
    const Case cases[] = {
        {1, {}, -1, 0},
        {1, {0}, 0, -1},
        {13, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, 12},  // tail bit of a partial byte
        {200, {}, -1, 0},
        {200, {130}, 130, 0},
        {200, {199}, 199, 0},
    };
    for (const Case &c : cases) {
        uint8_t *bits = alloc_bitfield(static_cast<uint32_t>(c.n));
        ASSERT_NE(bits, nullptr);
        for (int32_t i : c.set) ASSERT_EQ(set_bit(bits, c.n, i), 0);
        // With only bit 130 set in 200, the search has to pass 16 empty bytes and find bit 2 of
        // the next one.
        EXPECT_EQ(get_first_one(bits, c.n), c.first_one) << "n=" << c.n;
        EXPECT_EQ(get_first_zero(bits, c.n), c.first_zero) << "n=" << c.n;
        free_bitfield(bits);
    }
    // A row of no bits is not allocated, so the result is null and nothing is counted.
    EXPECT_EQ(alloc_bitfield(0), nullptr);
    EXPECT_EQ(toka_counter, base);
}

TEST(Bitfield, WordWiseSearchFindsTheLowestAcrossWordsAndTails) {
    // Every count from 1 to 300 with all bits set but one: the lowest clear bit is that one, wherever
    // it falls relative to byte and word boundaries; with all set there is none.
    for (int32_t n = 1; n <= 300; n += 7) {
        // The width goes 1, 8, 15, 22 and so on, so its remainder by 8 takes each value from 0 to
        // 7 and every length of partial last byte is met.
        uint8_t *bits = alloc_bitfield(static_cast<uint32_t>(n));
        for (int32_t i = 0; i < n; ++i) set_bit(bits, n, i);
        EXPECT_EQ(get_first_zero(bits, n), -1);
        for (int32_t hole = 0; hole < n; hole += 5) {
            clear_bit(bits, n, hole);
            EXPECT_EQ(get_first_zero(bits, n), hole);
            // The search starts just past the only clear bit, so it must find none. For a hole in
            // the last position the start equals the width, and that has to give -1 too and not
            // read beyond the row.
            EXPECT_EQ(get_first_zero_from(bits, n, hole + 1), -1);
            EXPECT_EQ(get_first_zero_from(bits, n, 0), hole);
            // Fills the hole again, so that the next round also has exactly one clear bit.
            set_bit(bits, n, hole);
        }
        free_bitfield(bits);
    }
}

TEST(Bitfield, OutOfRangeIndicesAreRefused) {
    uint8_t *bits = alloc_bitfield(10);
    // Valid indices in a row of 10 are 0 to 9, and 10 would still fall into the second byte. The
    // refusal therefore goes by the count given and not by the bytes behind it.
    EXPECT_EQ(set_bit(bits, 10, 10), -1);
    EXPECT_EQ(clear_bit(bits, 10, 10), -1);
    // There are three kinds of answer: -1 out of range, 0 clear, anything else set. A caller who
    // tests only for non-zero would take an index out of range for a set bit.
    EXPECT_EQ(is_set(bits, 10, 10), -1);
    EXPECT_EQ(is_set(bits, 10, -1), -1);
    EXPECT_EQ(set_bit(bits, 10, 9), 0);
    EXPECT_NE(is_set(bits, 10, 9), 0);
    EXPECT_EQ(is_set(bits, 10, 8), 0);
    // A count of zero or less means that there is nothing to search, and the answer is -1 even
    // though the row has bits.
    EXPECT_EQ(get_first_one(bits, 0), -1);
    EXPECT_EQ(get_first_zero(bits, -3), -1);
    EXPECT_EQ(bits[1], 0x02) << "bit i lives in byte i / 8 under mask 1 << (i % 8)";
    free_bitfield(bits);
}

// ---- counted allocation ----------------------------------------------------------------------------

TEST(CountedAllocation, InjectedFailureIsNotCountedAndFreeOfNullChangesNothing) {
    const int32_t base = toka_counter;
    // The number counts allocations from now on: 2 lets the next one succeed and fails the one
    // after it.
    toka_fail_allocation(2);
    void *first = toka_dmalloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(toka_dmalloc(8), nullptr);
    // Only the first block counts so far. Code that treats a failed allocation as a block to free
    // would bring the counter out of balance.
    EXPECT_EQ(toka_counter, base + 1);
    void *third = toka_dmalloc(8);  // the failure happens once
    EXPECT_NE(third, nullptr);
    toka_dfree(nullptr);
    EXPECT_EQ(toka_counter, base + 2);
    toka_dfree(first);
    toka_dfree(third);
    toka_fail_allocation(1);
    toka_fail_allocation(-1);  // disarmed again
    // A request for 0 bytes still gives a pointer of its own, which is counted and has to be freed
    // like any other.
    void *fourth = toka_dmalloc(0);
    EXPECT_NE(fourth, nullptr);
    toka_dfree(fourth);
    EXPECT_EQ(toka_counter, base);
}

// ---- tags ------------------------------------------------------------------------------------------

TEST_F(NodeStoreTest, TagsAreHandedOutLowestFreeFirst) {
    std::vector<toka_node *> props;
    // The root holds tag 0, so the five properties get 1 to 5. Equal names are no obstacle for
    // properties.
    for (int i = 1; i <= 5; ++i) props.push_back(property(&root_, "P"));
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(props[i - 1]->tag, i);
    ASSERT_EQ(delete_node(get_node(3)), 0u);
    EXPECT_EQ(get_node(3), nullptr);
    ASSERT_EQ(delete_node(get_node(1)), 0u);
    // Tag 3 was freed before tag 1, yet 1 is used first: the lowest free tag wins and not the most
    // recent. With both holes filled, the next tag is 6.
    EXPECT_EQ(property(&root_, "Q")->tag, 1);
    EXPECT_EQ(property(&root_, "Q")->tag, 3);
    EXPECT_EQ(property(&root_, "Q")->tag, 6);
    // A tag says nothing about the place in the list. The new nodes stand at the end although two
    // of them have low tags.
    EXPECT_EQ(children(&root_), (Strings{"P", "P", "P", "Q", "Q", "Q"}));
}

TEST_F(NodeStoreTest, TheTableGrowsAtThe1025thNodeAndKeepsEveryTag) {
    // With the root at index 0, each node's place in this vector is also its tag.
    std::vector<toka_node *> nodes{&root_};
    for (int i = 1; i < 1024; ++i) nodes.push_back(property(&root_, "P"));
    EXPECT_EQ(h_.capacity, 1024);
    // The root and 1023 properties fill the table of 1024, so this node makes it grow to twice the
    // size. The nodes themselves must not move, and each old tag must still lead to the same
    // address.
    toka_node *grown = property(&root_, "P");
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->tag, 1024);
    EXPECT_EQ(h_.capacity, 2048);
    for (int32_t t = 0; t < 1024; ++t) ASSERT_EQ(get_node(t), nodes[t]) << t;
    EXPECT_EQ(get_node(1024), grown);
    // A hole left far below is still found first after growth.
    ASSERT_EQ(delete_node(nodes[17]), 0u);
    EXPECT_EQ(property(&root_, "P")->tag, 17);
    EXPECT_EQ(property(&root_, "P")->tag, 1025);
}

TEST_F(NodeStoreTest, GetNodeRefusesOutOfRangeAndFreeTags) {
    toka_node *p = property(&root_, "P");
    EXPECT_EQ(get_node(0), &root_);
    EXPECT_EQ(get_node(1), p);
    EXPECT_EQ(get_node(-1), nullptr);
    // Tag 2 lies inside the table but nobody holds it. The capacity itself is the first tag
    // outside.
    EXPECT_EQ(get_node(2), nullptr);
    EXPECT_EQ(get_node(h_.capacity), nullptr);
    EXPECT_EQ(get_node(INT32_MAX), nullptr);
    // The current hierarchy is the one named by toka_current_hierarchy.
    std::strcpy(toka_current_hierarchy, "other");
    EXPECT_EQ(get_node(0), nullptr);
    std::memset(toka_current_hierarchy, 0, sizeof toka_current_hierarchy);
    EXPECT_EQ(get_node(0), &root_);
}

TEST_F(NodeStoreTest, ATagAboveTheHighestValidOneIsRefused) {
    hm_hierarchy small{};
    toka_node root{};
    small.name = "small";
    small.root = &root;
    // The limit is itself a valid tag: the root takes 0, the first two properties 1 and 2, and the
    // third would need 3.
    small.highest_valid_tag = 2;
    ASSERT_EQ(hm_setup_hierarchy(&small), 0);
    root.kind = NODE_GROUP;
    root.parent = &root;
    root.payload = new_group_payload(nullptr);
    ASSERT_EQ(add_node(&root, &small), 0);
    toka_node props[3] = {};
    for (toka_node &p : props) {
        p.kind = NODE_PROPERTY;
        p.parent = &root;
        p.payload = blank_property_payload();
    }
    EXPECT_EQ(add_node(&props[0], &small), 1);
    EXPECT_EQ(add_node(&props[1], &small), 2);
    // The refusal is reported on standard output with the tag that was one too many, so the output
    // is captured to check it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(add_node(&props[2], &small), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BUG 3\n");
    EXPECT_EQ(group_of(&root)->last_child, &props[1]) << "a refused node is not linked";
    // A refused node's payload still belongs to the caller and has to be freed here. The linked
    // ones go with the hierarchy.
    toka_dfree(props[2].payload);
    // The hierarchy, its root and the properties are all locals of this test, so they must leave
    // the registry before it returns.
    hm_release_hierarchy(&small);
    EXPECT_EQ(hierarchy_count, 1);
}

TEST_F(NodeStoreTest, FailedGrowthLeavesTheTableAsItWas) {
    for (int i = 1; i < 1024; ++i) ASSERT_NE(property(&root_, "P"), nullptr);
    toka_node extra{};
    extra.kind = NODE_PROPERTY;
    extra.parent = &root_;
    extra.payload = blank_property_payload();
    // Growing takes two allocations, and each of them is made to fail in turn. In both cases the
    // size and the tags must be as before, so a half-finished growth is undone.
    for (int failing = 1; failing <= 2; ++failing) {
        toka_fail_allocation(failing);
        EXPECT_EQ(add_node(&extra, &h_), -1);
        toka_fail_allocation(-1);
        EXPECT_EQ(h_.capacity, 1024);
        EXPECT_EQ(get_node(1023)->parent, &root_);
    }
    // After the two failures the same node can be linked, and it gets the tag that it would have
    // had at first.
    EXPECT_EQ(add_node(&extra, &h_), 1024);
    // The node is a local variable, so it has to leave the tree before TearDown walks the tree.
    ASSERT_EQ(delete_node(&extra), 0u);
}

// ---- duplicates ------------------------------------------------------------------------------------

TEST_F(NodeStoreTest, OnlyInstancesWithTheSameNumberAndLinksWithTheSameTargetAreDuplicates) {
    uint8_t *bits = row(16);
    toka_node *target = instance(&root_, "Target", 0, bits);
    ASSERT_NE(target, nullptr);
    EXPECT_NE(property(&root_, "Name"), nullptr);
    EXPECT_NE(property(&root_, "name"), nullptr);
    EXPECT_NE(action(&root_, "Go"), nullptr);
    EXPECT_NE(action(&root_, "Go"), nullptr);
    EXPECT_NE(static_group(&root_, "Group"), nullptr);
    EXPECT_NE(static_group(&root_, "Group"), nullptr);
    // A static group never collides with an instance group of the same name, either way round.
    EXPECT_NE(static_group(&root_, "Target"), nullptr);
    // Same class, parent and number: add_node refuses it, and link() releases the prepared blocks.
    EXPECT_EQ(instance(&root_, "Target", 0, bits), nullptr);
    EXPECT_EQ(instance(&root_, "TARGET", 0, bits), nullptr) << "names compare without case";
    EXPECT_NE(instance(&root_, "Target", 1, bits), nullptr);

    toka_node *prop = property(target, "Alias");
    // A link counts as a duplicate when both name and target match, again without regard to case.
    // The name L may therefore be used once more for another target.
    ASSERT_NE(create_link(&root_, "L", prop, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(create_link(&root_, "l", prop, nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(create_link(&root_, "L", target, nullptr, nullptr, nullptr), nullptr);
    // Two links to the property were asked for and one was refused. A refused link must not count,
    // or its target could not be deleted later.
    EXPECT_EQ(prop->link_count, 1u);
    EXPECT_EQ(target->link_count, 1u);
}

// ---- instances -------------------------------------------------------------------------------------

TEST_F(NodeStoreTest, InstancesStandInNumberOrderInTheListAndTheRing) {
    uint8_t *bits = row(16);
    property(&root_, "Before");
    // Linked in the order 2, 0, 1. The first instance fixes where the class stands in the list,
    // here between Before and After, and later ones are sorted in around it.
    toka_node *two = instance(&root_, "Target", 2, bits);
    property(&root_, "After");
    instance(&root_, "Target", 0, bits);
    instance(&root_, "Target", 1, bits);
    EXPECT_EQ(children(&root_), (Strings{"Before", "Target0", "Target1", "Target2", "After"}));
    EXPECT_EQ(ring(two), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(get_first_instance(&root_, "Target")->tag, 4);  // Target0 was the fifth node linked

    // Beyond the highest: right after it, not at the end of the list.
    property(&root_, "Later");
    // Number 7 is added before 5, so 5 has to find its place between 2 and 7.
    instance(&root_, "Target", 7, bits);
    instance(&root_, "Target", 5, bits);
    EXPECT_EQ(children(&root_),
              (Strings{"Before", "Target0", "Target1", "Target2", "Target5", "Target7", "After", "Later"}));
    EXPECT_EQ(ring(two), (std::vector<int32_t>{0, 1, 2, 5, 7}));

    // The first and the last child move with the instances.
    toka_node *group = static_group(&root_, "Holder");
    // The class name is used again below another parent, with a row of its own. The second
    // instance borrows that row from the first one's record.
    toka_node *nine = instance(group, "Target", 9, row(16));
    toka_node *three = instance(group, "Target", 3, group_of(nine)->instance->bitmap);
    // Nine was the only child and so both first and last. Putting three in front must move
    // first_child and leave last_child alone.
    EXPECT_EQ(group_of(group)->first_child, three);
    EXPECT_EQ(group_of(group)->last_child, nine);
    EXPECT_EQ(ring(nine), (std::vector<int32_t>{3, 9})) << "a ring per parent";
}

TEST_F(NodeStoreTest, TheAnchorLivesExactlyAsLongAsTheInstances) {
    uint8_t *bits = row(16);
    // Taken after the row was made, so the row is in both counts and does not disturb the
    // comparison.
    const int32_t before = toka_counter;
    toka_node *zero = instance(&root_, "Session", 0, bits);
    const int32_t one_instance = toka_counter;
    toka_node *one = instance(&root_, "Session", 1, bits);
    property(one, "State");
    // Deleting an instance clears its bit in the row, which makes the number free for use again.
    // The anchor stays while another instance needs it.
    ASSERT_EQ(delete_node(zero), 0u);
    EXPECT_EQ(is_set(bits, 16, 0), 0);
    EXPECT_EQ(ring(one), (std::vector<int32_t>{1}));
    ASSERT_EQ(delete_node(one), 0u);
    EXPECT_EQ(toka_counter, before) << "the anchor went with the last instance";
    EXPECT_EQ(get_first_instance(&root_, "Session"), nullptr);

    // The five blocks are those that instance() allocates: the node, its name, its description,
    // the instance record and the group payload.
    EXPECT_EQ(one_instance - before, 8) << "five blocks of the instance, three of its anchor";
    property(&root_, "Appended");
    const int32_t appended = toka_counter;
    // All instances had gone, so the class has lost its place in the list. The new one stands
    // after Appended and starts a ring of its own.
    toka_node *again = instance(&root_, "Session", 4, bits);
    EXPECT_EQ(toka_counter - appended, 8) << "a new anchor";
    EXPECT_EQ(children(&root_), (Strings{"Appended", "Session4"}));
    EXPECT_EQ(ring(again), (std::vector<int32_t>{4}));
}

TEST_F(NodeStoreTest, AnAnchorThatCannotBeAllocatedRefusesTheInstance) {
    uint8_t *bits = row(16);
    // The anchor takes three allocations, and each round makes a different one fail. The node is
    // built by hand here so that the failure falls into add_node and not into the fixture's own
    // allocations.
    for (int failing = 1; failing <= 3; ++failing) {
        const int32_t before = toka_counter;
        auto *n = static_cast<toka_node *>(toka_dmalloc(sizeof(toka_node)));
        std::memset(n, 0, sizeof *n);
        auto *rec = static_cast<instance_record *>(toka_dmalloc(sizeof(instance_record)));
        std::memset(rec, 0, sizeof *rec);
        rec->bitmap = bits;
        rec->max_instances = 16;
        n->kind = NODE_GROUP;
        n->parent = &root_;
        n->payload = new_group_payload(rec);
        toka_fail_allocation(failing);
        EXPECT_EQ(add_node(n, &h_), -1);
        toka_fail_allocation(-1);
        // In an empty group first_child is the group itself, so neither the instance nor part of
        // an anchor was left in the list.
        EXPECT_EQ(group_of(&root_)->first_child, &root_);
        // The refused node is still the test's own, and all three of its blocks are freed. The
        // counter then shows whether add_node released the parts of the anchor it had already
        // made.
        toka_dfree(rec);
        toka_dfree(n->payload);
        toka_dfree(n);
        EXPECT_EQ(toka_counter, before);
    }
    EXPECT_EQ(property(&root_, "P")->tag, 1) << "no tag was used up";
}

TEST_F(NodeStoreTest, FirstInstanceIgnoresLinksAndStaticGroupsOfTheSameName) {
    uint8_t *bits = row(16);
    toka_node *other = static_group(&root_, "Other");
    // An instance below another parent. The link to it from the root is shown as Target0, just
    // like a real instance would be.
    toka_node *decoy = instance(other, "Target", 0, row(16));
    ASSERT_NE(create_link(&root_, "Target0", decoy, nullptr, nullptr, nullptr), nullptr);
    static_group(&root_, "Target");
    // At this point the root has a link and a static group with fitting names but no instance of
    // the class.
    EXPECT_EQ(get_first_instance(&root_, "Target"), nullptr);
    toka_node *real = instance(&root_, "Target", 0, bits);
    EXPECT_EQ(get_first_instance(&root_, "Target"), real);
    // Looking up a class minds the case, unlike the check for duplicates, which would take target
    // and Target for the same name.
    EXPECT_EQ(get_first_instance(&root_, "target"), nullptr) << "the class name is exact";
    toka_node *one = instance(&root_, "Target", 1, bits);
    EXPECT_EQ(ring(one), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(children(&root_), (Strings{"Other", "Target0", "Target", "Target0", "Target1"}));
}

TEST_F(NodeStoreTest, DynamicAncestorIsTheNearestInstanceGroupBelowRoot) {
    toka_node *adapter = instance(&root_, "Quilmar", 0, row(16));
    toka_node *fixed = static_group(adapter, "Diagnostics");
    toka_node *deep = property(fixed, "Mode");
    toka_node *top = property(&root_, "Top");
    EXPECT_EQ(get_dynamic_ancester(deep), adapter);
    EXPECT_EQ(get_dynamic_ancester(fixed), adapter);
    // The search begins with the node itself, so an instance is its own dynamic ancestor. From the
    // property it passes over the static group in between.
    EXPECT_EQ(get_dynamic_ancester(adapter), adapter);
    EXPECT_EQ(get_dynamic_ancester(top), nullptr);
    EXPECT_EQ(get_dynamic_ancester(&root_), nullptr);
    EXPECT_EQ(get_dynamic_ancester(nullptr), nullptr);
}

// ---- deletion and links ------------------------------------------------------------------------------

TEST_F(NodeStoreTest, ALinkedNodeIsNotDeletedUntilItsLinkGoes) {
    toka_node *adapter = instance(&root_, "Quilmar", 0, row(16));
    toka_node *prop = property(adapter, "Name");
    toka_node *link = create_link(&root_, "Alias", prop, nullptr, nullptr, nullptr);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(final_target(link), prop);
    // The link was given no description, so it takes a copy of its target's. A shared pointer
    // would be freed twice, since the link and the property each own their texts.
    EXPECT_STREQ(link->description, "desc");
    EXPECT_NE(link->description, prop->description) << "a copy";
    // Code 4 means that a link still points here. The refused call must leave both nodes in the
    // table.
    EXPECT_EQ(delete_node(prop), 4u);
    EXPECT_EQ(get_node(prop->tag), prop);
    EXPECT_EQ(get_node(link->tag), link);
    EXPECT_EQ(delete_node(link), 0u);
    EXPECT_EQ(prop->link_count, 0u);
    EXPECT_EQ(delete_node(prop), 0u);
}

TEST_F(NodeStoreTest, DeletingAGroupRemovesTheLinksIntoIt) {
    uint8_t *bits = row(16);
    toka_node *adapter = instance(&root_, "Quilmar", 0, bits);
    toka_node *prop = property(adapter, "Name");
    toka_node *holder = static_group(&root_, "Links");
    ASSERT_NE(create_link(holder, "ToProp", prop, nullptr, nullptr, nullptr), nullptr);
    ASSERT_NE(create_link(holder, "ToAdapter", adapter, nullptr, nullptr, nullptr), nullptr);
    // A link inside the deleted subtree to a node further on in it.
    toka_node *later = property(adapter, "Later");
    // This link lies in the same subtree as its target, so it must not get in the way when the
    // whole subtree is deleted.
    ASSERT_NE(create_link(adapter, "Inner", later, nullptr, nullptr, nullptr), nullptr);
    toka_node *kept = property(holder, "Kept");
    // Refused because of the link to the adapter itself. Links to nodes below it do not block the
    // deletion.
    EXPECT_EQ(delete_node(adapter), 4u);
    // The children of the holder are ToProp, ToAdapter and Kept, so the one before the last is the
    // link that blocks.
    ASSERT_EQ(delete_node(group_of(holder)->last_child->prev), 0u);  // the ToAdapter link
    // Now the subtree goes, and the link ToProp in another group goes with its target, as it would
    // otherwise point at freed memory. Kept is then the only child left.
    EXPECT_EQ(delete_node(adapter), 0u);
    EXPECT_EQ(children(holder), (Strings{"Kept"}));
    EXPECT_EQ(group_of(holder)->first_child, kept);
}

TEST_F(NodeStoreTest, LinksAreRefusedForUnlinkedTargetsAndBadNames) {
    toka_node loose{};
    EXPECT_EQ(create_link(&root_, "L", &loose, nullptr, nullptr, nullptr), nullptr);
    toka_node *p = property(&root_, "P");
    EXPECT_EQ(create_link(&root_, "", p, nullptr, nullptr, nullptr), nullptr);
    // The longest name has 34 characters, which fills a buffer of 35 with its final zero. One more
    // is refused and not cut.
    EXPECT_EQ(create_link(&root_, std::string(35, 'x').c_str(), p, nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(create_link(&root_, std::string(34, 'x').c_str(), p, nullptr, nullptr, nullptr), nullptr);
    toka_fail_allocation(3);  // the name copy
    EXPECT_EQ(create_link(&root_, "M", p, nullptr, nullptr, nullptr), nullptr);
    toka_fail_allocation(-1);
    // Of all the attempts on this property only the link with 34 characters was made, so the
    // failed allocation left no count behind.
    EXPECT_EQ(p->link_count, 1u);
}

TEST_F(NodeStoreTest, ALinkMadeByAnActionTakesTheNextPersistencyNumberAndItsParameters) {
    toka_node *p = property(&root_, "P");
    toka_node *act = action(&root_, "Make");
    action_param_block params = {};
    std::strcpy(params[5], "six");
    // The number is a global that goes on across tests, so the test reads it first and does not
    // expect a fixed value.
    const uint32_t next = persistency_priority;
    // The action given here is what makes the link take a number and move the counter on. The
    // plain link has no action and gets 0.
    toka_node *made = create_link(&root_, "L1", p, &root_, act, params);
    toka_node *plain = create_link(&root_, "L2", p, nullptr, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(link_of(made)->persistency_priority, next);
    EXPECT_EQ(link_of(plain)->persistency_priority, 0u);
    EXPECT_EQ(persistency_priority, next + 1);
    EXPECT_STREQ(link_of(made)->params[5], "six");
    EXPECT_EQ(link_of(made)->creator, &root_);
    EXPECT_EQ(link_of(made)->action, act);
}

TEST_F(NodeStoreTest, DeletingANodeNoTableHoldsChangesNothing) {
    toka_node loose{};
    loose.kind = NODE_PROPERTY;
    // Deletion has to compare the node itself and not just its tag. Trusting the tag would remove
    // the root in place of this stray node.
    loose.tag = 0;  // the tag of ROOT, but not ROOT
    EXPECT_EQ(delete_node(&loose), 0u);
    EXPECT_EQ(get_node(0), &root_);
    toka_node *p = property(&root_, "P");
    // The record lives in the fixture and can still be read after the deletion, but its payload is
    // freed and no hierarchy knows it any more.
    ASSERT_EQ(delete_node(p), 0u);
    EXPECT_EQ(hm_find_hierarchy_by_node(p), nullptr);
    EXPECT_EQ(add_node(p, &h_), -1) << "a deleted static record has no payload to link";
}

TEST_F(NodeStoreTest, DeletingTheRootTreeLeavesStaticRecordsWithoutPayloads) {
    toka_node *p = property(&root_, "P");
    instance(&root_, "Quilmar", 0, row(16));
    // Heap nodes such as the instance are freed. The static ones stay as memory of the test, with
    // their names untouched and their payloads set to null, so that they cannot be used by
    // mistake.
    ASSERT_EQ(delete_node(&root_), 0u);
    EXPECT_EQ(root_.payload, nullptr);
    EXPECT_EQ(p->payload, nullptr);
    EXPECT_STREQ(p->name, "P");
    EXPECT_EQ(get_node(0), nullptr);
    EXPECT_EQ(get_node(1), nullptr);
    // All tags are free again, and the search for the next one starts at 0.
    EXPECT_EQ(h_.first_free, 0);
}

TEST_F(NodeStoreTest, NodesNeedALinkedGroupAsParent) {
    toka_node *p = property(&root_, "P");
    toka_node child{};
    child.kind = NODE_PROPERTY;
    child.payload = blank_property_payload();
    child.parent = p;
    EXPECT_EQ(add_node(&child, &h_), -1) << "a property is no parent";
    toka_node stray{};
    stray.kind = NODE_GROUP;
    stray.payload = new_group_payload(nullptr);
    // This parent is a proper group with a payload, but it was never linked, and that alone is the
    // reason for the refusal.
    child.parent = &stray;
    EXPECT_EQ(add_node(&child, &h_), -1) << "the parent is not linked";
    toka_dfree(stray.payload);
    child.parent = &root_;
    // Tag 1 belongs to the property P, so 2 shows that the two refused attempts used up no tag.
    EXPECT_EQ(add_node(&child, &h_), 2);
    EXPECT_EQ(add_node(&child, &h_), -1) << "already linked";
    EXPECT_EQ(add_node(nullptr, &h_), -1);
    ASSERT_EQ(delete_node(&child), 0u);
}

// ---- lookup by name --------------------------------------------------------------------------------

// A group's children are found by display name whether the group walks its list or keeps an index,
// through growth, deletions and re-use of numbers: every answer is the first child in list order that
// a walk would find.
TEST_F(NodeStoreTest, ChildLookupsAgreeWithAWalkWhileAGroupGrowsAndShrinks) {
    toka_node *big = static_group(&root_, "Big");
    ASSERT_NE(big, nullptr);
    // Wide enough for the 40 instances below. The same 64 has to be passed as the maximum for each
    // of them.
    uint8_t *bits = row(64);
    // A static record keeps a pointer to its name, so each text needs an address that does not
    // move. A deque gives that; in a growing vector the strings could move away from under the
    // nodes.
    std::deque<std::string> texts;
    auto prop = [&](const std::string &name) { return property(big, texts.emplace_back(name).c_str()); };
    // These start as names without a match, among them a class name without its number, the
    // group's own name, one that is too long and an empty one. For them both ways have to give
    // null.
    std::vector<std::string> asked = {"Entry40", "P99", "entry", "Big", std::string(40, 'P'), ""};
    auto check = [&](const char *stage) {
        for (const std::string &name : asked) {
            // The expected answer comes from a plain walk: the first child whose display name fits
            // without regard to case, or null.
            const toka_node *walked = nullptr;
            for (const toka_node *c = group_of(big)->first_child; c != big && walked == nullptr;
                 c = c->next) {
                char shown[35];
                display_name(c, shown);
                if (strcasecmp(shown, name.c_str()) == 0) walked = c;
            }
            EXPECT_EQ(internal_get_node(big, name.c_str(), 0), walked) << stage << ": " << name;
        }
    };
    // The name goes to the list of questions first and is read back from there, so each property
    // made here is also looked up.
    for (int i = 0; i < 4; ++i) asked.push_back("P" + std::to_string(i)), prop(asked.back());
    check("a few children");

    std::vector<toka_node *> entries;
    for (int i = 0; i < 40; ++i) {
        entries.push_back(instance(big, "Entry", i, bits, 64));
        asked.push_back("entry" + std::to_string(i));
    }
    for (int i = 4; i < 20; ++i) asked.push_back("P" + std::to_string(i)), prop(asked.back());
    // Two properties that differ only in case. The question twin must lead to the first one and,
    // after that is deleted, to the second.
    toka_node *twin = prop("Twin");
    prop("TWIN");
    prop("Entry7");  // the display name of an instance too
    asked.insert(asked.end(), {"twin", "ENTRY7"});
    check("many children");

    // Every third number goes, which is 14 of the 40 instances. Their names stay among the
    // questions and must now give null.
    for (int i = 0; i < 40; i += 3) ASSERT_EQ(delete_node(entries[i]), 0u);
    ASSERT_EQ(delete_node(twin), 0u);
    for (toka_node *c = group_of(big)->first_child; c != big;) {
        // The next child is read before the deletion, because the current node is no longer part
        // of the list afterwards.
        toka_node *next = c->next;
        // A length of 2 picks P0 to P9 and leaves P10 to P19 in place.
        if (c->kind == NODE_PROPERTY && c->name[0] == 'P' && std::strlen(c->name) == 2) delete_node(c);
        c = next;
    }
    check("after deletions");

    // The numbers come back in the middle of the list and not at its end, so an index that simply
    // appended them would disagree with the walk.
    for (int i = 0; i < 40; i += 3) ASSERT_NE(instance(big, "Entry", i, bits, 64), nullptr);
    check("numbers used again");
}

// ---- registry ---------------------------------------------------------------------------------------

TEST_F(NodeStoreTest, TheRegistryReusesADescriptorAndHoldsFive) {
    EXPECT_EQ(hm_find_hierarchy(""), &h_);
    EXPECT_EQ(hm_find_hierarchy("x"), nullptr);
    EXPECT_EQ(hm_get_root(""), &root_);
    EXPECT_EQ(hm_find_hierarchy_by_node(&root_), &h_);

    hm_hierarchy more[5] = {};
    const char *names[5] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) more[i].name = names[i];
    // Four more join h_, which makes five. The last descriptor is the one that no longer fits.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(hm_setup_hierarchy(&more[i]), 0);
    EXPECT_EQ(hierarchy_count, 5);
    EXPECT_NE(hm_setup_hierarchy(&more[4]), 0) << "no sixth slot";
    // Setting a registered descriptor up again keeps its slot and drops what it held.
    property(&root_, "P");
    // Done while the registry is full: a descriptor that is already registered needs no free slot.
    // Its old nodes are released, so the root has no payload and tag 0 is empty.
    ASSERT_EQ(hm_setup_hierarchy(&h_), 0);
    EXPECT_EQ(hierarchy_count, 5);
    EXPECT_EQ(get_node(0), nullptr);
    EXPECT_EQ(root_.payload, nullptr);
    // These descriptors are locals and must leave the registry before the test ends. The fifth was
    // never registered, so the loop stops before it.
    for (int i = 0; i < 4; ++i) hm_release_hierarchy(&more[i]);
    EXPECT_EQ(hierarchy_count, 1);
    EXPECT_EQ(hm_find_hierarchy("a"), nullptr);
}

TEST_F(NodeStoreTest, DisplayNamesAreBoundedAndNumbered) {
    toka_node *t = instance(&root_, "Target", 12, row(16));
    char name[35];
    display_name(t, name);
    EXPECT_STREQ(name, "Target12");
    display_name(&root_, name);
    EXPECT_STREQ(name, "ROOT");
    // The name fills all 34 characters, and with its number it would need 35. The number is cut
    // off and the result still ends within the buffer.
    toka_node *long_one = instance(&root_, std::string(34, 'n').c_str(), 3, row(16));
    display_name(long_one, name);
    EXPECT_EQ(std::string(name), std::string(34, 'n'));
    // A null node gives the empty string, so a caller can print the buffer without a check of its
    // own.
    display_name(nullptr, name);
    EXPECT_STREQ(name, "");
}

}  // namespace

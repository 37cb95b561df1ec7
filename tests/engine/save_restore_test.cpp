// Hierarchy save and restore on a small tree of the test's own: a static group with a secret, an action
// that makes numbered instances, an action on those instances that makes instances below them, and an
// action that makes links.
#include "engine/save_restore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tree.h"
#include "firmware/state.h"
#include "support/fixture.h"
#include "toka/toka.h"

namespace {

using toka::test::find_node;
using toka::test::stored_value;

// One byte of a row holds eight bits, so eight is also the most that item_row and the second
// dimension of part_rows can serve. A larger value needs wider rows, or set_bit would be told of
// bits past their end.
constexpr uint16_t kMaxItems = 8;
// The constructors' instance rows: one for Item under ROOT, one for Part under each Item number.
uint8_t item_row[1];
uint8_t part_rows[kMaxItems][1];

// The copy comes from toka_dmalloc like the record it hangs on, with one byte more for the NUL:
// "Item" takes 5 bytes.
char *heap_text(const char *text) {
    auto *copy = static_cast<char *>(toka_dmalloc(static_cast<uint32_t>(std::strlen(text) + 1)));
    std::strcpy(copy, text);
    return copy;
}

// Looked up anew on each call, since restore_into_fresh_tree ends the library and starts it again,
// and a kept pointer would not survive that.
hm_hierarchy *tree() {
    return hm_find_hierarchy(toka_current_hierarchy);
}

// Node records below an instance group are owned by the tree, as the constructors make them.
toka_node *heap_node(uint32_t kind, const char *name, toka_node *parent, void *payload) {
    auto *n = static_cast<toka_node *>(toka_dmalloc(sizeof(toka_node)));
    // Clears the fields not set below. The record is not yet part of the tree; the caller has to
    // pass it to add_node.
    std::memset(n, 0, sizeof *n);
    n->kind = kind;
    n->name = heap_text(name);
    n->description = heap_text(name);
    n->parent = parent;
    n->payload = payload;
    return n;
}

// Makes a readable string property of 0 to 255 characters, the most a 256-byte value buffer holds
// beside its NUL. The record is cleared before store_value writes into it; the other way round the
// value would be lost. Tests that need another type or handler overwrite those fields afterwards.
prop_payload *new_prop(uint32_t access, const char *value, uint32_t flags = 0) {
    auto *p = static_cast<prop_payload *>(toka_dmalloc(sizeof(prop_payload)));
    std::memset(p, 0, sizeof *p);
    store_value(p, value);
    p->handler = handle_internal_property;
    p->access = access;
    p->type = VT_STRING;
    p->min = 0;
    p->max = 255;
    p->flags = flags;
    return p;
}

// A null instance marks a static group such as Config; numbered groups pass the record that holds
// their row and number.
group_payload *new_group(instance_record *instance) {
    auto *g = static_cast<group_payload *>(toka_dmalloc(sizeof(group_payload)));
    std::memset(g, 0, sizeof *g);
    g->instance = instance;
    return g;
}

// A failed ASSERT leaves only this helper, not the test or handler that called it, so the caller
// carries on without the property.
void add_heap_property(toka_node *parent, const char *name, uint32_t access, const char *value,
                       uint32_t flags = 0) {
    ASSERT_GE(add_node(heap_node(NODE_PROPERTY, name, parent, new_prop(access, value, flags)), tree()), 0);
}

// An instance group as the builder makes it: linked, filled, marked persistent when an action made it,
// and only then entered in its row.
toka_node *make_instance(toka_node *parent, const char *name, uint8_t *row, toka_node *creator,
                         toka_node *action, char params[6][256]) {
    // Gives the lowest free number, or a negative one when all eight are taken. The bit is set
    // only at the end, so a group that add_node refuses uses up no number.
    const int32_t number = get_first_zero(row, kMaxItems);
    if (number < 0) return nullptr;
    auto *inst = static_cast<instance_record *>(toka_dmalloc(sizeof(instance_record)));
    std::memset(inst, 0, sizeof *inst);
    inst->bitmap = row;
    inst->max_instances = kMaxItems;
    inst->number = number;
    toka_node *g = heap_node(NODE_GROUP, name, parent, new_group(inst));
    if (add_node(g, tree()) < 0) return nullptr;
    // Creator, action and parameters are what a GROUP record is written from: the creator's path,
    // the action's path, then the parameters. Restoring runs that action on that group again.
    group_of(g)->creator = creator;
    group_of(g)->action = action;
    store_params(&group_of(g)->params, params);
    // The counter grows with each instance, which lets the save write groups in creation order. A
    // Part then follows the Item it stands in, and on replay its parent is there before it.
    group_of(g)->persistency_priority = persistency_priority++;
    set_bit(row, kMaxItems, number);
    return g;
}

// Defined empty here because do_AddItem needs its address before do_AddPart is declared; SetUp
// fills in the handler.
action_object add_part_action = {};

// Label and Note start from the two parameters, so replaying the GROUP record alone gives them
// their first values; the PROPERTY records after it bring later changes. State is read-only and
// Key is secret, one case each for the mask and for the secret flag. The order of the calls is the
// order of the saved lines.
uint32_t do_AddItem(toka_node *group, toka_node *action, char params[6][256]) {
    toka_node *item = make_instance(group, "Item", item_row, group, action, params);
    if (item == nullptr) return 1;
    add_heap_property(item, "Label", ACCESS_RW, params[0]);
    add_heap_property(item, "Note", ACCESS_RW, params[1]);
    add_heap_property(item, "State", ACCESS_RO, "idle");
    add_heap_property(item, "Key", ACCESS_RW, "", PROP_SECRET);
    // Each Item gets its own AddPart node, so a saved path such as ROOT/Item2/AddPart names the
    // Item too, but all these nodes share one payload.
    add_node(heap_node(NODE_ACTION, "AddPart", item, &add_part_action), tree());
    return 0;
}

uint32_t do_AddPart(toka_node *group, toka_node *action, char params[6][256]) {
    // The Item's number picks the row, so Parts are counted separately under each Item: the first
    // one under Item2 takes bit 0 of part_rows[2] and is Part0. The group must be an instance
    // group, as a static one has no instance record to read.
    const int32_t item = group_of(group)->instance->number;
    toka_node *part = make_instance(group, "Part", part_rows[item], group, action, params);
    if (part == nullptr) return 1;
    add_heap_property(part, "Size", ACCESS_RW, params[0]);
    return 0;
}

uint32_t do_LinkItem(toka_node *group, toka_node *action, char params[6][256]) {
    // The second parameter names the target relative to the group and the first names the link:
    // {"Fav", "Item2"} on ROOT makes ROOT/Fav. An unknown target ends in result 1 before anything
    // is made.
    toka_node *target = internal_get_node(group, params[1], NODE_GROUP);
    if (target == nullptr) return 1;
    return create_link(group, params[0], target, group, action, params) != nullptr ? 0 : 1;
}

// A read that notices the adapter's NIC functions changed, as a live handler does.
uint32_t handle_NoticesChange(toka_node *property, char buffer[256], uint32_t op) {
    // Operation 0 is the read, which is what a save does with each property; writes leave the flag
    // alone.
    if (op == 0) toka_glob.nic_change_pending = 1;
    return handle_internal_property(property, buffer, op);
}

const action_object add_item_action = {do_AddItem, 0, 2, {}};
const action_object link_item_action = {do_LinkItem, 0, 2, {}};

class SaveRestoreTest : public toka::test::LibraryTest {
  protected:
    void SetUp() override {
        // Has to be done before any Item is made and AddPart run. The base SetUp in turn comes
        // before build_schema, which needs ROOT to exist.
        add_part_action.handler = do_AddPart;
        LibraryTest::SetUp();
        build_schema();
    }

    // The static part of the schema: records owned by the test, payloads by the tree.
    void build_schema() {
        // Clearing the rows makes numbering start at 0 again, which is why restored Items can get
        // other numbers than they were saved with. Clearing statics_ destroys records that a tree
        // may point to, so the previous tree must be gone by now.
        std::memset(item_row, 0, sizeof item_row);
        std::memset(part_rows, 0, sizeof part_rows);
        statics_.clear();
        toka_node *root = get_node(0);
        toka_node *config = add_static(NODE_GROUP, "Config", root, new_group(nullptr));
        add_static(NODE_PROPERTY, "Mode", config, new_prop(ACCESS_RW, "auto"));
        add_static(NODE_PROPERTY, "Serial", config, new_prop(ACCESS_RO, "SN1"));
        add_static(NODE_PROPERTY, "Password", config, new_prop(ACCESS_RW, "hunter2", PROP_SECRET));
        add_static(NODE_ACTION, "AddItem", root, const_cast<action_object *>(&add_item_action));
        add_static(NODE_ACTION, "LinkItem", root, const_cast<action_object *>(&link_item_action));
    }

    toka_node *add_static(uint32_t kind, const char *name, toka_node *parent, void *payload) {
        // The tree keeps the address of this record. A deque leaves its elements where they are
        // when more are added at the end, whereas a vector would move them. The name is not copied
        // either, so it must be a literal or an entry of texts_.
        toka_node &n = statics_.emplace_back();
        n.kind = kind;
        n.name = const_cast<char *>(name);
        n.description = const_cast<char *>(name);
        n.parent = parent;
        n.payload = payload;
        EXPECT_GE(add_node(&n, tree()), 0);
        return &n;
    }

    // Runs an action's handler on a group as a client's action call would, with up to six parameters.
    static uint32_t act(const std::string &group, const char *action,
                        std::initializer_list<const char *> args) {
        // The result 99 tells a wrong path in the test from the handlers' own 0 and 1. The handler
        // is called directly, without the parameter checks of TOKA_do_action.
        toka_node *g = find_node(group);
        // For ROOT the action's name stands alone, without a leading slash: "" and "AddItem" give
        // "AddItem", while "Item2" and "AddPart" give "Item2/AddPart".
        toka_node *a = find_node(group.empty() ? action : group + "/" + action);
        if (g == nullptr || a == nullptr) return 99;
        // Zeroed so that slots without an argument are empty strings. The loop does not count, so
        // a call must not pass more than six arguments.
        action_param_block params = {};
        size_t i = 0;
        for (const char *arg : args) std::snprintf(params[i++], 256, "%s", arg);
        return action_of(a)->handler(g, a, params);
    }

    // Writes as a client would, through the library call, which wants the tag of the group as well
    // as that of the property. The group is the part before the last slash: "Config/Mode" gives
    // "Config", and a path without a slash gives ROOT.
    static uint32_t set(const std::string &path, const char *value) {
        const size_t slash = path.rfind('/');
        const std::string group = slash == std::string::npos ? "" : path.substr(0, slash);
        char buffer[256] = {};
        std::snprintf(buffer, sizeof buffer, "%s", value);
        return TOKA_set_property_val(static_cast<uint32_t>(toka::test::find_tag(group)),
                                     toka::test::find_tag(path), buffer, sizeof buffer);
    }

    // The mask selects properties by access: ACCESS_RW leaves out read-only ones such as Serial,
    // and 3 writes those too. Secret ones are left out under either.
    static std::string save(uint32_t mask) {
        FILE *stream = std::tmpfile();
        save_node(get_node(0), stream, mask);
        std::string text;
        // A stream that was written must be repositioned or flushed before it is read; this does
        // that and goes back to the start.
        std::rewind(stream);
        // The character is kept as an int so that a byte 0xFF in a value is not taken for EOF.
        for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
        std::fclose(stream);
        return text;
    }

    // A fresh library with the static schema, and the text replayed into it.
    void restore_into_fresh_tree(const std::string &text) {
        while (toka_client_count() > 0) TOKA_exit();
        // The loop above brings the client count to zero first, so the old tree no longer refers
        // to the static records when build_schema clears them.
        init();
        build_schema();
        restore(text);
    }

    // Replays onto whatever tree exists. The result is 0 even when records were skipped, so a test
    // has to look at the tree to learn what was applied.
    static void restore(const std::string &text) {
        FILE *stream = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), stream);
        std::rewind(stream);
        EXPECT_EQ(restore_hm(stream), 0u);
        std::fclose(stream);
    }

    // A line break that the save failed to encode would show up here as an extra line and upset
    // the comparison.
    static std::vector<std::string> lines(const std::string &text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    // Takes the value from the live tree, so that the tests need not know version texts. An
    // unreadable property gives "?". The value is not encoded here, so this only suits values
    // without separators, percent signs or line breaks.
    static std::string root_property_line(const char *name) {
        return std::string("PROPERTY|ROOT/") + name + "|" + toka::test::property_value(name).value_or("?");
    }

    std::deque<toka_node> statics_;
    std::deque<std::string> texts_;  // names of static records, alive as long as the records
};

TEST_F(SaveRestoreTest, RoundTripIntoAFreshTree) {
    ASSERT_EQ(act("", "AddItem", {"first", ""}), 0u);
    ASSERT_EQ(act("", "AddItem", {"a|b", "line1\nline2"}), 0u);
    ASSERT_EQ(act("", "AddItem", {"two", "50%\r\n"}), 0u);
    ASSERT_EQ(delete_node(find_node("Item0")), 0u);  // the saved tree has a gap: Item1, Item2
    ASSERT_EQ(act("Item2", "AddPart", {"42"}), 0u);
    ASSERT_EQ(act("", "LinkItem", {"Fav", "Item2"}), 0u);
    // Note now differs from the parameter its Item was made with, which shows below that the GROUP
    // record keeps the old text and the PROPERTY record the new one.
    ASSERT_EQ(set("Item1/Note", "changed\n"), 0u);
    ASSERT_EQ(set("Item1/Key", "s3cret"), 0u);
    ASSERT_EQ(set("Config/Mode", "manual|x\ny"), 0u);

    const std::string text = save(3);
    // Within a field, the separator, line feed, carriage return and percent sign are written as
    // %7C, %0A, %0D and %25, so "50%\r\n" becomes 50%25%0D%0A and each record stays on one line.
    // Key and Password have no line although the mask is 3. Part0 was given one parameter and its
    // record ends after it.
    const std::vector<std::string> expected = {
        // Persistent groups and links in creation order, each group with its own properties.
        "GROUP|ROOT/Item1|ROOT|ROOT/AddItem|a%7Cb|line1%0Aline2",
        "PROPERTY|ROOT/Item1/Label|a%7Cb",
        "PROPERTY|ROOT/Item1/Note|changed%0A",
        "PROPERTY|ROOT/Item1/State|idle",
        "GROUP|ROOT/Item2|ROOT|ROOT/AddItem|two|50%25%0D%0A",
        "PROPERTY|ROOT/Item2/Label|two",
        "PROPERTY|ROOT/Item2/Note|50%25%0D%0A",
        "PROPERTY|ROOT/Item2/State|idle",
        "GROUP|ROOT/Item2/Part0|ROOT/Item2|ROOT/Item2/AddPart|42",
        "PROPERTY|ROOT/Item2/Part0/Size|42",
        "SYMLINK|Fav|ROOT|ROOT/Item2",
        // Then the groups no action made, from ROOT down.
        root_property_line("TOKAServiceVersion"),
        root_property_line("TOKAHierarchyVersion"),
        root_property_line("TOKADebugLevel"),
        "PROPERTY|ROOT/Config/Mode|manual%7Cx%0Ay",
        "PROPERTY|ROOT/Config/Serial|SN1",
    };
    EXPECT_EQ(lines(text), expected) << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);

    restore_into_fresh_tree(text);
    // The saved Item1 and Item2 come back as Item0 and Item1, each with its own values.
    EXPECT_EQ(stored_value("Item0/Label"), "a|b");
    // AddItem first set this to "line1\nline2" from its parameters; the PROPERTY record that
    // follows then replaced it.
    EXPECT_EQ(stored_value("Item0/Note"), "changed\n");
    // The secret was not in the text, so Key has the empty value do_AddItem gives it, and Password
    // below has the schema's own.
    EXPECT_EQ(stored_value("Item0/Key"), "");
    EXPECT_EQ(stored_value("Item1/Label"), "two");
    EXPECT_EQ(stored_value("Item1/Note"), "50%\r\n");
    EXPECT_EQ(find_node("Item2"), nullptr);
    EXPECT_EQ(stored_value("Item1/Part0/Size"), "42");
    EXPECT_EQ(stored_value("Config/Mode"), "manual|x\ny");
    EXPECT_EQ(stored_value("Config/Password"), "hunter2");

    // The replayed action got the saved parameters, the slots after them empty.
    const group_payload *item0 = group_of(find_node("Item0"));
    EXPECT_STREQ(item0->params[0], "a|b");
    // The decoded parameter is kept as it was at creation, not as Note reads now, so a later save
    // would write the same parameters again.
    EXPECT_STREQ(item0->params[1], "line1\nline2");
    for (int i = 2; i < 6; ++i) EXPECT_STREQ(item0->params[i], "");

    // The link stands for the group it stood for, under that group's new name, and is not persistent.
    toka_node *fav = find_node("Fav");
    ASSERT_NE(fav, nullptr);
    ASSERT_EQ(fav->kind, static_cast<uint32_t>(NODE_LINK));
    // The record named ROOT/Item2, but that Item came back as Item1. Paths in the file must be
    // mapped to the new names before they are looked up.
    EXPECT_EQ(link_of(fav)->target, find_node("Item1"));
    EXPECT_EQ(link_of(fav)->persistency_priority, 0u);
}

TEST_F(SaveRestoreTest, TreeWithoutPersistentNodesWritesTheSecondPassOnly) {
    // This mask drops Serial and the two version properties of ROOT as read-only. Password is
    // writable, but secret.
    const std::vector<std::string> written = lines(save(ACCESS_RW));
    const std::vector<std::string> expected = {root_property_line("TOKADebugLevel"),
                                               "PROPERTY|ROOT/Config/Mode|auto"};
    EXPECT_EQ(written, expected);
    // The expected line above was read from the same tree and would also match a wrong value; the
    // literal pins it down.
    EXPECT_EQ(written.front(), "PROPERTY|ROOT/TOKADebugLevel|0");
}

TEST_F(SaveRestoreTest, RecordsThatCannotBeAppliedAreSkippedAndTheRestReplayed) {
    // Stands for a line far longer than any record. It must be skipped as a whole, without its
    // tail being taken up as a record of its own.
    const std::string long_line(20000, 'x');
    restore(
        "GARBAGE|ROOT/Config/Mode|bad\n"
        "property|ROOT/Config/Mode|lower-case kind\n"
        "PROPERTY|ROOT/Config/Mode\n"       // too few fields
        "PROPERTY|ROOT/Nowhere/Mode|bad\n"  // a group that does not exist
        "PROPERTY|ROOT|bad\n"               // a group named as a property
        "PROPERTY|ROOT/Config|bad\n"
        "GROUP|ROOT/Item0|ROOT|ROOT/Config/Mode|x\n"  // a property named as the action
        "GROUP|ROOT/Item0|ROOT/Nowhere|ROOT/AddItem|x\n"
        "SYMLINK|Bad|ROOT|ROOT/Nowhere\n"
        "SYMLINK||ROOT|ROOT/Config\n"
        "SYMLINK|ANameFarLongerThanANodeNameMayBeAtAll|ROOT|ROOT/Config\n" +
        long_line + "|PROPERTY\n" +
        "PROPERTY|ROOT/Config/Serial|read-only, set through its handler\n"
        "GROUP|ROOT/Item0|ROOT|ROOT/AddItem|made\n"
        "SYMLINK|Cfg|ROOT|ROOT/Config\n"
        "PROPERTY|ROOT/config/MODE|replayed\n"
        "PROPERTY|ROOT/Config/Mode|a save cut off in the mid");
    // The record that took effect spells the path ROOT/config/MODE, so names match without regard
    // to case. The unterminated line after it would have changed the value again.
    EXPECT_EQ(stored_value("Config/Mode"), "replayed") << "a last line without its end is not replayed";
    // Read-only binds clients, not the restore, which hands the value to the property's handler.
    EXPECT_EQ(stored_value("Config/Serial"), "read-only, set through its handler");
    EXPECT_EQ(stored_value("Item0/Label"), "made");
    // Of the three GROUP records only the last names a real group and a real action, so just one
    // Item exists. Had a bad one been run, there would be a second.
    EXPECT_EQ(find_node("Item1"), nullptr);
    ASSERT_NE(find_node("Cfg"), nullptr);
    EXPECT_EQ(find_node("Bad"), nullptr);
    EXPECT_EQ(find_node("ANameFarLongerThanANodeNameMayBeAtAll"), nullptr);
}

TEST_F(SaveRestoreTest, AValueTheCheckOfAWriteRefusesIsNotRestored) {
    toka_node *config = find_node("Config");
    // Starts from the string property of new_prop and overwrites type, permitted values and range.
    // For a number the range limits the value, for a string its length.
    const auto typed = [&](const char *name, uint8_t type, const char *value, const char *valid, int32_t min,
                           int32_t max) {
        prop_payload *p = new_prop(ACCESS_RW, value);
        p->type = type;
        p->valid_values = valid;
        p->min = min;
        p->max = max;
        add_static(NODE_PROPERTY, name, config, p);
    };
    typed("Timeout", VT_INTEGER, "30", "", 0, 3600);
    typed("State", VT_LIST, "Disabled", "Enabled,Disabled", 0, 0);
    typed("Peer", VT_IPV4, "10.0.0.1", "", 0, 0);
    typed("Name", VT_STRING, "abc", "", 1, 8);
    // The cases share one tree and run in order, so a refused value leaves what the case before it
    // stored. Timeout stays at 30 through three refusals, then 0x0A is read as hexadecimal and
    // stored as 10. List values match without regard to case and keep the spelling given. An empty
    // part of an IPv4 address counts as 0, an IPv6 address is written out in full, and Name takes
    // 1 to 8 characters.
    struct Case {
        const char *property, *saved, *restored;
    } cases[] = {
        {"Timeout", "99999", "30"},
        {"Timeout", "-1", "30"},
        {"Timeout", "12x", "30"},
        {"Timeout", "0x0A", "10"},
        {"State", "Enabledx", "Disabled"},
        {"State", "enabled", "enabled"},
        {"Peer", "0.0.0.0", "10.0.0.1"},
        {"Peer", "10..7.1", "10.0.7.1"},
        {"Peer", "fe80::1", "FE80:0000:0000:0000:0000:0000:0000:0001"},
        {"Name", "", "abc"},
        {"Name", "abcdefghi", "abc"},
        {"Name", "abcdefgh", "abcdefgh"},
    };
    for (const Case &c : cases) {
        restore(std::string("PROPERTY|ROOT/Config/") + c.property + "|" + c.saved + "\n");
        EXPECT_EQ(stored_value(std::string("Config/") + c.property), c.restored)
            << c.property << " " << c.saved;
    }
}

// A client that follows links must be able to rely on names it can join into paths and on links that
// lead out of the group they stand in; a save file is outside input and may hold anything.
TEST_F(SaveRestoreTest, LinksWithUnusableNamesOrIntoTheirOwnAncestorsAreSkipped) {
    ASSERT_EQ(act("", "AddItem", {"x", ""}), 0u);
    ASSERT_EQ(act("Item0", "AddPart", {"1"}), 0u);
    // Names are judged after decoding, so line%0Abreak fails for its line feed. Only "." and ".."
    // themselves are refused; "..x" is an ordinary name. Self, Up and Top point at their own group
    // or one above it. Round does so through ToItem, which leads to Item0, the parent of Part0, so
    // the check must look at the link's final target. ToItem has to come first for that record to
    // mean anything.
    restore(
        "SYMLINK|a/b|ROOT|ROOT/Config\n"
        "SYMLINK|.|ROOT|ROOT/Config\n"
        "SYMLINK|..|ROOT|ROOT/Config\n"
        "SYMLINK|line%0Abreak|ROOT|ROOT/Config\n"
        "SYMLINK|car%0Dreturn|ROOT|ROOT/Config\n"
        "SYMLINK|tab\there|ROOT|ROOT/Config\n"
        "SYMLINK|del\x7f|ROOT|ROOT/Config\n"
        "SYMLINK|Self|ROOT/Item0|ROOT/Item0\n"
        "SYMLINK|Up|ROOT/Item0/Part0|ROOT/Item0\n"
        "SYMLINK|Top|ROOT/Config|ROOT\n"
        "SYMLINK|ToItem|ROOT|ROOT/Item0\n"
        "SYMLINK|Round|ROOT/Item0/Part0|ROOT/ToItem\n"
        "SYMLINK|Sideways|ROOT/Item0/Part0|ROOT/Config\n"
        "SYMLINK|..x|ROOT|ROOT/Config\n"
        "PROPERTY|ROOT/Config/Mode|replayed\n");

    std::vector<std::string> links;
    const hm_hierarchy *h = tree();
    // Goes through all tags instead of looking in the expected groups, so a link that landed
    // elsewhere is found too. Free tags give a null node.
    for (int32_t tag = 0; tag < h->capacity; ++tag) {
        const toka_node *n = get_node(tag);
        if (n != nullptr && n->kind == NODE_LINK) links.push_back(n->name);
    }
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (std::vector<std::string>{"..x", "Sideways", "ToItem"}));
    EXPECT_EQ(link_of(find_node("Item0/Part0/Sideways"))->target, find_node("Config"));
    EXPECT_EQ(stored_value("Config/Mode"), "replayed");
}

TEST_F(SaveRestoreTest, ForgedRecordsInsideValuesStayValues) {
    ASSERT_EQ(act("", "AddItem", {"x", ""}), 0u);
    // Unencoded, this value would spread over three lines of the save, and two of them would be
    // complete records.
    ASSERT_EQ(
        set("Item0/Note", "v\nGROUP|ROOT/Item5|ROOT|ROOT/AddItem|forged\nPROPERTY|ROOT/Config/Mode|forged"),
        0u);
    restore_into_fresh_tree(save(ACCESS_RW));
    // The forged record says Item5, but a replayed action takes the first free number, so with
    // Item0 present it would have made Item1.
    EXPECT_EQ(find_node("Item1"), nullptr);
    EXPECT_EQ(stored_value("Config/Mode"), "auto");
    EXPECT_EQ(stored_value("Item0/Note"),
              "v\nGROUP|ROOT/Item5|ROOT|ROOT/AddItem|forged\nPROPERTY|ROOT/Config/Mode|forged");
}

TEST_F(SaveRestoreTest, RestoreReadsAStreamThatCannotSeek) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The value has 255 characters, the most a property holds, and the record 282 bytes. That fits
    // into a pipe at once; the write would otherwise block, since nothing reads until it has
    // returned.
    const std::string text = "PROPERTY|ROOT/Config/Mode|" + std::string(600, 'm').substr(0, 255) + "\n";
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    // The write end had to be closed first, or the reader would wait for more instead of seeing
    // the end. From here the stream owns the descriptor, and fclose closes it. A line reader that
    // moves back to retry a long line cannot do so on a pipe.
    FILE *stream = ::fdopen(fds[0], "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(restore_hm(stream), 0u);
    std::fclose(stream);
    EXPECT_EQ(stored_value("Config/Mode"), std::string(255, 'm'));
}

// The tree is rebuilt once the save has returned, not under it between two reads.
TEST_F(SaveRestoreTest, AChangeNoticedWhileSavingRebuildsTheTreeAfterTheSave) {
    toka_node *monitor = add_static(NODE_GROUP, "Monitor", get_node(0), new_group(nullptr));
    prop_payload *watch = new_prop(ACCESS_RW, "seen");
    watch->handler = handle_NoticesChange;
    add_static(NODE_PROPERTY, "Watch", monitor, watch);
    // Stands after Watch so that the save still has a property to read once the flag is up.
    add_static(NODE_PROPERTY, "Level", monitor, new_prop(ACCESS_RW, "high"));

    const std::vector<std::string> written = lines(save(ACCESS_RW));
    const std::vector<std::string> expected = {
        root_property_line("TOKADebugLevel"), "PROPERTY|ROOT/Config/Mode|auto",
        "PROPERTY|ROOT/Monitor/Watch|seen", "PROPERTY|ROOT/Monitor/Level|high"};
    EXPECT_EQ(written, expected);
    // Payloads belong to the tree, so watch must not be used after the save.
    EXPECT_EQ(toka_glob.nic_change_pending, 0) << "the save's return rebuilt the tree";
}

// A group can outlive the group its action ran on (a target found through a portal that was deleted
// since): the save no longer knows how it was made and writes only its properties.
TEST_F(SaveRestoreTest, GroupWhoseCreatorWasDeletedIsSavedByItsPropertiesOnly) {
    ASSERT_EQ(act("", "AddItem", {"maker", ""}), 0u);
    action_param_block params = {};
    std::snprintf(params[0], sizeof params[0], "%s", "orphan");
    // Placed directly under ROOT but with Item0 as its creator, so deleting Item0 does not take it
    // along. Item0 still holds number 0 at this point, hence Item1.
    toka_node *orphan =
        make_instance(get_node(0), "Item", item_row, find_node("Item0"), find_node("Item0/AddPart"), params);
    ASSERT_NE(orphan, nullptr);
    add_heap_property(orphan, "Label", ACCESS_RW, "orphan");
    ASSERT_EQ(delete_node(find_node("Item0")), 0u);

    const std::vector<std::string> written = lines(save(ACCESS_RW));
    // The orphan still comes first, among the persistent groups, but without a GROUP record in
    // front of its property.
    const std::vector<std::string> expected = {"PROPERTY|ROOT/Item1/Label|orphan",
                                               root_property_line("TOKADebugLevel"),
                                               "PROPERTY|ROOT/Config/Mode|auto"};
    EXPECT_EQ(written, expected);
}

TEST_F(SaveRestoreTest, PathsNameNodesWithoutRegardToCaseAndFollowLinks) {
    ASSERT_EQ(act("", "AddItem", {"x", ""}), 0u);
    ASSERT_EQ(act("", "LinkItem", {"Fav", "Item0"}), 0u);
    char path[256];
    get_full_path(find_node("Item0/Label"), path);
    EXPECT_STREQ(path, "ROOT/Item0/Label");
    get_full_path(get_node(0), path);
    EXPECT_STREQ(path, "ROOT");

    EXPECT_EQ(internal_get_node_path("ROOT", NODE_GROUP), get_node(0));
    // In a path of several parts the first stands for ROOT whatever it says, yet a lone part other
    // than ROOT, as in "Item0" below, finds nothing.
    EXPECT_EQ(internal_get_node_path("anything/item0/LABEL", NODE_PROPERTY), find_node("Item0/Label"));
    EXPECT_EQ(internal_get_node_path("ROOT/Fav/Label", NODE_PROPERTY), find_node("Item0/Label"));
    // A node of another kind than the one asked for counts as not found. Nor does "Item" without
    // its number match an instance.
    EXPECT_EQ(internal_get_node_path("ROOT/Item0/Label", NODE_GROUP), nullptr);
    EXPECT_EQ(internal_get_node_path("ROOT/Item", NODE_GROUP), nullptr);
    EXPECT_EQ(internal_get_node_path("Item0", NODE_GROUP), nullptr);
    EXPECT_EQ(internal_get_node_path("ROOT/Nowhere/Label", NODE_PROPERTY), nullptr);
}

TEST_F(SaveRestoreTest, DeepPathsAreCutAt255Characters) {
    toka_node *parent = get_node(0);
    std::string full = "ROOT";
    // Eight names of 34 characters, each after a slash, make 4 + 8 * 35 = 284 characters. The cut
    // at 255 falls inside the last name, after its fifth letter, and leaves room for the NUL in
    // the 256-byte buffer.
    for (char c = 'a'; c < 'a' + 8; ++c) {
        const std::string &name = texts_.emplace_back(34, c);
        parent = add_static(NODE_GROUP, name.c_str(), parent, new_group(nullptr));
        full += "/" + name;
    }
    char path[256];
    get_full_path(parent, path);
    EXPECT_EQ(std::string(path), full.substr(0, 255));
}

TEST(SaveRestoreLines, ReadingLines) {
    FILE *stream = std::tmpfile();
    const std::string long_line(300, 'l');
    const std::string text = "short\n\n" + long_line + "\nlast";
    std::fwrite(text.data(), 1, text.size(), stream);
    std::rewind(stream);
    // Too small for the 300-character line but large enough for the others, so results 1 (a line),
    // 2 (too long) and 0 (no complete line left) all occur.
    char small[250];
    EXPECT_EQ(toka_get_line(stream, small, sizeof small), 1u);
    EXPECT_STREQ(small, "short");
    EXPECT_EQ(toka_get_line(stream, small, sizeof small), 1u);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(toka_get_line(stream, small, sizeof small), 2u);  // too long: moved back for a retry
    char big[500];
    EXPECT_EQ(toka_get_line(stream, big, sizeof big), 1u);
    EXPECT_EQ(std::string(big), long_line);
    EXPECT_EQ(toka_get_line(stream, small, sizeof small), 0u) << "a last line without its newline is dropped";
    EXPECT_STREQ(small, "");
    std::fclose(stream);
}

TEST(SaveRestoreLines, SplittingFields) {
    struct Case {
        const char *text;
        uint32_t fields;
    };
    // The count is one more than the number of separators, and empty fields count: "a|b||c" has
    // three separators and four fields, and an empty text is one empty field. Only a null text has
    // none.
    for (const Case &c : {Case{"a|b||c", 4}, Case{"", 1}, Case{"|", 2}, Case{"abc", 1}}) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s", c.text);
        EXPECT_EQ(toka_split(buffer, '|'), c.fields) << c.text;
    }
    EXPECT_EQ(toka_split(nullptr, '|'), 0u);
}

}  // namespace

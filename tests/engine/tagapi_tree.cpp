/*
 * Builds the tree that the tag-API suites run on. Constant templates describe a box and its items,
 * and SetUp turns them into two boxes, then adds two hand-filled action nodes and the links, in
 * that order because a link needs its target to exist. The handlers named in the templates copy
 * what they receive into one global recorder and take their answers from it, so a test steers them
 * by setting its fields before calling the engine. SetUp and TearDown both reset that recorder, so
 * no answer or call carries over between tests.
 */
#include "tagapi_tree.h"

#include <cstdlib>
#include <cstring>

#include "engine/status.h"
#include "engine/tree.h"
#include "schema/template.h"
#include "support/tree_helpers.h"

namespace tagapi {

Recorder recorder;

namespace {

using toka::schema::action;
using toka::schema::action_object_of;
using toka::schema::Child;
using toka::schema::group;
using toka::schema::InstanceTemplate;
using toka::schema::parameter;
using toka::schema::prop;
using toka::test::add_link;
using toka::test::build;

// The call is logged before the answer is chosen, so a refused call still shows up in the
// recorder. On a read the logged value is what the buffer held on entry, not the value handed
// back. A forced result returns before the stored value is read or written.
uint32_t record_property(toka_node *p, char buffer[256], uint32_t op) {
    recorder.property_calls.push_back({p, op, std::string(buffer, strnlen(buffer, 256))});
    if (recorder.property_result != 0) {
        toka_set_last_status(recorder.property_result, "handler said no");
        return recorder.property_result;
    }
    return handle_internal_property(p, buffer, op);
}

// Fills the whole buffer: 255 characters and the NUL.
uint32_t read_long(toka_node *, char buffer[256], uint32_t) {
    std::memset(buffer, 'L', 255);
    buffer[255] = '\0';
    return 0;
}

uint32_t refresh_settings(toka_node *settings);

// Copies the slots, since the array belongs to the caller and tests look at them after the handler
// has returned. Slot 1 is also checked over all 256 bytes: the string copy stops at the first NUL
// and would hide leftovers behind it.
ActionCall capture(toka_node *g, toka_node *a, char params[6][256]) {
    ActionCall call{g, a, {}, true};
    for (int i = 0; i < 6; ++i) call.params.emplace_back(params[i], strnlen(params[i], 256));
    for (int i = 0; i < 256; ++i) call.slot1_all_zero = call.slot1_all_zero && params[1][i] == 0;
    return call;
}

uint32_t do_Record(toka_node *g, toka_node *a, char params[6][256]) {
    recorder.action_calls.push_back(capture(g, a, params));
    if (recorder.action_result != 0) toka_set_last_status(recorder.action_result, "handler said no");
    return recorder.action_result;
}

constexpr Child kItem[] = {
    prop("Value", ACCESS_RW, VT_STRING, "", "", 0, 32, handle_internal_property, "A value of the item."),
};
constexpr InstanceTemplate kItemTemplate{"Item", "An item of a box.", nullptr, 8192, "Box", kItem};

// An empty Count falls back to spawn_count; "3" makes three items whatever spawn_count says. When
// a build fails the loop stops, the items already made stay, after_spawn still runs, and 1 is
// returned in preference to action_result.
uint32_t do_Spawn(toka_node *g, toka_node *a, char params[6][256]) {
    recorder.action_calls.push_back(capture(g, a, params));
    const int count = params[0][0] != '\0' ? std::atoi(params[0]) : recorder.spawn_count;
    uint32_t result = 0;
    for (int i = 0; i < count; ++i) {
        if (build(kItemTemplate, g, g, a, params) == nullptr) {
            result = 1;
            break;
        }
    }
    if (recorder.after_spawn != nullptr) recorder.after_spawn(g);
    if (recorder.action_result != 0) toka_set_last_status(recorder.action_result, "handler said no");
    return result != 0 ? result : recorder.action_result;
}

uint32_t refresh_settings(toka_node *settings) {
    ++recorder.refreshes;
    for (int i = 0; i < recorder.refresh_items; ++i) {
        // The items become siblings of the Settings group being refreshed, and no creator or
        // action is passed, unlike in do_Spawn.
        build(kItemTemplate, settings->parent);
    }
    return 5;
}

constexpr action_object kResetAction = action_object_of(do_Record);
constexpr action_object kConfigureAction = action_object_of(
    do_Record, {
                   parameter("Host", true, VT_IPV4, "", 0, 0, "The host address."),
                   parameter("Port", false, VT_INTEGER, "", 1, 65535, "The port number."),
                   parameter("Label", false, VT_STRING, "", 1, 8, "A label of one to eight characters."),
               });
constexpr action_object kSpawnAction =
    action_object_of(do_Spawn, {parameter("Count", false, VT_INTEGER, "", 0, 5000, "How many items.")});
constexpr action_object kStubAction = action_object_of(nullptr);

constexpr action_object make_global() {
    action_object o = action_object_of(do_Record, {parameter("Scope", false, VT_LIST, "All,One", 0, 0, "")});
    o.global = 1;
    return o;
}
constexpr action_object kGlobalAction = make_global();
constexpr action_object kLocalAction = action_object_of(do_Record);

constexpr Child kSettings[] = {
    prop("Level", ACCESS_RW, VT_INTEGER, "3", "", 0, 6, record_property, "The level."),
};

constexpr Child kBox[] = {
    prop("Name", ACCESS_RW, VT_STRING, "box", "", 1, 16, record_property, "The name of the box."),
    prop("Count", ACCESS_RW, VT_INTEGER, "1", "", 1, 10, record_property, "How many things."),
    prop("Address", ACCESS_RW, VT_IPV4, "10.0.0.1", "", 0, 0, record_property, "The address."),
    prop("Mask", ACCESS_RW, VT_MASK, "255.255.255.0", "", 0, 0, record_property, "The mask."),
    prop("Mode", ACCESS_RW, VT_LIST, "Enable", "Enable,Disable", 0, 0, record_property, "The mode."),
    prop("Serial", ACCESS_RO, VT_STRING, "SN-1", "", 1, 32, record_property, "The serial number."),
    prop("Secret", ACCESS_RW, VT_STRING, "", "", 0, 32, record_property, "The secret.", PROP_SECRET),
    prop("Raw", ACCESS_RW, 9, "raw", "", 0, 0, record_property, "Unchecked text."),
    prop("Bare", ACCESS_RW, VT_STRING, "bare", "", 0, 255, nullptr, "A property without handler."),
    prop("Long", ACCESS_RO, VT_STRING, "", "", 0, 255, read_long, "A long value."),
    group("Settings", "The settings.", kSettings, refresh_settings),
    action("Reset", kResetAction, "Resets the box."),
    action("Configure", kConfigureAction, "Configures the box."),
    action("Spawn", kSpawnAction, "Makes items."),
    action("Stub", kStubAction, "Not implemented."),
};
constexpr InstanceTemplate kBoxTemplate{"Box", "A box.", nullptr, 8, "", kBox};

// Fills a node that the fixture owns, instead of having build make one. The casts only drop const
// to fit the node's field types; the strings and the action object are constants and must not be
// written through the node.
void static_action(toka_node &n, const char *name, const action_object &object) {
    n = toka_node{};
    n.kind = NODE_ACTION;
    n.name = const_cast<char *>(name);
    n.description = const_cast<char *>("An action under ROOT.");
    n.parent = get_node(0);
    n.payload = const_cast<action_object *>(&object);
}

}  // namespace

void TagApiTest::SetUp() {
    recorder = Recorder{};
    LibraryTest::SetUp();
    // The first box must become Box0 and the second Box1, as the link plan finds both by name.
    ASSERT_NE(make_box(), nullptr);
    ASSERT_NE(make_box(), nullptr);
    hm_hierarchy *h = hm_find_hierarchy_by_node(get_node(0));
    ASSERT_NE(h, nullptr);
    static_action(global_action_, "Sweep", kGlobalAction);
    ASSERT_GT(add_node(&global_action_, h), 0);
    static_action(local_action_, "Local", kLocalAction);
    ASSERT_GT(add_node(&local_action_, h), 0);

    toka_node *box0 = node("Box0");
    struct LinkPlan {
        toka_node *parent;
        const char *name;
        const char *target;
    } links[] = {
        {box0, "AliasName", "Box0/Name"},     {box0, "AliasSerial", "Box0/Serial"},
        {box0, "ForeignName", "Box1/Name"},   {box0, "AliasReset", "Box0/Reset"},
        {box0, "ForeignReset", "Box1/Reset"}, {box0, "AliasSettings", "Box0/Settings"},
        {get_node(0), "BoxLink", "Box1"},
    };
    for (const LinkPlan &l : links) {
        ASSERT_NE(add_link(l.parent, l.name, node(l.target)), nullptr) << l.name;
    }
    // Building the tree may have called property handlers; tests that expect exactly one call need
    // to start from an empty list.
    recorder.property_calls.clear();
}

void TagApiTest::TearDown() {
    LibraryTest::TearDown();
    recorder = Recorder{};
}

toka_node *TagApiTest::node(const std::string &path) {
    return toka::test::find_node(path);
}

int32_t TagApiTest::tag(const std::string &path) {
    return toka::test::find_tag(path);
}

toka_node *TagApiTest::make_box() {
    return build(kBoxTemplate, get_node(0));
}

toka_node *TagApiTest::make_item(toka_node *box, toka_node *creator, toka_node *action, char params[6][256]) {
    return build(kItemTemplate, box, creator, action, params);
}

void TagApiTest::clear_block(char block[6][256]) {
    // A slot becomes 0xFF followed by 255 zeros, which keeps "not given" apart from an empty text.
    // The size is spelled out as 1536 bytes because sizeof on the array parameter would give the
    // size of a pointer.
    std::memset(block, 0, 6 * 256);
    for (int i = 0; i < 6; ++i) block[i][0] = static_cast<char>(0xFF);
}

}  // namespace tagapi

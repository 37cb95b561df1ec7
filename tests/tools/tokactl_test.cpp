// tokactl on a prepared tree: its commands run in process against a small tree under ROOT, and the
// built program runs against a fresh host root.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/status.h"
#include "engine/tree.h"
#include "schema/template.h"
#include "support/fixture.h"
#include "support/tree_helpers.h"
#include "tokactl_runner.h"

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
using toka::test::stored_value;

// Builds a small rack under ROOT and runs tokactl on it, comparing its text, JSON, messages and
// exit codes with what the tables below declare. The property handlers take op 0 as a read and op
// 1 as a write; some refuse, fail or leave a note through the last status, and pass the rest to
// handle_internal_property. The Tokactl fixture builds the rack and two links before each test, so
// no test sees another's writes. Tests check writes with stored_value, which does not depend on
// tokactl's own output. The last test runs the built program instead.
uint32_t refused_write(toka_node *p, char buffer[256], uint32_t op) {
    if (op == 1) {
        toka_set_last_status(77, "The drive refused the value.");
        return 77;
    }
    return handle_internal_property(p, buffer, op);
}

// Fails each read with 78 and leaves the buffer alone. Sensor uses it to show that get ends with
// exit code 1 on such a failure, while tree notes the failure in the node's place and goes on.
uint32_t failing_read(toka_node *p, char buffer[256], uint32_t op) {
    if (op == 0) {
        toka_set_last_status(78, "The sensor did not answer.");
        return 78;
    }
    return handle_internal_property(p, buffer, op);
}

// Stores the value and still leaves status 55 while returning 0. tokactl therefore has to judge
// success by the returned code and show the status as a note. The status is set after the ordinary
// handler has run, so nothing that handler leaves can replace it.
uint32_t informing_write(toka_node *p, char buffer[256], uint32_t op) {
    handle_internal_property(p, buffer, op);
    if (op == 1) toka_set_last_status(55, "Reboot to apply.");
    return 0;
}

// The reading twin of informing_write: the value is in the buffer and the call returns 0, with
// status 56 beside it.
uint32_t informing_read(toka_node *p, char buffer[256], uint32_t op) {
    handle_internal_property(p, buffer, op);
    if (op == 0) toka_set_last_status(56, "The value is an estimate.");
    return 0;
}

// The lower bound is 0 because a shelf exists with an empty label until do_AddShelf fills it; the
// action's own parameter asks for at least one character.
constexpr Child kShelf[] = {
    prop("Label", ACCESS_RW, VT_STRING, "", "", 0, 16, handle_internal_property, "The shelf's label."),
};
// An instance is named after its template with a number behind it, so the first shelf added to the
// rack is Shelf0.
constexpr InstanceTemplate kShelfTemplate{"Shelf", "A shelf.", nullptr, 16, "Rack", kShelf};

// The slots of params follow the order of the declarations in kAddShelf, not the order on the
// command line: Label is declared first and so arrives in params[0]. Reordering the declarations
// means changing the index here. The label can be set only once the shelf is built, and a failed
// build returns 1 before that.
uint32_t do_AddShelf(toka_node *g, toka_node *a, char params[6][256]) {
    toka_node *shelf = build(kShelfTemplate, g, g, a, params);
    if (shelf == nullptr) return 1;
    internal_set_property(shelf, "Label", params[0]);
    return 0;
}

// One mandatory string and one optional list, so that both kinds of rule get printed. The tree
// puts the optional one in brackets, as in AddShelf(Label, [Side]), and the 0 and 0 given as the
// list's bounds are never shown.
constexpr action_object kAddShelf = action_object_of(
    do_AddShelf, {
                     parameter("Label", true, VT_STRING, "", 1, 16, "The new shelf's label."),
                     parameter("Side", false, VT_LIST, "Left,Right", 0, 0, "Where it goes."),
                 });

// A handler whose own check is tighter than the template's, as ConfigureCHAP's is for its secrets.
uint32_t do_Relabel(toka_node *, toka_node *, char params[6][256]) {
    // The value "abcdefgh" has 8 characters, so it passes the declared 1 to 16 and is refused
    // here. The tests then expect tokactl to name 2 to 4, which the declared bounds do not
    // contain, so the wording of this message is part of what is tested.
    const size_t length = std::strlen(params[0]);
    if (length < 2 || length > 4) {
        toka_set_last_status(8, "Label: Number of characters should be from 2 to 4.");
        return 8;
    }
    // The value "a,b" has 3 characters, so it gets past the length check and reaches this one. The
    // text goes beyond a bare "Invalid value.", and the tests expect tokactl to add no rule of its
    // own after it.
    if (std::strchr(params[0], ',') != nullptr) {
        toka_set_last_status(6, "Label: Invalid value. A label holds no comma.");
        return 6;
    }
    return 0;
}

// The declared bounds have to stay wider than the handler's 2 to 4. If they were equal, the
// library would refuse the value first and the handler's own message would never be seen.
constexpr action_object kRelabel = action_object_of(
    do_Relabel, {parameter("Label", true, VT_STRING, "", 1, 16, "The label, of 2 to 4 characters.")});

// A single read-only value that can be reached as Rack0/Power/Watts and, through the link, as
// Rack0/Supply/Watts.
constexpr Child kPower[] = {
    prop("Watts", ACCESS_RO, VT_INTEGER, "450", "", 0, 2000, handle_internal_property, "Power drawn."),
};

// The defaults, bounds and order here are repeated in expected texts throughout the tests: Slots
// starts at 4 within 1..42, and Name has to come first because several tests look for it right
// after the Rack0 line. Locked, Layout, Sensor and Drift each carry one of the special handlers.
// Password is the one secret and starts empty.
constexpr Child kRack[] = {
    prop("Name", ACCESS_RW, VT_STRING, "rack", "", 1, 16, handle_internal_property, "The rack's name."),
    prop("Serial", ACCESS_RO, VT_STRING, "R-100", "", 1, 32, handle_internal_property, "Serial number."),
    prop("Mode", ACCESS_RW, VT_LIST, "Auto", "Auto,Manual", 0, 0, handle_internal_property, "The mode."),
    prop("Slots", ACCESS_RW, VT_INTEGER, "4", "", 1, 42, handle_internal_property, "Slots in use."),
    prop("Password", ACCESS_RW, VT_STRING, "", "", 0, 32, handle_internal_property, "The password.",
         PROP_SECRET),
    prop("Locked", ACCESS_RW, VT_STRING, "no", "", 0, 8, refused_write, "Refuses writes."),
    prop("Layout", ACCESS_RW, VT_STRING, "flat", "", 0, 8, informing_write, "Takes effect later."),
    prop("Sensor", ACCESS_RO, VT_INTEGER, "0", "", 0, 100, failing_read, "Fails to read."),
    prop("Drift", ACCESS_RO, VT_INTEGER, "3", "", 0, 100, informing_read, "Reads with a note."),
    group("Power", "Power supply.", kPower),
    action("AddShelf", kAddShelf, "Adds a shelf."),
    action("Relabel", kRelabel, "Changes the label."),
};
constexpr InstanceTemplate kRackTemplate{"Rack", "A rack.", nullptr, 4, "", kRack};

// Adds the rack and its links to the tree that the base fixture prepares, so the base SetUp has to
// run before node 0 is asked for. Supply points from the rack to its own Power group, and Up
// points from Power back to the rack, which closes a loop. A failed ASSERT in SetUp keeps the test
// body from running on a half-built tree.
class Tokactl : public toka::test::LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        ASSERT_NE(build(kRackTemplate, get_node(0)), nullptr);
        toka_node *rack = toka::test::find_node("Rack0");
        toka_node *power = toka::test::find_node("Rack0/Power");
        ASSERT_NE(add_link(rack, "Supply", power), nullptr);
        // A link back up the tree, as a hierarchy restore may leave one.
        ASSERT_NE(add_link(power, "Up", rack), nullptr);
    }

    using Result = toka::test::TokactlResult;
    static Result tokactl(const std::vector<std::string> &args) { return toka::test::run_tokactl(args); }
};

TEST_F(Tokactl, TreeShowsValuesAccessActionsAndSubgroups) {
    const Result r = tokactl({"tree"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Each entry carries its indentation and access mark. The Password line has nothing between "=
    // " and the two spaces before [RW], because an empty secret is shown empty rather than masked.
    const char *const lines[] = {
        "ROOT/\n",
        "  TOKAHierarchyVersion = 0  [RO]\n",
        "  Rack0/\n",
        "    Name = rack  [RW]\n",
        "    Serial = R-100  [RO]\n",
        "    Password =   [RW]\n",
        "    AddShelf(Label, [Side])\n",
    };
    for (const char *line : lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(Tokactl, TreeFollowsLinksButNeverIntoAGroupItIsInside) {
    // From Rack0 the walk enters Power and meets Up, which leads to a group it is already inside,
    // so it stops there. Supply leads to Power, which is not around it, so Power's contents are
    // printed a second time, with Up again at their end. Without this rule the walk would circle
    // through Rack0, Power and Up for ever.
    const std::string up = "Up/  (link to Rack0, not followed: the tree is inside it)\n";
    Result r = tokactl({"tree"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("    Power/\n      Watts = 450  [RO]\n      " + up +
                         "    Supply/  (link to Rack0/Power)\n"
                         "      Watts = 450  [RO]\n      " +
                         up),
              std::string::npos)
        << r.out;

    // Started below the group the link leads to, the walk is inside it all the same.
    r = tokactl({"tree", "Rack0/Power"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Rack0/Power/\n  Watts = 450  [RO]\n  " + up);

    // Named itself, a link is walked, and the link inside leads back into it.
    r = tokactl({"tree", "Rack0/Power/Up"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Rack0/Power/Up/  (link to Rack0)\n  Name = rack  [RW]\n", 0), 0u) << r.out;
    // The walk goes from Up, standing for the rack, into Power and meets Up again two levels down,
    // hence the four spaces.
    EXPECT_NE(r.out.find("    Up/  (link to Rack0, not followed"), std::string::npos) << r.out;
}

TEST_F(Tokactl, TreeWithDetailsAddsTypesBoundsAndParameterRules) {
    // The path is given in lower case, yet the output has the node's own spelling. Starting at the
    // rack also moves its lines two spaces left of where the whole tree prints them.
    const Result r = tokactl({"--details", "tree", "rack0"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Rack0/\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Slots = 4  [RW, integer 1..42]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Name = rack  [RW, string 1..16 characters]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Mode = Auto  [RW, list {Auto,Manual}]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("AddShelf(Label: string 1..16 characters, [Side: list {Left,Right}])"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("TOKADebugLevel"), std::string::npos) << "only the subtree";
}

TEST_F(Tokactl, GetAndSetGoThroughTheLibrarysChecks) {
    Result r = tokactl({"get", "Rack0/Slots"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "4\n");

    // Path names match without regard to case, and the value is then read from the tree itself
    // rather than through another get.
    r = tokactl({"set", "RACK0/slots", "12"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(stored_value("Rack0/Slots"), "12");

    // The first three refusals come from the declared range, list and access; the fourth comes
    // from refused_write, whose own status and text have to get through unchanged.
    struct Case {
        const char *path;
        const char *value;
        const char *message;
    } refusals[] = {
        {"Rack0/Slots", "43", "status 7: Value out of range. Valid range is from 1 to 42."},
        {"Rack0/Mode", "Off", "status 6: Invalid value."},
        {"Rack0/Serial", "x", "status 10: Read only property"},
        {"Rack0/Locked", "yes", "status 77: The drive refused the value."},
    };
    for (const Case &c : refusals) {
        r = tokactl({"set", c.path, c.value});
        EXPECT_EQ(r.code, 1) << c.path;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }

    // The write succeeded, so the code stays 0 although a status was left, and that status is
    // printed as a note on standard error.
    r = tokactl({"set", "Rack0/Layout", "tall"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "note: status 55: Reboot to apply.\n") << "information after a success is no error";
}

TEST_F(Tokactl, ARefusedValueIsFollowedByWhatTheNodeDeclares) {
    // The rules cover an integer, a list and a string, for properties and for action parameters
    // alike. Slots is refused both for 43, which is out of range, and for x, which is no number,
    // and the same rule answers both.
    struct Case {
        std::vector<std::string> args;
        const char *rule;
    } cases[] = {
        {{"set", "Rack0/Slots", "43"}, "tokactl: 'Rack0/Slots' takes an integer from 1 to 42\n"},
        {{"set", "Rack0/Slots", "x"}, "tokactl: 'Rack0/Slots' takes an integer from 1 to 42\n"},
        {{"set", "Rack0/Mode", "Off"}, "tokactl: 'Rack0/Mode' takes one of {Auto,Manual}\n"},
        {{"set", "Rack0/Name", ""}, "tokactl: 'Rack0/Name' takes a string of 1 to 16 characters\n"},
        {{"do", "Rack0", "AddShelf", "Label=x", "Side=Up"},
         "tokactl: parameter 'Side' takes one of {Left,Right}\n"},
        {{"do", "Rack0", "AddShelf", "Label="},
         "tokactl: parameter 'Label' takes a string of 1 to 16 characters\n"},
        // The handler's own bound, as its message says it, not the template's.
        {{"do", "Rack0", "Relabel", "Label=abcdefgh"},
         "tokactl: parameter 'Label' takes a string of 2 to 4 characters\n"},
    };
    for (const Case &c : cases) {
        const Result r = tokactl(c.args);
        EXPECT_EQ(r.code, 1) << c.rule;
        // The library's own message first, then the rule.
        const size_t status = r.err.find("failed: status ");
        const size_t rule = r.err.find(c.rule);
        // find gives npos, the largest size_t, for a missing text. A missing rule would therefore
        // still pass the order check below, so both positions are first checked to be real.
        EXPECT_NE(status, std::string::npos) << r.err;
        EXPECT_NE(rule, std::string::npos) << r.err;
        EXPECT_LT(status, rule) << r.err;
    }
    // A refusal that is no validation names no rule, nor does a handler's own invalid-value text,
    // which says more than the declaration does.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"set", "Rack0/Locked", "yes"},
          std::vector<std::string>{"do", "Rack0", "Relabel", "Label=a,b"}}) {
        const Result r = tokactl(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.find(" takes "), std::string::npos) << r.err;
    }
    // In JSON the handler's bounds arrive as the numbers 2 and 4 next to the sentence, so a caller
    // need not take the text apart.
    const nlohmann::json refused =
        nlohmann::json::parse(tokactl({"-j", "do", "Rack0", "Relabel", "Label=abcdefgh"}).out);
    EXPECT_EQ(refused["takes"], nlohmann::json::parse(R"({"parameter":"Label","type":"string","min":2,"max":4,
                                   "text":"a string of 2 to 4 characters"})"));
}

TEST_F(Tokactl, ExitCodesTellDoneRefusedAndUsage) {
    // Code 1 means that the library or a handler was asked and said no; code 2 means that the
    // request itself could not be used. A path that names no node counts as the latter. --force
    // without a batch is refused, as is a batch together with a command.
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"get", "Rack0/Name"}, 0},
        {{"set", "Rack0/Name", "east"}, 0},
        {{"--help"}, 0},
        {{"set", "Rack0/Serial", "x"}, 1},
        {{"set", "Rack0/Locked", "yes"}, 1},
        {{"do", "Rack0", "AddShelf", "Side=Left"}, 1},
        {{"get", "Rack0/Nothing"}, 2},
        {{"get"}, 2},
        {{"fly"}, 2},
        {{"--simulate", "", "tree"}, 2},
        {{"--root", "", "tree"}, 2},
        {{"--force", "tree"}, 2},
        {{"--batch", "-", "tree"}, 2},
        {{"--batch", "/nonexistent/commands"}, 2},
    };
    for (const Case &c : cases) {
        const Result r = tokactl(c.args);
        // The empty check guards args[0], should a case without words be added.
        EXPECT_EQ(r.code, c.code) << (c.args.empty() ? "" : c.args[0]) << " " << r.err;
    }
}

TEST_F(Tokactl, ASecretIsShownMasked) {
    // The mask has eight asterisks for a value of 14 characters, so not even the length shows. The
    // value has to be set first, since an empty secret is not masked.
    ASSERT_EQ(tokactl({"set", "Rack0/Password", "hunter2hunter2"}).code, 0);
    const Result r = tokactl({"get", "Rack0/Password"});
    EXPECT_EQ(r.out, "********\n");
    EXPECT_EQ(tokactl({"tree", "Rack0"}).out.find("hunter2"), std::string::npos);
}

TEST_F(Tokactl, DoRunsAnActionWithNamedParametersAndReportsNewGroups) {
    // Action and parameter names match without regard to case, as path names do.
    Result r = tokactl({"do", "Rack0", "addshelf", "label=top", "Side=Left"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The tag is looked up rather than written down, because it depends on the nodes made before
    // this one. A lookup that fails must not be compared with the output, hence the ASSERT.
    const int32_t shelf = toka::test::find_tag("Rack0/Shelf0");
    ASSERT_GT(shelf, 0);
    EXPECT_EQ(r.out, "created Rack0/Shelf0  (tag " + std::to_string(shelf) + ")\n");
    EXPECT_EQ(stored_value("Rack0/Shelf0/Label"), "top");

    // A missing mandatory parameter and a bad list value are refused by the library, with statuses
    // 9 and 6. An unknown parameter name, a word without '=' and an unknown action do not get that
    // far and end with code 2.
    r = tokactl({"do", "Rack0", "AddShelf", "Side=Left"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("status 9: Label: Parameter missing."), std::string::npos) << r.err;
    r = tokactl({"do", "Rack0", "AddShelf", "Label=x", "Side=Up"});
    EXPECT_NE(r.err.find("status 6: Side: Invalid value."), std::string::npos) << r.err;
    EXPECT_EQ(tokactl({"do", "Rack0", "AddShelf", "Colour=red"}).code, 2);
    EXPECT_EQ(tokactl({"do", "Rack0", "AddShelf", "Label"}).code, 2);
    EXPECT_EQ(tokactl({"do", "Rack0", "Explode"}).code, 2);
}

TEST_F(Tokactl, DescribeShowsKindTypeAndParameters) {
    Result r = tokactl({"describe", "Rack0/Slots"});
    ASSERT_EQ(r.code, 0);
    // The whole text is compared here, so a field added to the description of a property shows up
    // as a failure.
    EXPECT_EQ(r.out,
              "Rack0/Slots\n  kind: property\n  description: Slots in use.\n  type: integer 1..42\n"
              "  access: read-write\n");
    r = tokactl({"describe", "Rack0/AddShelf"});
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("  parameters: 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    Label (mandatory, string 1..16 characters): The new shelf's label.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("    Side (optional, list, one of Left,Right): Where it goes.\n"), std::string::npos)
        << r.out;
    r = tokactl({"describe", "Rack0/Mode"});
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("  type: list\n  valid values: Auto,Manual\n"), std::string::npos) << r.out;
    // The path goes through the link, and the answer is that of the property behind it.
    r = tokactl({"describe", "Rack0/Supply/Watts"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("  access: read-only\n"), std::string::npos) << r.out;
}

TEST_F(Tokactl, PathsThatNameNothingAndBadCommandLinesAreUsageErrors) {
    // For Rack0/Name/More the message names Rack0/Name, the part where the path stopped being
    // walkable, and not the whole path.
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"get", "Rack0/Nothing"}, "no node 'Rack0/Nothing'"},
        {{"get", "Rack0/Power"}, "'Rack0/Power' is not a property"},
        {{"get", "Rack0/Name/More"}, "'Rack0/Name' is not a group"},
        {{"refresh", "Rack0/Name"}, "is not a group"},
        {{}, "no command"},
        {{"fly"}, "unknown command 'fly'"},
        {{"set", "Rack0/Name"}, "wrong number of arguments"},
        {{"--colour", "tree"}, "unknown option '--colour'"},
    };
    for (const Case &c : cases) {
        const Result r = tokactl(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(tokactl({"refresh", "Rack0"}).code, 0);
    EXPECT_EQ(tokactl({"tree", "Rack0/Supply"}).code, 0) << "a link to a group is walked when named";
}

// The JSON tree names the nodes the text tree shows, in the same order: each text line's path from its
// indentation, each JSON node's from its names.
std::vector<std::string> text_paths(const std::string &text) {
    // The stack holds the names of the groups that are open above the current line, outermost
    // first, and joining them gives the line's path.
    std::vector<std::string> paths, stack;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // the start: "ROOT/"
    while (std::getline(lines, line)) {
        // Two spaces make one level: "    Power/" has four, so its depth is 2 and its name starts
        // at column 4. The stack is then cut to depth - 1 = 1 entry, Rack0, which gives
        // Rack0/Power. The text has to start at ROOT with all later lines indented, since a depth
        // of 0 would wrap the unsigned subtraction.
        const size_t depth = line.find_first_not_of(' ') / 2;
        std::string name = line.substr(depth * 2);
        // A name ends at the first space, slash or parenthesis, so "AddShelf(Label, [Side])" gives
        // AddShelf and "Slots = 4" gives Slots.
        name = name.substr(0, name.find_first_of(" /("));
        stack.resize(depth - 1);
        std::string path;
        for (const std::string &s : stack) path += s + "/";
        paths.push_back(path + name);
        // A slash directly behind the name marks a group, and only groups can have lines below
        // them. A slash later in the line, as in a value or a link's target, is at another
        // position and pushes nothing.
        if (line.find('/', depth * 2) == depth * 2 + name.size()) stack.push_back(name);
    }
    return paths;
}

void json_paths(const nlohmann::json &group, const std::string &prefix, std::vector<std::string> &paths) {
    // This order has to match the order in which the text tree prints a group's contents, since
    // the two path lists are compared element by element.
    for (const char *list : {"properties", "actions", "groups"}) {
        // A link that is not followed has none of these lists. The group is const, and reading an
        // absent key of a const JSON object is undefined, so contains has to be asked first.
        if (!group.contains(list)) continue;
        for (const nlohmann::json &node : group[list]) {
            const std::string path = prefix + node["name"].get<std::string>();
            paths.push_back(path);
            if (std::string(list) == "groups") json_paths(node, path + "/", paths);
        }
    }
}

TEST_F(Tokactl, JsonTreeHoldsTheTextTreesNodesWithTheirValuesAndRules) {
    // Both runs see the same unchanged tree, so a difference between the two path lists comes from
    // the output and not from the data.
    const Result text = tokactl({"tree"});
    const Result r = tokactl({"--json", "tree"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one document on one line";
    const nlohmann::json tree = nlohmann::json::parse(r.out);
    std::vector<std::string> from_json;
    json_paths(tree, "", from_json);
    EXPECT_EQ(from_json, text_paths(text.out));

    EXPECT_EQ(tree["name"], "ROOT");
    // The rack is the only group below ROOT in this fixture. This is a reference into tree, which
    // therefore has to stay alive and unchanged while it is used.
    const nlohmann::json &rack = tree["groups"][0];
    ASSERT_EQ(rack["path"], "Rack0");
    // A name that is not found gives a null document, which equals none of the expected objects,
    // so the comparison fails and shows what was missing.
    auto find = [](const nlohmann::json &list, const std::string &name) {
        for (const nlohmann::json &n : list)
            if (n["name"] == name) return n;
        return nlohmann::json();
    };
    // The value is the number 4 and not the text "4". The whole object is compared, so an extra or
    // missing field fails too.
    EXPECT_EQ(find(rack["properties"], "Slots"),
              nlohmann::json::parse(R"({"name":"Slots","path":"Rack0/Slots","kind":"property","link":false,
                  "access":"RW","value":4,"type":"integer","min":1,"max":42})"));
    const nlohmann::json mode = find(rack["properties"], "Mode");
    EXPECT_EQ(mode["valid_values"], nlohmann::json::parse(R"(["Auto","Manual"])"));
    EXPECT_FALSE(mode.contains("min")) << "a list's bounds bound nothing";
    EXPECT_EQ(find(rack["properties"], "Serial")["access"], "RO");
    EXPECT_EQ(find(rack["properties"], "Password")["value"], "");
    // A read that fails leaves its status in the document instead of ending it.
    const nlohmann::json sensor = find(rack["properties"], "Sensor");
    // A failed read still gives a "value", null, with the reason in "error", so a reader finds the
    // key in both cases. The text tree tells the same within angle brackets.
    EXPECT_TRUE(sensor["value"].is_null());
    EXPECT_EQ(sensor["error"],
              nlohmann::json::parse(R"({"status":78,"message":"The sensor did not answer."})"));
    EXPECT_NE(text.out.find("    Sensor = <unreadable: status 78: The sensor did not answer.>  [RO]\n"),
              std::string::npos)
        << text.out;
    const nlohmann::json shelf = find(rack["actions"], "AddShelf");
    EXPECT_EQ(shelf["parameters"],
              nlohmann::json::parse(R"([{"name":"Label","mandatory":true,"type":"string","min":1,"max":16},
                  {"name":"Side","mandatory":false,"type":"list","valid_values":["Left","Right"]}])"));
    // Supply is followed and so holds the contents of Power, among them Up. Up leads back to the
    // rack around it, so it names its target but has no "groups" key, not even an empty list.
    const nlohmann::json supply = find(rack["groups"], "Supply");
    EXPECT_EQ(supply["link"], true);
    EXPECT_EQ(supply["target"], "Rack0/Power");
    EXPECT_EQ(supply["followed"], true);
    const nlohmann::json up = find(supply["groups"], "Up");
    EXPECT_EQ(up["target"], "Rack0");
    EXPECT_EQ(up["followed"], false);
    EXPECT_FALSE(up.contains("groups"));
}

TEST_F(Tokactl, JsonGetAndDescribe) {
    // Without a stored password the answer would be empty, and the check of the mask would show
    // nothing.
    ASSERT_EQ(tokactl({"set", "Rack0/Password", "hunter2hunter2"}).code, 0);
    Result r = tokactl({"-j", "get", "Rack0/Password"});
    ASSERT_EQ(r.code, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["command"], "get");
    EXPECT_EQ(j["value"], "********");
    EXPECT_EQ(j["type"], "string");

    r = tokactl({"-j", "describe", "Rack0/AddShelf"});
    ASSERT_EQ(r.code, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["kind"], "action");
    EXPECT_EQ(j["description"], "Adds a shelf.");
    // Parameters keep their declared order, so index 1 is Side.
    EXPECT_EQ(j["parameters"][1]["description"], "Where it goes.");

    r = tokactl({"-j", "describe", "Rack0/Supply/Watts"});
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["description"], "Power drawn.");
    EXPECT_EQ(j["access"], "RO");
    EXPECT_FALSE(j.contains("value")) << "describe tells what a node is, not its value";

    // A described group tells about itself alone; its children are left to the tree command.
    r = tokactl({"--json", "describe", "Rack0"});
    EXPECT_EQ(nlohmann::json::parse(r.out),
              nlohmann::json::parse(R"({"command":"describe","name":"Rack0","path":"Rack0","kind":"group",
                  "link":false,"description":"A rack."})"));
}

// With -j every command answers with one document on one line of standard output and nothing on
// standard error: what it did, the status the library left, and for a refused value what it takes.
TEST_F(Tokactl, JsonAnswersEveryCommandWithOneDocument) {
    // "result" is the code the call returned and "status" the last status it left. They differ for
    // Slots=43, with 1 and 7, and agree for Locked, with 77 and 77. A usage error has neither,
    // since nothing was called. Some documents use the delimiter R"j( because their usage text
    // contains a parenthesis followed by a quote, which would end a plain raw string early.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char *document;  // the document's fields beyond those the case leaves to later checks
    } cases[] = {
        {{"set", "Rack0/Slots", "12"},
         0,
         R"({"command":"set","path":"Rack0/Slots","result":0,"status":0,"message":""})"},
        {{"set", "Rack0/Layout", "tall"},
         0,
         R"({"command":"set","path":"Rack0/Layout","result":0,"status":55,"message":"Reboot to apply."})"},
        {{"set", "Rack0/Slots", "43"},
         1,
         R"({"command":"set","path":"Rack0/Slots","result":1,"status":7,
             "message":"Value out of range. Valid range is from 1 to 42.",
             "takes":{"type":"integer","min":1,"max":42,"text":"an integer from 1 to 42"}})"},
        {{"set", "Rack0/Mode", "Off"},
         1,
         R"({"command":"set","path":"Rack0/Mode","result":1,"status":6,"message":"Invalid value.",
             "takes":{"type":"list","valid_values":["Auto","Manual"],"text":"one of {Auto,Manual}"}})"},
        {{"set", "Rack0/Locked", "yes"},
         1,
         R"({"command":"set","path":"Rack0/Locked","result":77,"status":77,
             "message":"The drive refused the value."})"},
        {{"do", "Rack0", "AddShelf", "Label=x", "Side=Up"},
         1,
         R"({"command":"do","path":"Rack0","action":"AddShelf","result":1,"status":6,
             "message":"Side: Invalid value.","takes":{"parameter":"Side","type":"list",
             "valid_values":["Left","Right"],"text":"one of {Left,Right}"},"created":[]})"},
        {{"do", "Rack0", "AddShelf", "Side=Left"},
         1,
         R"({"command":"do","path":"Rack0","action":"AddShelf","result":1,"status":9,
             "message":"Label: Parameter missing.","created":[]})"},
        {{"do", "Rack0", "Explode"},
         2,
         R"({"command":"do","path":"Rack0","action":"Explode","usage_error":"'Rack0' has no action 'Explode'"})"},
        {{"do", "Rack0", "AddShelf", "Label"},
         2,
         R"({"command":"do","path":"Rack0","action":"AddShelf",
             "usage_error":"parameter 1 is not NAME=VALUE"})"},
        {{"get", "Rack0/Sensor"},
         1,
         R"({"command":"get","path":"Rack0/Sensor","result":78,"status":78,
             "message":"The sensor did not answer."})"},
        {{"get", "Rack0/Nothing"},
         2,
         R"({"command":"get","path":"Rack0/Nothing","usage_error":"no node 'Rack0/Nothing'"})"},
        {{"describe", "Rack0/Name/More"},
         2,
         R"({"command":"describe","path":"Rack0/Name/More","usage_error":"'Rack0/Name' is not a group"})"},
        {{"tree", "Rack9"}, 2, R"({"command":"tree","path":"Rack9","usage_error":"no node 'Rack9'"})"},
        {{"refresh", "Rack0"},
         0,
         R"({"command":"refresh","path":"Rack0","result":0,"status":0,"message":""})"},
        // A command line tokactl cannot parse is answered the same way, with the usage it needs.
        {{"set", "Rack0/Name"},
         2,
         R"({"command":"set","path":"Rack0/Name","usage_error":"wrong number of arguments for 'set'",
             "usage":"tokactl [OPTIONS] set PATH VALUE"})"},
        {{"fly", "high"},
         2,
         R"j({"command":"fly","path":"high","usage_error":"unknown command 'fly'",
             "usage":"tokactl [OPTIONS] COMMAND [ARGUMENTS], or tokactl [OPTIONS] -b FILE ('tokactl --help' tells more)"})j"},
        {{"--colour", "tree"},
         2,
         R"j({"command":null,"usage_error":"unknown option '--colour'",
             "usage":"tokactl [OPTIONS] COMMAND [ARGUMENTS], or tokactl [OPTIONS] -b FILE ('tokactl --help' tells more)"})j"},
        {{"tree", "--depth", "0"},
         2,
         R"j({"command":"tree","path":"","usage_error":"--depth needs a number of levels, 1 or more",
             "usage":"tokactl [OPTIONS] COMMAND [ARGUMENTS], or tokactl [OPTIONS] -b FILE ('tokactl --help' tells more)"})j"},
        {{"--batch", "/nonexistent/commands"},
         2,
         R"({"command":null,"usage_error":"cannot read the batch file '/nonexistent/commands'"})"},
    };
    // The cases share one tree and run from top to bottom, so a case sees the writes of those
    // before it.
    for (const Case &c : cases) {
        std::vector<std::string> args{"-j"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = tokactl(args);
        // The trace reads args[1], so each case in this table needs at least two words.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, "") << "a document says it all";
        ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        // Comparing the parsed documents ignores the order of keys but demands exactly the same
        // set of fields.
        EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(c.document));
    }
}

TEST_F(Tokactl, JsonDoTellsTheGroupsItMadeAndAReadTellsItsNote) {
    Result r = tokactl({"--json", "do", "Rack0", "AddShelf", "Label=top"});
    ASSERT_EQ(r.code, 0) << r.out;
    // Looked up after the action has run, because the tag exists only once the shelf does, and
    // then pasted into the expected document.
    const int32_t shelf = toka::test::find_tag("Rack0/Shelf0");
    EXPECT_EQ(
        nlohmann::json::parse(r.out),
        nlohmann::json::parse(R"({"command":"do","path":"Rack0","action":"AddShelf","result":0,"status":0,
                  "message":"","created":[{"path":"Rack0/Shelf0","tag":)" +
                              std::to_string(shelf) + "}]}"));

    // A note belongs to the read's own document; without -j it goes to standard error.
    r = tokactl({"-j", "get", "Rack0/Drift"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    const nlohmann::json drift = nlohmann::json::parse(r.out);
    // informing_read leaves a status on a read that succeeds, so the document has both the value
    // and the note, and the exit code stays 0.
    EXPECT_EQ(drift["value"], 3);
    EXPECT_EQ(drift["note"], nlohmann::json::parse(R"({"status":56,"message":"The value is an estimate."})"));
    r = tokactl({"get", "Rack0/Drift"});
    EXPECT_EQ(r.out, "3\n");
    EXPECT_EQ(r.err, "note: status 56: The value is an estimate.\n");
}

TEST_F(Tokactl, JsonBatchGivesOneDocumentPerCommandLineWithItsNumber) {
    // Calls the runner directly, because the fixture's tokactl() takes no standard input.
    const Result r = toka::test::run_tokactl({"-j", "--force", "-b", "-"},
                                             "get Rack0/Slots\n"
                                             "\n"
                                             "# a comment is no command\n"
                                             "set Rack0/Serial x\n"
                                             "fly away\n"
                                             "get 'open\n"
                                             "do Rack0 AddShelf Label=low\n");
    EXPECT_EQ(r.code, 1) << "the first failure's code";
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::string line;
    std::vector<nlohmann::json> documents;
    while (std::getline(lines, line)) documents.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(documents.size(), 5u) << r.out;
    EXPECT_EQ(documents[0]["line"], 1);
    EXPECT_EQ(documents[0]["command"], "get");
    EXPECT_EQ(documents[0]["value"], 4);
    EXPECT_EQ(documents[1],
              nlohmann::json::parse(R"({"line":4,"command":"set","path":"Rack0/Serial","result":1,
                                "status":10,"message":"Read only property"})"));
    EXPECT_EQ(documents[2], nlohmann::json::parse(R"({"line":5,"command":"fly","path":"away",
                                "usage_error":"unknown command 'fly'"})"));
    // The line could not be split, so no command word is known and "command" is null; for "fly
    // away" the words were found and are given.
    EXPECT_EQ(documents[3], nlohmann::json::parse(
                                R"({"line":6,"command":null,"usage_error":"unterminated single quote"})"));
    EXPECT_EQ(documents[4]["line"], 7);
    EXPECT_EQ(documents[4]["created"][0]["path"], "Rack0/Shelf0");
}

// A value in JSON is what its type makes it: an integer property's a number, with the text it was read
// from beside it when that is no plain decimal; a text that is not UTF-8 the array of its bytes, which
// a write gives back to the library unchanged.
TEST_F(Tokactl, JsonValuesCarryTheirTypeAndEveryByte) {
    // "0x0A" and "012" are read as hexadecimal and octal, so both give 10 and keep their text. "12
    // " with its trailing space, "N/A" and a number too large for 64 bits give null with the text
    // beside it. In Name, a lone byte 0xE9 is not UTF-8, so the whole value becomes an array: c,
    // a, f, 0xE9 is [99,97,102,233].
    struct Case {
        const char *property;
        std::string stored;
        const char *value;  // the document's "value"
        const char *text;   // its "text", or nullptr when it has none
    } cases[] = {
        {"Slots", "12", "12", nullptr},
        {"Slots", "-3", "-3", nullptr},
        {"Slots", "0x0A", "10", R"("0x0A")"},
        {"Slots", "012", "10", R"("012")"},
        {"Slots", "", "null", R"("")"},
        {"Slots", "N/A", "null", R"("N/A")"},
        {"Slots", "12 ", "null", R"("12 ")"},
        {"Slots", "99999999999999999999", "null", R"("99999999999999999999")"},
        {"Slots", "caf\xe9", "null", "[99,97,102,233]"},
        {"Name", "caf\xc3\xa9", "\"caf\xc3\xa9\"", nullptr},
        {"Name", "caf\xe9", "[99,97,102,233]", nullptr},
        {"Name", "\xed\xa0\x80", "[237,160,128]", nullptr},          // a surrogate
        {"Name", "\xc0\xaf", "[192,175]", nullptr},                  // an overlong '/'
        {"Name", "\xf4\x90\x80\x80", "[244,144,128,128]", nullptr},  // beyond U+10FFFF
    };
    toka_node *rack = toka::test::find_node("Rack0");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + c.stored);
        // The zeroed buffer leaves a NUL behind the copied bytes, so each stored text has to be
        // shorter than 256 bytes.
        char buffer[256] = {};
        std::memcpy(buffer, c.stored.data(), c.stored.size());
        // Stored through the internal call because the set command would refuse texts such as
        // "N/A" for an integer.
        ASSERT_EQ(internal_set_property(rack, c.property, buffer), 0u);
        const Result r = tokactl({"-j", "get", std::string("Rack0/") + c.property});
        ASSERT_EQ(r.code, 0) << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["value"], nlohmann::json::parse(c.value));
        if (c.text == nullptr) {
            // "text" has to be absent here, not null or empty, since an empty text is the answer
            // for an empty integer.
            EXPECT_FALSE(j.contains("text")) << r.out;
        } else {
            EXPECT_EQ(j["text"], nlohmann::json::parse(c.text));
        }
    }

    // The bytes the document gives are the value itself: written back, they read back the same.
    ASSERT_EQ(tokactl({"set", "Rack0/Name", "x\xff\xfe"}).code, 0);
    const nlohmann::json first = nlohmann::json::parse(tokactl({"-j", "get", "Rack0/Name"}).out);
    ASSERT_TRUE(first["value"].is_array());
    // Each array element is one byte as a number from 0 to 255, so 120, 255, 254 becomes
    // "x\xff\xfe" again.
    std::string bytes;
    for (const nlohmann::json &b : first["value"]) bytes += static_cast<char>(b.get<int>());
    EXPECT_EQ(bytes, "x\xff\xfe");
    // Another value is written in between, so that the final comparison cannot succeed on what the
    // first write left behind.
    ASSERT_EQ(tokactl({"set", "Rack0/Name", "other"}).code, 0);
    ASSERT_EQ(tokactl({"set", "Rack0/Name", bytes}).code, 0);
    EXPECT_EQ(stored_value("Rack0/Name"), "x\xff\xfe");
}

TEST_F(Tokactl, PrettyJsonIsTheSameDocumentIndented) {
    // An answer with a value, a nested tree and a refusal. The set of 99 is outside 1..42 and so
    // changes nothing, which lets the compact and the indented run start from the same state.
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"get", "Rack0/Slots"}, std::vector<std::string>{"tree", "Rack0"},
          std::vector<std::string>{"set", "Rack0/Slots", "99"}}) {
        // --pretty is given without -j, so it has to choose JSON output by itself.
        std::vector<std::string> compact{"-j"}, pretty{"--pretty"};
        compact.insert(compact.end(), command.begin(), command.end());
        pretty.insert(pretty.end(), command.begin(), command.end());
        const Result one_line = tokactl(compact);
        const Result indented = tokactl(pretty);
        SCOPED_TRACE(command[0]);
        EXPECT_EQ(indented.code, one_line.code);
        EXPECT_EQ(indented.out.rfind("{\n  \"command\": ", 0), 0u) << indented.out;
        EXPECT_GT(std::count(indented.out.begin(), indented.out.end(), '\n'), 3);
        EXPECT_EQ(nlohmann::json::parse(indented.out), nlohmann::json::parse(one_line.out));
    }
}

// A mistake gets its reason and one line of usage, never the whole help.
TEST_F(Tokactl, AMistakeIsAnsweredWithAShortUsageLine) {
    const std::string general =
        "usage: tokactl [OPTIONS] COMMAND [ARGUMENTS], or tokactl [OPTIONS] -b FILE ('tokactl --help' tells "
        "more)\n";
    // On a batch line the usage leaves out the program name and its options, because such a line
    // starts at the command. An option that is wrong on the command line itself gets the general
    // usage, as the command is not what was misused.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string err;
    } cases[] = {
        {{"fly"}, "", "tokactl: unknown command 'fly'\n" + general},
        {{}, "", "tokactl: no command\n" + general},
        {{"--colour", "tree"}, "", "tokactl: unknown option '--colour'\n" + general},
        {{"set", "Rack0/Name"},
         "",
         "tokactl: wrong number of arguments for 'set'\nusage: tokactl [OPTIONS] set PATH VALUE\n"},
        {{"tree", "Rack0", "Power"},
         "",
         "tokactl: wrong number of arguments for 'tree'\nusage: tokactl [OPTIONS] tree [--depth N] [PATH]\n"},
        {{"--depth", "x", "tree"}, "", "tokactl: --depth needs a number of levels, 1 or more\n" + general},
        {{"-b", "-"},
         "set Rack0/Name\n",
         "tokactl: line 1: wrong number of arguments for 'set'\nusage: set PATH VALUE\n"},
        {{"-b", "-"},
         "tree --depth -1\n",
         "tokactl: line 1: --depth needs a number of levels, 1 or more\nusage: tree [--depth N] [PATH]\n"},
    };
    for (const Case &c : cases) {
        const Result r = toka::test::run_tokactl(c.args, c.input);
        EXPECT_EQ(r.code, 2);
        // The entire error text is compared, so the whole help printed by mistake would fail the
        // case.
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Tokactl, TreeStopsAtTheDepthItIsGiven) {
    // Depth counts opened levels from the start: with 1, the rack's own contents are listed, and
    // Power and Supply are named but not opened.
    Result r = tokactl({"--depth", "1", "tree", "Rack0"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Rack0/\n  Name = rack  [RW]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  Power/\n  Supply/  (link to Rack0/Power)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Watts"), std::string::npos) << "a group at the last level is not opened";

    // The same from a batch line, where tree takes the option itself.
    const Result batch = toka::test::run_tokactl({"-b", "-"}, "tree --depth 1 Rack0\ntree --depth=1 Rack0\n");
    ASSERT_EQ(batch.code, 0) << batch.err;
    EXPECT_EQ(batch.out, r.out + r.out);

    r = tokactl({"tree", "--depth", "2", "Rack0"});
    EXPECT_NE(r.out.find("  Power/\n    Watts = 450  [RO]\n    Up/  (link to Rack0, not followed"),
              std::string::npos)
        << r.out;
    // The rack stands at column 0, level 1 at two spaces and level 2 at four, so six spaces would
    // belong to a third level.
    EXPECT_EQ(r.out.find("      "), std::string::npos) << "nothing below the second level:\n" << r.out;

    // This walk starts at ROOT, so its single level is used up there, and the rack is named
    // without its contents.
    const nlohmann::json tree = nlohmann::json::parse(tokactl({"-j", "--depth", "1", "tree"}).out);
    const nlohmann::json &rack = tree["groups"][0];
    EXPECT_EQ(rack["name"], "Rack0");
    EXPECT_FALSE(rack.contains("properties")) << "a group not opened has no contents, not empty ones";
    EXPECT_FALSE(rack.contains("groups"));
    EXPECT_EQ(tree["properties"].size(), 3u);
}

// A `do` word that holds '=' may hold a secret: a message tells where it stands, never what it says.
TEST_F(Tokactl, AWordThatMayHoldASecretIsNeverRepeated) {
    // The secret stands in three places: as a word without '=', behind an empty name, and as a
    // pair where the action name belongs. Positions count from 1 after the action, so the word
    // behind Label=x is parameter 2.
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"do", "Rack0", "AddShelf", "hunter2hunter2"}, "parameter 1 is not NAME=VALUE"},
        {{"do", "Rack0", "AddShelf", "Label=x", "=hunter2hunter2"}, "parameter 2 is not NAME=VALUE"},
        {{"do", "Rack0", "Label=hunter2hunter2"},
         "'Rack0' has no action by that name; the ACTION comes before its NAME=VALUE parameters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Result r = tokactl(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, std::string("tokactl: ") + c.message + "\n");
        std::vector<std::string> json{"-j"};
        json.insert(json.end(), c.args.begin(), c.args.end());
        r = tokactl(json);
        EXPECT_EQ(r.code, 2);
        // The JSON answer normally repeats the action word in its "action" field, so the whole
        // output is searched and not just the message.
        EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
        EXPECT_EQ(nlohmann::json::parse(r.out)["usage_error"], c.message);
    }
}

TEST_F(Tokactl, ABatchLineWithANulByteIsRefusedWithItsNumber) {
    // The length has to be given, since the string would otherwise end at the NUL: 15 bytes for
    // the first line, 21 for the second with its NUL, and 15 for the third make 51. A changed line
    // needs a new count.
    const std::string input("get Rack0/Name\nset Rack0/Name ab\0cd\nget Rack0/Name\n", 51);
    Result r = toka::test::run_tokactl({"-b", "-"}, input);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "rack\n");
    EXPECT_EQ(r.err, "tokactl: line 2: the line holds a NUL byte\n");
    // Taken as a C string, the value would have ended at the NUL, and "ab" would have been stored.
    EXPECT_EQ(stored_value("Rack0/Name"), "rack") << "nothing of the line was written";

    r = toka::test::run_tokactl({"-j", "--force", "-b", "-"}, input);
    EXPECT_EQ(r.code, 2);
    std::istringstream lines(r.out);
    std::string line;
    std::vector<nlohmann::json> documents;
    while (std::getline(lines, line)) documents.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(documents.size(), 3u) << r.out;
    EXPECT_EQ(documents[1], nlohmann::json::parse(
                                R"({"line":2,"command":null,"usage_error":"the line holds a NUL byte"})"));
}

// The built program against a fresh host root: the tree of a host without adapters.
TEST_F(Tokactl, TheProgramRunsAgainstAHostRoot) {
    // The program is looked for in the working directory, so the test is skipped when it is
    // started from elsewhere.
    const std::filesystem::path program = std::filesystem::current_path() / "tokactl";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "tokactl is not built next to the tests";
    // popen captures standard output alone, so standard error is joined to it for the note to be
    // seen. The quotes keep a root path with spaces as one word for the shell.
    const std::string command = program.string() + " --root '" + host_root() + "' tree 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 512> chunk;
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
    // pclose waits for the program and returns its wait status, so it comes after the output has
    // been read to the end; WIFEXITED has to hold before the exit code means anything.
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("ROOT/\n  TOKAServiceVersion = 0  [RO]\n"), std::string::npos) << output;
    // Finding no adapter is information and not a failure: the note is printed while the exit code
    // stays 0.
    EXPECT_NE(output.find("note: status 313"), std::string::npos) << "the host has no adapter";
    // The log has to be inside the given root, which shows that the program keeps its host paths
    // below --root.
    EXPECT_TRUE(std::filesystem::exists(host_path("/tmp/toka2d.log")));
}

}  // namespace

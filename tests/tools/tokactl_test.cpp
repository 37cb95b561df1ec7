// tokactl on a prepared tree: its commands run in process against a small tree under ROOT, and the
// built program runs against a fresh host root.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

uint32_t refused_write(toka_node *p, char buffer[256], uint32_t op) {
    if (op == 1) {
        toka_set_last_status(77, "The drive refused the value.");
        return 77;
    }
    return handle_internal_property(p, buffer, op);
}

uint32_t informing_write(toka_node *p, char buffer[256], uint32_t op) {
    handle_internal_property(p, buffer, op);
    if (op == 1) toka_set_last_status(55, "Reboot to apply.");
    return 0;
}

constexpr Child kShelf[] = {
    prop("Label", ACCESS_RW, VT_STRING, "", "", 0, 16, handle_internal_property, "The shelf's label."),
};
constexpr InstanceTemplate kShelfTemplate{"Shelf", "A shelf.", nullptr, 16, "Rack", kShelf};

uint32_t do_AddShelf(toka_node *g, toka_node *a, char params[6][256]) {
    toka_node *shelf = build(kShelfTemplate, g, g, a, params);
    if (shelf == nullptr) return 1;
    internal_set_property(shelf, "Label", params[0]);
    return 0;
}

constexpr action_object kAddShelf = action_object_of(
    do_AddShelf, {
                     parameter("Label", true, VT_STRING, "", 1, 16, "The new shelf's label."),
                     parameter("Side", false, VT_LIST, "Left,Right", 0, 0, "Where it goes."),
                 });

constexpr Child kPower[] = {
    prop("Watts", ACCESS_RO, VT_INTEGER, "450", "", 0, 2000, handle_internal_property, "Power drawn."),
};

constexpr Child kRack[] = {
    prop("Name", ACCESS_RW, VT_STRING, "rack", "", 1, 16, handle_internal_property, "The rack's name."),
    prop("Serial", ACCESS_RO, VT_STRING, "R-100", "", 1, 32, handle_internal_property, "Serial number."),
    prop("Mode", ACCESS_RW, VT_LIST, "Auto", "Auto,Manual", 0, 0, handle_internal_property, "The mode."),
    prop("Slots", ACCESS_RW, VT_INTEGER, "4", "", 1, 42, handle_internal_property, "Slots in use."),
    prop("Password", ACCESS_RW, VT_STRING, "", "", 0, 32, handle_internal_property, "The password.",
         PROP_SECRET),
    prop("Locked", ACCESS_RW, VT_STRING, "no", "", 0, 8, refused_write, "Refuses writes."),
    prop("Layout", ACCESS_RW, VT_STRING, "flat", "", 0, 8, informing_write, "Takes effect later."),
    group("Power", "Power supply.", kPower),
    action("AddShelf", kAddShelf, "Adds a shelf."),
};
constexpr InstanceTemplate kRackTemplate{"Rack", "A rack.", nullptr, 4, "", kRack};

class Tokactl : public toka::test::LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        ASSERT_NE(build(kRackTemplate, get_node(0)), nullptr);
        toka_node *rack = toka::test::find_node("Rack0");
        ASSERT_NE(add_link(rack, "Supply", toka::test::find_node("Rack0/Power")), nullptr);
    }

    using Result = toka::test::TokactlResult;
    static Result tokactl(const std::vector<std::string> &args) { return toka::test::run_tokactl(args); }
};

TEST_F(Tokactl, TreeShowsValuesAccessActionsAndSubgroups) {
    const Result r = tokactl({"tree"});
    ASSERT_EQ(r.code, 0) << r.err;
    const char *const lines[] = {
        "ROOT/\n",
        "  TOKAHierarchyVersion = 0  [RO]\n",
        "  Rack0/\n",
        "    Name = rack  [RW]\n",
        "    Serial = R-100  [RO]\n",
        "    Password =   [RW]\n",
        "    AddShelf(Label, [Side])\n",
        "    Power/\n",
        "      Watts = 450  [RO]\n",
        "    Supply/  (link)\n",
    };
    for (const char *line : lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(Tokactl, TreeWithDetailsAddsTypesBoundsAndParameterRules) {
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

    r = tokactl({"set", "RACK0/slots", "12"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(stored_value("Rack0/Slots"), "12");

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

    r = tokactl({"set", "Rack0/Layout", "tall"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("status 55: Reboot to apply."), std::string::npos)
        << "informational status after success";
}

TEST_F(Tokactl, ASecretIsShownMasked) {
    ASSERT_EQ(tokactl({"set", "Rack0/Password", "hunter2hunter2"}).code, 0);
    const Result r = tokactl({"get", "Rack0/Password"});
    EXPECT_EQ(r.out, "********\n");
    EXPECT_EQ(tokactl({"tree", "Rack0"}).out.find("hunter2"), std::string::npos);
}

TEST_F(Tokactl, DoRunsAnActionWithNamedParametersAndReportsNewGroups) {
    Result r = tokactl({"do", "Rack0", "addshelf", "label=top", "Side=Left"});
    ASSERT_EQ(r.code, 0) << r.err;
    const int32_t shelf = toka::test::find_tag("Rack0/Shelf0");
    ASSERT_GT(shelf, 0);
    EXPECT_EQ(r.out, "created Rack0/Shelf0  (tag " + std::to_string(shelf) + ")\n");
    EXPECT_EQ(stored_value("Rack0/Shelf0/Label"), "top");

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
    r = tokactl({"describe", "Rack0/Supply/Watts"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("  access: read-only\n"), std::string::npos) << r.out;
}

TEST_F(Tokactl, PathsThatNameNothingAndBadCommandLinesAreUsageErrors) {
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

// The built program against a fresh host root: the tree of a host without adapters.
TEST_F(Tokactl, TheProgramRunsAgainstAHostRoot) {
    const std::filesystem::path program = std::filesystem::current_path() / "tokactl";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "tokactl is not built next to the tests";
    const std::string command = program.string() + " --root '" + host_root() + "' tree 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 512> chunk;
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("ROOT/\n  TOKAServiceVersion = 0  [RO]\n"), std::string::npos) << output;
    EXPECT_NE(output.find("status 313"), std::string::npos) << "the host has no adapter";
    EXPECT_TRUE(std::filesystem::exists(host_path("/tmp/toka2d.log")));
}

}  // namespace

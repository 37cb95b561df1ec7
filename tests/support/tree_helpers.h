// Small helpers for suites that build trees from templates and look at them the way clients do: through
// the tag API, by paths of display names from ROOT ("Quilmar0/NCSI/NCSISupport"). Tags are handled as
// the unsigned values the lookups hand out; kNoTag stands for a path that names nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/node.h"
#include "schema/template.h"
#include "support/fixture.h"

namespace toka::test {

constexpr uint32_t kNoTag = 0xFFFFFFFFu;
using Names = std::vector<std::string>;
using Numbers = std::vector<uint32_t>;
using Constructor = toka_node *(*)(toka_node *parent, toka_node *creator, toka_node *action,
                                   action_param_block *params);

// ---- building ---------------------------------------------------------------------------------------

// An instance of a template under the parent. With an action it is made as that action's handler makes
// it: persistent, recorded with its creator, the action and the parameter block it was given.
toka_node *build(const schema::InstanceTemplate &t, toka_node *parent, toka_node *creator = nullptr,
                 toka_node *action = nullptr, char params[6][256] = nullptr);
// A constructor called the way start-up and the fillers call it: outside any action.
toka_node *make(Constructor constructor, toka_node *parent);
// One more adapter group under ROOT.
toka_node *make_adapter();
// A link named `name` in the parent that stands for the target.
toka_node *add_link(toka_node *parent, const char *name, toka_node *target);
// An iSCSI function under the adapter with its logical HBA, one target and a session on it, as start-up
// and a first login leave them. Returns the function; NULL when any of them cannot be made.
toka_node *make_iscsi_function(toka_node *adapter);

// ---- addressing through the tag API -----------------------------------------------------------------

// The tag a path leads to from ROOT, one TOKA_get_node_tag a step ("" is ROOT); kNoTag when a step is
// missing.
uint32_t tag_at(const std::string &path);
// Its node, or NULL.
toka_node *node_at(const std::string &path);
// The tag of the group that holds the node a path names.
uint32_t holder_of(const std::string &path);

// ---- listing ----------------------------------------------------------------------------------------

// What TOKA_get_child_tags lists with a filter (1 groups, 2 properties, 3 actions, 5 to 7 properties by
// access), and those children's names as TOKA_get_node_name gives them.
Numbers child_tags(uint32_t group, int32_t filter);
Names child_names(uint32_t group, int32_t filter);
// The whole child list of a group in order, from its record: the tag API lists one kind at a time.
// Empty for NULL.
Names children(const toka_node *group);
// The instance numbers of the named group below the parent, as TOKA_get_valid_instances reports them.
Numbers instances(uint32_t parent, const char *name);
// 0, 1, ..., n - 1.
Numbers upto(uint32_t n);

// Groups, properties and actions of the whole subtree below a group, counted through the tag API.
struct NodeCount {
    int groups = 0;
    int properties = 0;
    int actions = 0;
};
NodeCount count_below(uint32_t group);

// ---- what clients are told --------------------------------------------------------------------------

// A client's read through TOKA_get_property_val: its result and the text it left ("junk" when it wrote
// nothing).
struct Read {
    uint32_t result = 0;
    std::string value;
};
Read client_read(uint32_t group, uint32_t property);
// What TOKA_get_node_description and TOKA_get_param_info report; nullopt when they refuse.
std::optional<node_desc_info> description_of(uint32_t tag);
std::optional<param_info> params_of(uint32_t action);
// The names of the parameters an action describes, and whether every slot past them is all zero.
Names param_names(const param_info &info);
bool unused_slots_zero(const param_info &info);

// ---- the checks before a handler --------------------------------------------------------------------

// A client's write with the property's handler replaced for the call by one that only records, so that
// the engine's checks alone decide: the call's result, the last status and the texts the handler got.
struct CheckedWrite {
    uint32_t result = 0;
    Status status;
    Names handed;
};
CheckedWrite write_to_recorder(toka_node *property, uint32_t group, const std::string &value);

// An action run through TOKA_do_action with slot i of the block holding params[i] (cut to 255
// characters) and the slots beyond them empty: the call's result and the last status.
struct ActionRun {
    uint32_t result = 0;
    Status status;
};
ActionRun run_action(uint32_t group, uint32_t action, const std::vector<std::string> &params);
// A parameter a client does not give.
inline const std::string kNotGiven(1, '\xFF');
// Whether an empty text stands for a parameter given empty or for one not given.
enum class EmptyParameter { Given, NotGiven };
// A client's action on the group at a path from ROOT (found as tag_at finds it), as a client runs one:
// slot i holds params[i] (cut to 255 characters), the slots past them are marked not given.
ActionRun act_at(const std::string &group, const std::string &action, const std::vector<std::string> &params,
                 EmptyParameter empty = EmptyParameter::Given);
// The statuses the engine's parameter and value checks refuse with (6 to 9).
bool is_validation_status(uint32_t code);

// What a row of a validation table expects, checked with the row named in every message. kReachesHandler:
// a write is accepted and its handler gets the text unchanged (or `handed`, the form the check gives it:
// an integer in plain decimal), an action is refused by no check. Any other status: the call is refused
// with it, and with the message unless that is NULL; a refused write never reaches its handler.
constexpr uint32_t kReachesHandler = 0;
void expect_write_outcome(const CheckedWrite &w, const std::string &value, uint32_t status,
                          const char *message, const std::string &row, const char *handed = nullptr);
void expect_action_outcome(const ActionRun &run, uint32_t status, const char *message,
                           const std::string &row);

// Rows of such tables, with paths below a base path from ROOT; each row runs through the tag API and is
// checked as above.
struct WriteCase {
    const char *path;
    std::string value;
    uint32_t status;  // kReachesHandler: validation passes and the handler gets the text unchanged
    const char *message = nullptr;
    const char *handed = nullptr;  // with kReachesHandler: the text the handler gets, when not the value
};
struct ActionCase {
    const char *path;
    std::vector<std::string> params;
    uint32_t status;  // kReachesHandler: no parameter refused
    const char *message = nullptr;
};
void expect_write_cases(const std::string &base, std::span<const WriteCase> cases);
void expect_action_cases(const std::string &base, std::span<const ActionCase> cases);

// ---- every node of a tree ----------------------------------------------------------------------------

// Reads every property below a group, writes each writable one back with its stored value, and runs
// every action, through the tag API. An action's block has every slot not given, then `fill` may set
// slots from its parameter descriptions. Every call that fails must leave a status that names the
// failure (a failure with status 0 fails the test, naming the node). Returns how many calls failed.
using ParamFill = std::function<void(const param_info &, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN])>;
int expect_failures_named(toka_node *group, const ParamFill &fill = {});

// ---- rollback -----------------------------------------------------------------------------------------

// Runs `build` with its n-th allocation failing, for n = 1, 2, ... until a build succeeds (at most
// `limit` tries). After each failed build the allocation counter must be where it was before, and
// `after_failure(n)` checks whatever else the build must have left alone; the run stops at the first
// failed check.
struct AllocationRun {
    toka_node *made = nullptr;
    int failures = 0;
};
AllocationRun fail_each_allocation(const std::function<toka_node *()> &build,
                                   const std::function<void(int32_t n)> &after_failure = {},
                                   int32_t limit = 100000);

// ---- fixtures ----------------------------------------------------------------------------------------

// A library holding one adapter and one group that `constructor` makes below it, with paths of display
// names from ROOT to that group ("Quilmar0/NICPhysicalHBA0") and below it.
class SubtreeTest : public LibraryTest {
  protected:
    SubtreeTest(Constructor constructor, std::string path)
        : constructor_(constructor), path_(std::move(path)) {}

    void SetUp() override {
        LibraryTest::SetUp();
        quilmar_ = make_adapter();
        ASSERT_NE(quilmar_, nullptr);
        group_ = make(constructor_, quilmar_);
        ASSERT_NE(group_, nullptr);
    }

    // The path of a node below the group; "" is the group itself.
    std::string below(const std::string &path) const { return path.empty() ? path_ : path_ + "/" + path; }

    toka_node *quilmar_ = nullptr;
    toka_node *group_ = nullptr;

  private:
    Constructor constructor_;
    std::string path_;
};

}  // namespace toka::test

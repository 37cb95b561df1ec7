/*
 * Builds trees with the schema's constructors, finds nodes by path, and runs reads, writes and
 * actions through the client calls, then judges the results against tables of cases. Paths are
 * resolved to tags one name at a time, and the client calls take those tags. A write is judged by
 * swapping the property's handler for a recorder that stores what it was handed. The recorder's
 * list and the array for list results are shared by all calls, so results are copied out before
 * the next call, and the helpers must not run on several threads at once.
 */
#include "support/tree_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "schema/constructors_iscsi.h"
#include "toka/toka.h"

namespace toka::test {

namespace {

// TOKA_get_child_tags and TOKA_get_valid_instances take no capacity: the array they fill holds the most
// children and instance numbers a group can have. It is made once; the suites call these in loops.
uint32_t *list_buffer() {
    static std::vector<uint32_t> buffer(65536);
    return buffer.data();
}

Names handed_values;
uint32_t record_value(toka_node *, char buffer[256], uint32_t op) {
    // Only calls with op 1 are recorded, while every call is answered with success. The length is
    // capped at 256 in case the buffer has no terminator.
    if (op == 1) handed_values.emplace_back(buffer, strnlen(buffer, 256));
    return 0;
}

}  // namespace

toka_node *build(const schema::InstanceTemplate &t, toka_node *parent, toka_node *creator, toka_node *action,
                 char params[6][256]) {
    // The six 256-byte strings are passed on as the engine's parameter block without conversion,
    // so the two layouts have to match.
    return schema::build_instance(t, parent, creator, action, reinterpret_cast<action_param_block *>(params));
}

toka_node *make(Constructor constructor, toka_node *parent) {
    return constructor(parent, nullptr, nullptr, nullptr);
}

toka_node *make_adapter() {
    return make(initialize_Quilmar, get_node(0));
}

toka_node *add_link(toka_node *parent, const char *name, toka_node *target) {
    return create_link(parent, name, target, nullptr, nullptr, nullptr);
}

toka_node *make_iscsi_function(toka_node *adapter) {
    // Each level is built only if the one above it was made. The function is returned only when
    // the whole chain down to the session exists; on null, the levels already made are still under
    // the adapter.
    toka_node *function = make(initialize_iSCSIPhysicalHBA, adapter);
    toka_node *lhba = function != nullptr ? make(initialize_LogicalHBA, function) : nullptr;
    toka_node *target = lhba != nullptr ? make(initialize_Target, lhba) : nullptr;
    toka_node *session = target != nullptr ? make(initialize_Session, target) : nullptr;
    return session != nullptr ? function : nullptr;
}

// Starts at the root's tag 0 and descends one name per turn, so an empty path gives the root. For
// "ab/cd" the first name spans 0 to 2, the next starts at 3 and ends at 5, and start becomes 6,
// which ends the loop. Any name that cannot be found gives kNoTag for the whole path.
uint32_t tag_at(const std::string &path) {
    uint32_t tag = 0;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        uint32_t next = kNoTag;
        if (TOKA_get_node_tag(static_cast<int32_t>(tag), path.substr(start, end - start).c_str(), &next, 0) !=
            0)
            return kNoTag;
        tag = next;
        start = end + 1;
    }
    return tag;
}

toka_node *node_at(const std::string &path) {
    const uint32_t tag = tag_at(path);
    return tag == kNoTag ? nullptr : get_node(static_cast<int32_t>(tag));
}

uint32_t holder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    // "a/b/c" gives the tag of "a/b". A path without a slash names a child of the root, so the
    // empty path is looked up and gives 0.
    return tag_at(slash == std::string::npos ? std::string() : path.substr(0, slash));
}

Numbers child_tags(uint32_t group, int32_t filter) {
    uint32_t *tags = list_buffer();
    uint32_t count = 0;
    EXPECT_EQ(TOKA_get_child_tags(static_cast<int32_t>(group), tags, &count, filter), 0u)
        << "group " << group << ", filter " << filter;
    // The tags are copied because the array is shared: count_below asks for a subgroup's children
    // while it is still going through the outer group's list. If the query fails without setting
    // the count, the result is empty.
    return Numbers(tags, tags + count);
}

Names child_names(uint32_t group, int32_t filter) {
    // The name query checks the kind: groups and actions are asked for as such, every property filter
    // lists properties.
    const int32_t kind =
        filter == TOKA_KIND_GROUP || filter == TOKA_KIND_ACTION ? filter : TOKA_KIND_PROPERTY;
    Names out;
    for (uint32_t tag : child_tags(group, filter)) {
        char name[35] = {};
        EXPECT_EQ(TOKA_get_node_name(static_cast<int32_t>(tag), name, kind), 0u) << "tag " << tag;
        // A name is added even when its query fails, so the names stay in step with the tags.
        out.emplace_back(name);
    }
    return out;
}

Names children(const toka_node *group) {
    Names out;
    if (group == nullptr) return out;
    // Reads the nodes directly, without the client calls. The child list is a ring that closes on
    // the group, so an empty group must have itself as first child for this loop to end.
    for (toka_node *c = group_of(group)->first_child; c != group; c = c->next) {
        char name[35] = {};
        display_name(c, name);
        out.emplace_back(name);
    }
    return out;
}

Numbers instances(uint32_t parent, const char *name) {
    uint32_t *numbers = list_buffer();
    uint32_t count = 0;
    EXPECT_EQ(TOKA_get_valid_instances(static_cast<int32_t>(parent), name, numbers, &count), 0u) << name;
    return Numbers(numbers, numbers + count);
}

Numbers upto(uint32_t n) {
    Numbers v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

// Counts everything beneath the group but not the group itself. Properties and actions are counted
// through their names, so each name query is checked on the way.
NodeCount count_below(uint32_t group) {
    NodeCount count;
    const std::function<void(uint32_t)> walk = [&](uint32_t g) {
        count.properties += static_cast<int>(child_names(g, TOKA_KIND_PROPERTY).size());
        count.actions += static_cast<int>(child_names(g, TOKA_KIND_ACTION).size());
        for (uint32_t sub : child_tags(g, TOKA_KIND_GROUP)) {
            ++count.groups;
            walk(sub);
        }
    };
    walk(group);
    return count;
}

Read client_read(uint32_t group, uint32_t property) {
    // The buffer starts as "junk" so that a test can tell a read that left it untouched from one
    // that returned an empty string.
    char value[256] = "junk";
    Read r;
    r.result = TOKA_get_property_val(group, static_cast<int32_t>(property), value, sizeof value);
    r.value = std::string(value, strnlen(value, sizeof value));
    return r;
}

std::optional<node_desc_info> description_of(uint32_t tag) {
    node_desc_info info = {};
    if (TOKA_get_node_description(static_cast<int32_t>(tag), &info) != 0) return std::nullopt;
    return info;
}

std::optional<param_info> params_of(uint32_t action) {
    param_info info = {};
    if (TOKA_get_param_info(static_cast<int32_t>(action), &info) != 0) return std::nullopt;
    return info;
}

Names param_names(const param_info &info) {
    Names names;
    // The second bound keeps a count above 6 inside the array, and a negative count gives no
    // names.
    for (int32_t i = 0; i < info.count && i < 6; ++i) names.emplace_back(info.params[i].name);
    return names;
}

bool unused_slots_zero(const param_info &info) {
    // With a count of 2, slots 2 to 5 are checked, and with a negative count all six are. The
    // comparison is made byte by byte, so any padding in a slot has to be zero too.
    for (int32_t i = std::max(info.count, 0); i < 6; ++i) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(&info.params[i]);
        if (std::count(bytes, bytes + sizeof(action_param), 0) != static_cast<long>(sizeof(action_param)))
            return false;
    }
    return true;
}

// The write goes through the real client call, and only the last step is replaced: the recorder
// takes the handler's place, so the value is captured and the property's own handler does not run.
// An empty `handed` therefore means that the write never got as far as a set. The node must be a
// property with a payload.
CheckedWrite write_to_recorder(toka_node *property, uint32_t group, const std::string &value) {
    prop_payload *payload = prop_of(property);
    const prop_handler handler = payload->handler;
    payload->handler = record_value;
    // Values left by an earlier write would otherwise be counted as this one's.
    handed_values.clear();
    char text[256] = {};
    // Text beyond 255 characters is cut, and the zeroed buffer supplies the terminator.
    std::strncpy(text, value.c_str(), 255);
    CheckedWrite w;
    w.result = TOKA_set_property_val(group, property->tag, text, sizeof text);
    w.status = last_status();
    w.handed = handed_values;
    // The handler must be put back before returning, or later writes to this property would end in
    // the recorder.
    payload->handler = handler;
    return w;
}

ActionRun run_action(uint32_t group, uint32_t action, const std::vector<std::string> &params) {
    // Slots without a parameter stay empty strings here, whereas act_at marks them as not given.
    // Parameters after the sixth are ignored.
    char block[6][256] = {};
    for (size_t i = 0; i < params.size() && i < 6; ++i) std::strncpy(block[i], params[i].c_str(), 255);
    ActionRun run;
    run.result = TOKA_do_action(group, static_cast<int32_t>(action), block, nullptr);
    run.status = last_status();
    return run;
}

ActionRun act_at(const std::string &group, const std::string &action, const std::vector<std::string> &params,
                 EmptyParameter empty) {
    const uint32_t g = tag_at(group), a = tag_at(group + "/" + action);
    EXPECT_NE(g, kNoTag) << group;
    EXPECT_NE(a, kNoTag) << group << "/" << action;
    char block[6][256] = {};
    for (size_t i = 0; i < 6; ++i) {
        // A first byte of 0xFF marks a slot as not given, which differs from an empty string. For
        // {"a", ""} with NotGiven, slot 0 holds "a" and slots 1 to 5 are marked; with the other
        // choice slot 1 is an empty string and the marks start at slot 2.
        if (i < params.size() && !(params[i].empty() && empty == EmptyParameter::NotGiven))
            std::snprintf(block[i], sizeof block[i], "%s", params[i].c_str());
        else
            block[i][0] = static_cast<char>(0xFF);
    }
    ActionRun run;
    run.result = TOKA_do_action(g, static_cast<int32_t>(a), block, nullptr);
    run.status = last_status();
    return run;
}

bool is_validation_status(uint32_t code) {
    return code >= 6 && code <= 9;
}

void expect_write_outcome(const CheckedWrite &w, const std::string &value, uint32_t status,
                          const char *message, const std::string &row, const char *handed) {
    if (status == kReachesHandler) {
        EXPECT_EQ(w.result, 0u) << row << " = " << value << ": " << w.status.text;
        // The list must hold exactly one entry, so a handler called twice to set the value fails
        // too. `handed` gives the expected text where it differs from what was written.
        EXPECT_EQ(w.handed, Names{handed != nullptr ? handed : value}) << row;
        return;
    }
    EXPECT_EQ(w.result, 1u) << row << " = " << value;
    EXPECT_EQ(w.status.code, status) << row << " = " << value << ": " << w.status.text;
    if (message != nullptr) {
        EXPECT_EQ(w.status.text, message) << row << " = " << value;
    }
    // A refused write must be stopped before the handler, so nothing may have been recorded.
    EXPECT_TRUE(w.handed.empty()) << row << " = " << value;
}

void expect_action_outcome(const ActionRun &run, uint32_t status, const char *message,
                           const std::string &row) {
    if (status == kReachesHandler) {
        // The action's real handler runs here and may fail for reasons of its own, so the result
        // is not judged. Only a status from 6 to 9, a refusal of the request itself, counts as a
        // failure.
        EXPECT_FALSE(is_validation_status(run.status.code))
            << row << ": refused with " << run.status.code << " " << run.status.text;
        return;
    }
    EXPECT_EQ(run.status.code, status) << row;
    if (message != nullptr) {
        EXPECT_EQ(run.status.text, message) << row;
    }
}

namespace {
std::string joined(const std::string &base, const char *path) {
    // An empty base adds no slash, since tag_at would take a leading slash as an empty first name.
    return base.empty() ? std::string(path) : base + "/" + path;
}
}  // namespace

void expect_write_cases(const std::string &base, std::span<const WriteCase> cases) {
    for (const WriteCase &c : cases) {
        const std::string path = joined(base, c.path);
        toka_node *property = node_at(path);
        // A path that does not resolve ends the whole table, so the cases after it are not run.
        // The assertion returns from this function only, and the calling test goes on.
        ASSERT_NE(property, nullptr) << c.path;
        const auto w = write_to_recorder(property, holder_of(path), c.value);
        expect_write_outcome(w, c.value, c.status, c.message, c.path, c.handed);
    }
}

void expect_action_cases(const std::string &base, std::span<const ActionCase> cases) {
    for (const ActionCase &c : cases) {
        const std::string path = joined(base, c.path);
        const uint32_t action = tag_at(path);
        ASSERT_NE(action, kNoTag) << c.path;
        const auto run = run_action(holder_of(path), action, c.params);
        expect_action_outcome(run, c.status, c.message, c.path);
    }
}

namespace {

// Collects tags depth first, a group's descendants before its next sibling. The starting group
// itself is not listed, and a null or non-group node adds nothing.
void nodes_below(toka_node *group, uint32_t kind, std::vector<int32_t> &out) {
    if (group == nullptr || group->kind != NODE_GROUP) return;
    for (toka_node *c = group_of(group)->first_child; c != nullptr && c != group; c = c->next) {
        if (c->kind == kind) out.push_back(c->tag);
        if (c->kind == NODE_GROUP) nodes_below(c, kind, out);
    }
}

}  // namespace

int expect_failures_named(toka_node *group, const ParamFill &fill) {
    // Tags are collected first: a call may add or drop nodes, and a dropped one is passed over.
    std::vector<int32_t> properties, actions;
    nodes_below(group, NODE_PROPERTY, properties);
    nodes_below(group, NODE_ACTION, actions);
    int failed = 0;
    // Every nonzero result is counted, but the test fails only when the call left no status to
    // explain it. The returned number can therefore be above zero in a passing test.
    const auto judge = [&](toka_node *n, const char *what, uint32_t result) {
        if (result == 0) return;
        ++failed;
        char path[256];
        get_full_path(n, path);
        EXPECT_NE(last_status().code, 0u)
            << what << " " << path << " failed with result " << result << " and no status";
    };
    for (int32_t tag : properties) {
        toka_node *p = get_node(tag);
        // The kind is tested as well as the pointer, in case the tag now belongs to a different
        // sort of node.
        if (p == nullptr || p->kind != NODE_PROPERTY) continue;
        const uint32_t holder = static_cast<uint32_t>(p->parent->tag);
        char value[TOKA_VALUE_LEN] = {};
        judge(p, "read", TOKA_get_property_val(holder, tag, value, sizeof value));
        if ((prop_of(p)->access & ACCESS_RO) != 0) continue;
        // The stored value is written back rather than the text the read returned, so the write
        // asks for no change. Read-only properties have already been passed over.
        std::snprintf(value, sizeof value, "%s", prop_of(p)->value.c_str());
        judge(p, "write", TOKA_set_property_val(holder, tag, value, sizeof value));
    }
    for (int32_t tag : actions) {
        toka_node *a = get_node(tag);
        if (a == nullptr || a->kind != NODE_ACTION) continue;
        char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN];
        // Filling with 0xFF marks all six parameters as not given, and that is what the action
        // gets unless the caller supplies a fill.
        std::memset(params, 0xFF, sizeof params);
        if (fill) {
            param_info info;
            // With a fill, an action whose parameters cannot be described is skipped and not
            // counted as failed.
            if (TOKA_get_param_info(tag, &info) != 0) continue;
            fill(info, params);
        }
        judge(a, "action", TOKA_do_action(static_cast<uint32_t>(a->parent->tag), tag, params, nullptr));
    }
    return failed;
}

// Moves the failing allocation one further on each round until a build gets through. If a build
// makes three allocations, rounds 1 to 3 fail, round 4 succeeds, and the run ends with 3 failures
// and the node made. If the limit comes first, the last result is null.
AllocationRun fail_each_allocation(const std::function<toka_node *()> &build,
                                   const std::function<void(int32_t n)> &after_failure, int32_t limit) {
    AllocationRun run;
    // A failure that was there before the loop must not be mistaken for one of its own. In that
    // case the early stop below is off and the rounds go on.
    const bool failed_before = ::testing::Test::HasFailure();
    for (int32_t n = 1; n <= limit; ++n) {
        const int32_t counter = toka_counter;
        toka_fail_allocation(n);
        run.made = build();
        // The injected failure is switched off before anything is checked, so that after_failure
        // and the test's later work can allocate normally.
        toka_fail_allocation(0);
        if (run.made != nullptr) break;
        ++run.failures;
        // The block counter has to return to its value from before the round, which shows that the
        // failed build released all it had taken.
        EXPECT_EQ(toka_counter, counter) << "allocation " << n << ": the failed build kept heap blocks";
        if (after_failure) after_failure(n);
        if (!failed_before && ::testing::Test::HasFailure()) break;
    }
    return run;
}

}  // namespace toka::test

#include "reliability/action_sweep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/tree.h"
#include "host/host.h"
#include "support/fixture.h"
#include "support/host_testing.h"
#include "support/state_snapshot.h"
#include "toka/toka.h"

namespace toka::test {

namespace {

enum class Fault { None, Command, Allocation };

struct Outcome {
    bool reached = false;
    uint32_t result = 0;
    Status status;
    int32_t commands = 0, allocations = 0;
    // The action's firmware commands as "subsystem/opcode", journalled in the unfailed run only.
    std::vector<std::string> sent;
    StateSnapshot state;
};

std::string fresh_root() {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
    std::string pattern = (base / "toka-action-sweep-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    for (const char *dir : {"/tmp", "/scratch"}) ::mkdir((pattern + dir).c_str(), 0755);
    return pattern;
}

void fill_block(char block[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], const std::vector<std::string> &params) {
    std::memset(block, 0, TOKA_PARAM_COUNT * TOKA_VALUE_LEN);
    for (size_t i = 0; i < TOKA_PARAM_COUNT; ++i)
        std::snprintf(block[i], TOKA_VALUE_LEN, "%s", i < params.size() ? params[i].c_str() : "\xff");
}

uint32_t do_client_action(const std::string &group, const std::string &action,
                          const std::vector<std::string> &params, uint32_t *new_tags) {
    toka_node *g = find_node(group);
    toka_node *a = g != nullptr ? internal_get_node(g, action.c_str(), NODE_ACTION) : nullptr;
    EXPECT_NE(a, nullptr) << group << "/" << action;
    if (a == nullptr) return 1;
    char block[TOKA_PARAM_COUNT][TOKA_VALUE_LEN];
    fill_block(block, params);
    return TOKA_do_action(static_cast<uint32_t>(g->tag), a->tag, block, new_tags);
}

// The tags the client was told of that do not name a group or link of the tree.
std::string stray_new_tags(const uint32_t *tags) {
    std::string stray;
    for (size_t i = 0; i < TOKA_NEW_TAGS_CAPACITY && tags[i] != 0; ++i) {
        const toka_node *n = get_node(static_cast<int32_t>(tags[i]));
        if (n == nullptr || (n->kind != NODE_GROUP && n->kind != NODE_LINK))
            stray += " " + std::to_string(tags[i]);
    }
    return stray;
}

class Runner {
  public:
    explicit Runner(const SweptAction &a) : action_(a), previous_root_(host::root()) {}

    Outcome run(Fault fault, int32_t n) {
        Outcome out;
        const int32_t baseline = toka_counter;
        const std::string root = fresh_root();
        host::set_root(root);
        sim::Simulator sim;
        host::testing::FixedClock clock;
        EXPECT_TRUE(sim.load(action_.scenario)) << action_.scenario;
        if (action_.prepare) action_.prepare(sim);
        sim.set_journaling(fault == Fault::None);
        sim.install();
        host::install({&host::files(), &host::devices(), &host::commands(), &clock});
        if (TOKA_init() == 0) {
            if (action_.arrange) action_.arrange(sim);
            sim.clear_journal();
            const uint64_t commands_before = sim.command_count();
            const uint32_t allocations_before = toka_allocation_calls();
            if (fault == Fault::Command)
                sim.before_command(n, [](sim::Simulator &s) {
                    s.fail_commands(sim::kAny, sim::kAny, 1, kSweepFirmwareStatus, kSweepAdditionalStatus);
                });
            if (fault == Fault::Allocation) toka_fail_allocation(n);
            auto tags = std::make_unique<uint32_t[]>(TOKA_NEW_TAGS_CAPACITY);
            out.result = action_.action.empty()
                             ? write_property()
                             : do_client_action(action_.group, action_.action, action_.params, tags.get());
            out.commands = static_cast<int32_t>(sim.command_count() - commands_before);
            out.allocations = static_cast<int32_t>(toka_allocation_calls() - allocations_before);
            out.reached = fault == Fault::None || (fault == Fault::Command && out.commands >= n) ||
                          (fault == Fault::Allocation && !toka_allocation_failure_armed());
            toka_fail_allocation(0);
            out.status = last_status();
            for (const sim::JournalEntry &e : sim.commands())
                out.sent.push_back(std::to_string(e.header.subsystem) + "/" +
                                   std::to_string(e.header.opcode));
            const std::string stray = stray_new_tags(tags.get());
            EXPECT_EQ(stray, "") << where(fault, n) << ": the client was told of groups that do not exist";
            out.state = take_snapshot(sim);
        } else {
            ADD_FAILURE() << action_.name << ": the start-up failed: " << last_status().text;
        }
        while (toka_client_count() > 0) TOKA_exit();
        toka_close_log();
        EXPECT_EQ(sim.open_descriptors(), 0) << where(fault, n) << ": devices left open";
        host::install({&host::files(), &host::devices(), &host::commands(), nullptr});
        sim.uninstall();
        host::set_root(previous_root_);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        EXPECT_EQ(toka_counter, baseline) << where(fault, n) << ": heap blocks outlived the teardown";
        return out;
    }

    std::string where(Fault fault, int32_t n) const {
        if (fault == Fault::None) return action_.name + " unfailed";
        if (fault == Fault::Allocation)
            return action_.name + " with allocation " + std::to_string(n) + " failing";
        const std::string command =
            n >= 1 && static_cast<size_t>(n) <= sent_.size() ? " (" + sent_[n - 1] + ")" : std::string();
        return action_.name + " with firmware command " + std::to_string(n) + command + " failing";
    }
    void remember(const std::vector<std::string> &sent) { sent_ = sent; }

  private:
    uint32_t write_property() const {
        toka_node *g = find_node(action_.group);
        toka_node *p = g != nullptr ? internal_get_node(g, action_.property.c_str(), NODE_PROPERTY) : nullptr;
        EXPECT_NE(p, nullptr) << action_.group << "/" << action_.property;
        if (p == nullptr) return 1;
        char value[TOKA_VALUE_LEN];
        std::snprintf(value, sizeof value, "%s", action_.value.c_str());
        return TOKA_set_property_val(static_cast<uint32_t>(g->tag), p->tag, value, sizeof value);
    }

    const SweptAction &action_;
    std::string previous_root_;
    std::vector<std::string> sent_;
};

bool listed(const std::vector<uint32_t> &codes, uint32_t code) {
    for (uint32_t c : codes)
        if (c == code) return true;
    return false;
}

}  // namespace

void PrintTo(const SweptAction &action, std::ostream *out) {
    *out << action.name;
}

uint32_t run_client_action(const std::string &group, const std::string &action,
                           const std::vector<std::string> &params) {
    return do_client_action(group, action, params, nullptr);
}

ActionSweepReport sweep_action(const SweptAction &action) {
    ActionSweepReport report;
    Runner runner(action);
    const Outcome recorded = runner.run(Fault::None, 0);
    runner.remember(recorded.sent);
    report.commands = recorded.commands;
    report.allocations = recorded.allocations;
    report.status = recorded.status.code;
    report.succeeded = recorded.result == 0;
    EXPECT_EQ(recorded.result == 0, action.unfailed.succeeds)
        << runner.where(Fault::None, 0) << ": result " << recorded.result << ", " << recorded.status.text;
    EXPECT_EQ(recorded.status.code, action.unfailed.status)
        << runner.where(Fault::None, 0) << ": " << recorded.status.text;
    if (::testing::Test::HasFailure()) return report;

    const auto judge = [&](Fault fault, int32_t n) {
        const Outcome o = runner.run(fault, n);
        if (!o.reached) return;
        const std::string where = runner.where(fault, n);
        if (o.result != 0) {
            ++report.failed_runs;
            EXPECT_NE(o.status.code, 0u) << where << ": failed with result " << o.result << " and no status";
            EXPECT_FALSE(o.status.text.empty())
                << where << ": status " << o.status.code << " without message";
            if (report.succeeded && recorded.status.code != 0) {
                EXPECT_NE(o.status.code, recorded.status.code)
                    << where << ": failed with the status of a success: " << o.status.text;
            }
            return;
        }
        if (listed(action.informational, o.status.code) && o.status.code != recorded.status.code) {
            ++report.informational_runs;
            return;
        }
        if (fault == Fault::Command && static_cast<size_t>(n) <= recorded.sent.size() &&
            std::find(action.tolerated.begin(), action.tolerated.end(), recorded.sent[n - 1]) !=
                action.tolerated.end()) {
            ++report.informational_runs;
            EXPECT_EQ(o.status.code, recorded.status.code) << where << ": left status " << o.status.text;
            return;
        }
        ++report.recorded_runs;
        EXPECT_EQ(o.status.code, recorded.status.code)
            << where << ": succeeded with status " << o.status.code << " \"" << o.status.text << "\"";
        EXPECT_EQ(first_difference(recorded.state, o.state), "") << where << ": succeeded in another state";
    };
    for (int32_t n = 1; n <= recorded.commands; ++n) {
        judge(Fault::Command, n);
        if (::testing::Test::HasFailure()) return report;
    }
    for (int32_t n = 1; n <= recorded.allocations; ++n) {
        judge(Fault::Allocation, n);
        if (::testing::Test::HasFailure()) return report;
    }
    return report;
}

}  // namespace toka::test

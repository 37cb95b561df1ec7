/*
 * Runs one client action or property write on a simulated host again and again, failing a single
 * thing each time, and checks that a failure is reported and a success ends like the unfailed run.
 * sweep_action records the unfailed run first, and its counts of commands, allocations and file
 * operations set how many runs follow. Runner::run goes from a new root directory, simulator and
 * start-up to a complete teardown. It replaces process-wide host services and arms a fault switch,
 * so these must be put back before it returns. The first test failure ends the sweep.
 */
#include "reliability/action_sweep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "toka/services.h"
#include "toka/toka.h"

namespace toka::test {

namespace {

// Command fails with a firmware status and an additional status, PlainCommand with a firmware
// status alone.
enum class Fault { None, Command, PlainCommand, Allocation, File };

struct Outcome {
    bool reached = false;
    uint32_t result = 0;
    Status status;
    int32_t commands = 0, allocations = 0, file_operations = 0;
    // The action's firmware commands as "subsystem/opcode", and the same with their device and port,
    // journalled in the unfailed run and where a row's rule reads the failed runs' commands.
    std::vector<std::string> sent, addressed;
    StateSnapshot before, state;
};

// The file face of a run: forwards every call, and while counting counts the operations that open or
// change a file, failing the n-th of them with EIO when told to.
class SweepFiles final : public host::testing::ForwardingFiles {
  public:
    explicit SweepFiles(host::Files &inner) : ForwardingFiles(inner) {}
    // Counting starts from zero with each count(true), and fail_at 0 never trips because the first
    // operation is number 1. Switching off keeps the number for operations().
    void count(bool on, int32_t fail_at = 0) {
        counting_ = on;
        if (on) operations_ = 0, fail_at_ = fail_at;
    }
    int32_t operations() const { return operations_; }

    int open(const char *path, int flags, mode_t mode) override {
        return trips() ? -1 : inner_.open(path, flags, mode);
    }
    FILE *fopen(const char *path, const char *mode) override {
        return trips() ? nullptr : inner_.fopen(path, mode);
    }
    int unlink(const char *path) override { return trips() ? -1 : inner_.unlink(path); }
    int rename(const char *from, const char *to) override { return trips() ? -1 : inner_.rename(from, to); }
    int rename_noreplace(const char *from, const char *to) override {
        return trips() ? -1 : inner_.rename_noreplace(from, to);
    }
    int mkdir(const char *path, mode_t mode) override { return trips() ? -1 : inner_.mkdir(path, mode); }
    int chmod(const char *path, mode_t mode) override { return trips() ? -1 : inner_.chmod(path, mode); }

  private:
    // One failure per run: with fail_at_ 3 the first two operations go through, the third fails
    // without reaching the inner files, and the fourth goes through again. Operations outside
    // counting do not move the number.
    bool trips() {
        if (!counting_ || ++operations_ != fail_at_) return false;
        errno = EIO;
        return true;
    }
    bool counting_ = false;
    int32_t operations_ = 0, fail_at_ = 0;
};

// Makes a new directory for one run, in /dev/shm when that is writable and else in the system's
// temporary directory. mkdtemp replaces the X's inside the string itself, so pattern holds the
// final name afterwards. The result is empty when it fails.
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

// Parameters that were not given become "\xff", the mark of an absent one, so an empty string
// remains a value of its own. Two parameters fill the first two slots and every later slot gets
// the mark; longer texts are cut to fit.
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
    // A zero tag ends the list, so the caller must pass an array that was zeroed beforehand.
    for (size_t i = 0; i < TOKA_NEW_TAGS_CAPACITY && tags[i] != 0; ++i) {
        const toka_node *n = get_node(static_cast<int32_t>(tags[i]));
        if (n == nullptr || (n->kind != NODE_GROUP && n->kind != NODE_LINK))
            stray += " " + std::to_string(tags[i]);
    }
    return stray;
}

// Performs single runs of one action. It keeps a reference, so the action must outlive it, and
// notes the host root at construction to restore it after each run.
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
        host::Files &previous_files = host::files();
        SweepFiles files(previous_files);
        EXPECT_TRUE(sim.load(action_.scenario)) << action_.scenario;
        if (action_.prepare) action_.prepare(sim);
        // Failed runs are journalled only where the turn check has to read their commands; for the
        // others the journal is left off.
        sim.set_journaling(fault == Fault::None || !action_.port_turn.empty());
        sim.install();
        // Installed after the simulator, so the devices and commands then in force are kept and
        // only files and clock are replaced.
        host::install({&files, &host::devices(), &host::commands(), &clock});
        if (TOKA_init() == 0) {
            if (action_.arrange) action_.arrange(sim);
            sim.clear_journal();
            // This snapshot comes before the counters are read, so its own cost is not charged to
            // the action. The arranging above is left out in the same way.
            if (action_.changes_nothing) out.before = take_snapshot(sim);
            const uint64_t commands_before = sim.command_count();
            const uint32_t allocations_before = toka_allocation_calls();
            if (fault == Fault::Command || fault == Fault::PlainCommand)
                sim.before_command(n, [fault](sim::Simulator &s) {
                    if (fault == Fault::Command)
                        s.fail_commands(sim::kAny, sim::kAny, 1, kSweepFirmwareStatus,
                                        kSweepAdditionalStatus);
                    else
                        s.fail_commands(sim::kAny, sim::kAny, 1, kSweepPlainFirmwareStatus);
                });
            if (fault == Fault::Allocation) toka_fail_allocation(n);
            files.count(true, fault == Fault::File ? n : 0);
            if (action_.software_stack) OPEN_ISCSI_DRIVER_LOADED = 1;
            // make_unique zeroes the array, which gives stray_new_tags its end mark when no group
            // is announced.
            auto tags = std::make_unique<uint32_t[]>(TOKA_NEW_TAGS_CAPACITY);
            out.result = action_.action.empty()
                             ? write_property()
                             : do_client_action(action_.group, action_.action, action_.params, tags.get());
            OPEN_ISCSI_DRIVER_LOADED = 0;
            files.count(false);
            // The counts are read at once, before the status, the tag check and the snapshot can
            // add to them.
            out.commands = static_cast<int32_t>(sim.command_count() - commands_before);
            out.allocations = static_cast<int32_t>(toka_allocation_calls() - allocations_before);
            out.file_operations = files.operations();
            // A run may end before its fault strikes. An allocation fault is known to have struck
            // because the switch is no longer armed, so this has to be asked before it is turned
            // off below.
            out.reached = fault == Fault::None ||
                          ((fault == Fault::Command || fault == Fault::PlainCommand) && out.commands >= n) ||
                          (fault == Fault::Allocation && !toka_allocation_failure_armed()) ||
                          (fault == Fault::File && out.file_operations >= n);
            // A failure still armed would otherwise hit the snapshot or the teardown.
            toka_fail_allocation(0);
            out.status = last_status();
            for (const sim::JournalEntry &e : sim.commands()) {
                out.sent.push_back(std::to_string(e.header.subsystem) + "/" +
                                   std::to_string(e.header.opcode));
                out.addressed.push_back(out.sent.back() + " device " + std::to_string(e.device_number) +
                                        " port " + std::to_string(e.header.port));
            }
            const std::string stray = stray_new_tags(tags.get());
            EXPECT_EQ(stray, "") << where(fault, n) << ": the client was told of groups that do not exist";
            out.state = take_snapshot(sim);
        } else {
            ADD_FAILURE() << action_.name << ": the start-up failed: " << last_status().text;
        }
        while (toka_client_count() > 0) TOKA_exit();
        toka_close_log();
        EXPECT_EQ(sim.open_descriptors(), 0) << where(fault, n) << ": devices left open";
        // files and clock are local to this run, so the host must stop pointing at them before
        // they are destroyed.
        host::install({&previous_files, &host::devices(), &host::commands(), nullptr});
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
        if (fault == Fault::File)
            return action_.name + " with file operation " + std::to_string(n) + " failing";
        const std::string command =
            n >= 1 && static_cast<size_t>(n) <= sent_.size() ? " (" + sent_[n - 1] + ")" : std::string();
        return action_.name + " with firmware command " + std::to_string(n) + command +
               (fault == Fault::PlainCommand ? " failing unexplained" : " failing");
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

// The state without the properties' stored values: what a refusal must leave as it was. A read on the way
// refreshes cached values from the firmware, which changes nothing the adapter, the files or the tree hold.
StateSnapshot without_values(StateSnapshot s) {
    // "name=5" becomes "name"; a line without "=" stays whole, as find then returns npos.
    for (std::string &line : s.tree) line = line.substr(0, line.find('='));
    return s;
}

std::string changed(const StateSnapshot &before, const StateSnapshot &after) {
    return first_difference(without_values(before), without_values(after));
}

// Where each port's turn begins in the unfailed run: the indices of its commands that carry the row's
// turn command to a port not met before.
std::vector<size_t> port_turns(const SweptAction &action, const Outcome &recorded) {
    // If the turn command goes to port 0 at index 1, to port 1 at index 4 and to port 0 again at
    // index 6, the turns are 1 and 4. The key holds device and port, so port 0 of a second device
    // begins a turn too.
    std::vector<size_t> turns;
    if (action.port_turn.empty()) return turns;
    std::vector<std::string> ports;
    for (size_t i = 0; i < recorded.sent.size(); ++i) {
        if (recorded.sent[i] != action.port_turn) continue;
        const std::string port = recorded.addressed[i].substr(recorded.addressed[i].find(" device "));
        if (std::find(ports.begin(), ports.end(), port) != ports.end()) continue;
        ports.push_back(port);
        turns.push_back(i);
    }
    // This failure also stops the sweep, whose loop asks HasFailure before its first run.
    EXPECT_GE(turns.size(), 2u) << action.name << ": the unfailed run takes fewer than two ports' turns";
    return turns;
}

// The first command of a later turn than that of the failed command n that the failed run did not send,
// in the unfailed run's order; empty when every one was sent.
std::string later_turns_missing(const std::vector<size_t> &turns, const Outcome &recorded, const Outcome &o,
                                int32_t n) {
    // n counts from 1, the indices from 0. With turns 1 and 4, a failure of command 3 (index 2)
    // lies in the first turn, so the commands from index 4 on are looked for. A failure before the
    // first turn or within the last demands nothing.
    const size_t failed = static_cast<size_t>(n - 1);
    if (turns.empty() || failed < turns.front()) return {};
    size_t next = 0;
    while (next < turns.size() && turns[next] <= failed) ++next;
    if (next == turns.size()) return {};
    size_t at = 0;
    // Commands are matched in order; extra ones of the failed run are skipped, and stepping past
    // each match makes a repeated command need a repeat there too.
    for (size_t i = turns[next]; i < recorded.addressed.size(); ++i) {
        while (at < o.addressed.size() && o.addressed[at] != recorded.addressed[i]) ++at;
        if (at == o.addressed.size())
            return recorded.addressed[i] + " (command " + std::to_string(i + 1) + ")";
        ++at;
    }
    return {};
}

bool listed(const std::vector<uint32_t> &codes, uint32_t code) {
    for (uint32_t c : codes)
        if (c == code) return true;
    return false;
}

}  // namespace

// GoogleTest finds this by its name and uses it to print a parameter as the action's name.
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
    report.file_operations = recorded.file_operations;
    report.status = recorded.status.code;
    report.succeeded = recorded.result == 0;
    EXPECT_EQ(recorded.result == 0, action.unfailed.succeeds)
        << runner.where(Fault::None, 0) << ": result " << recorded.result << ", " << recorded.status.text;
    EXPECT_EQ(recorded.status.code, action.unfailed.status)
        << runner.where(Fault::None, 0) << ": " << recorded.status.text;
    // The recorded run may itself be an expected refusal, and then needs a status and an unchanged
    // state just as a failed one does.
    if (recorded.result != 0) {
        EXPECT_NE(recorded.status.code, 0u) << runner.where(Fault::None, 0) << ": failed with no status";
        if (action.changes_nothing) {
            EXPECT_EQ(changed(recorded.before, recorded.state), "")
                << runner.where(Fault::None, 0) << ": the refusal changed something";
        }
    }
    // With an unfailed run that is already wrong there is nothing to compare with. HasFailure
    // covers the whole current test, earlier checks included.
    if (::testing::Test::HasFailure()) return report;
    const std::vector<size_t> turns = port_turns(action, recorded);

    // A run whose fault never struck is dropped; the others end in exactly one of three counts:
    // failed, informational or same as recorded.
    const auto judge = [&](Fault fault, int32_t n) {
        const Outcome o = runner.run(fault, n);
        if (!o.reached) return;
        const std::string where = runner.where(fault, n);
        if (o.result != 0) {
            ++report.failed_runs;
            EXPECT_NE(o.status.code, 0u) << where << ": failed with result " << o.result << " and no status";
            EXPECT_FALSE(o.status.text.empty())
                << where << ": status " << o.status.code << " without message";
            // A success can carry a status too, and a failure that showed the same code could not
            // be told from it.
            if (report.succeeded && recorded.status.code != 0) {
                EXPECT_NE(o.status.code, recorded.status.code)
                    << where << ": failed with the status of a success: " << o.status.text;
            }
            if (action.changes_nothing) {
                EXPECT_EQ(changed(o.before, o.state), "") << where << ": the failure changed something";
            }
            if (fault == Fault::Command || fault == Fault::PlainCommand) {
                EXPECT_EQ(later_turns_missing(turns, recorded, o, n), "")
                    << where << ": a later port's turn was not taken";
            }
            return;
        }
        // The row lists statuses with which a faulted run may still succeed; its end state is then
        // not compared.
        if (listed(action.informational, o.status.code) && o.status.code != recorded.status.code) {
            ++report.informational_runs;
            return;
        }
        // The failure of a tolerated command may go unreported: the status must match the recorded
        // one, but the state may differ.
        if ((fault == Fault::Command || fault == Fault::PlainCommand) &&
            static_cast<size_t>(n) <= recorded.sent.size() &&
            std::find(action.tolerated.begin(), action.tolerated.end(), recorded.sent[n - 1]) !=
                action.tolerated.end()) {
            ++report.informational_runs;
            EXPECT_EQ(o.status.code, recorded.status.code) << where << ": left status " << o.status.text;
            return;
        }
        ++report.recorded_runs;
        EXPECT_EQ(o.status.code, recorded.status.code)
            << where << ": succeeded with status " << o.status.code << " \"" << o.status.text << "\"";
        // Compares full snapshots with the stored values, unlike the checks for refusals, which
        // leave the values out.
        EXPECT_EQ(first_difference(recorded.state, o.state), "") << where << ": succeeded in another state";
    };
    const auto sweep = [&](Fault fault, int32_t count) {
        // Each n is a full run with its own start-up; a failure ends this sweep and keeps the
        // later ones from starting.
        for (int32_t n = 1; n <= count && !::testing::Test::HasFailure(); ++n) judge(fault, n);
    };
    sweep(Fault::Command, recorded.commands);
    sweep(Fault::PlainCommand, recorded.commands);
    sweep(Fault::Allocation, recorded.allocations);
    if (action.file_faults) sweep(Fault::File, recorded.file_operations);
    return report;
}

}  // namespace toka::test

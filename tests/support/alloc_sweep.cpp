/*
 * Runs a step once unhindered to learn how many allocations it makes, then again for the chosen
 * allocation numbers with that allocation made to fail. sweep_startup supplies the callbacks for
 * TOKA_init and hands them to sweep_allocations; they share the root, the simulator and the
 * outline of the whole tree through captured locals. The unfailed run must come first, because
 * both the range of failure points and the tree that later successes are compared with come from
 * it.
 */
#include "support/alloc_sweep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/log.h"
#include "engine/node.h"
#include "host/host.h"
#include "sim/sim.h"
#include "support/fixture.h"
#include "toka/toka.h"

namespace toka::test {

namespace {

// Head and tail win over first, and stride must be at least 1 because it divides. With 25
// allocations, head 2, tail 1, first 1 and stride 10, the chosen numbers are 1, 2, 11, 21 and 25.
bool chosen(int32_t n, int32_t allocations, const SweepOptions &o, int32_t stride) {
    if (n <= o.head || n > allocations - o.tail) return true;
    return n >= o.first && (n - o.first) % stride == 0;
}

void outline(toka_node *node, const std::string &path, std::vector<std::string> &out) {
    out.push_back(std::to_string(node->kind) + " " + path);
    if (node->kind != NODE_GROUP || node->payload == nullptr) return;
    // The children form a ring that closes at their group, so meeting node again ends the walk.
    for (toka_node *c = group_of(node)->first_child; c != nullptr && c != node; c = c->next) {
        char name[35];
        display_name(c, name);
        outline(c, path + "/" + name, out);
    }
}

// Thousands of start-ups each write and flush their files: a memory file system, where there is one,
// keeps the flushes from dominating the sweep.
std::string make_root() {
    std::string pattern = (host_roots_directory() / "toka-sweep-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    for (const char *dir : {"/tmp", "/scratch"}) ::mkdir((pattern + dir).c_str(), 0755);
    return pattern;
}

}  // namespace

SweepReport sweep_allocations(const Sweep &sweep, const SweepOptions &options) {
    SweepReport report;
    // HasFailure covers the whole test, so after an earlier failure it cannot show a new one; the
    // sweep then runs to its end.
    const bool failed_before = ::testing::Test::HasFailure();
    auto run = [&](int32_t n) {
        const int32_t baseline = toka_counter;
        if (sweep.setup) sweep.setup();
        const uint32_t calls_before = toka_allocation_calls();
        toka_fail_allocation(n);
        const bool succeeded = sweep.step();
        // Read before the disarming call below, which would hide whether the step got as far as
        // allocation n.
        const bool reached = !toka_allocation_failure_armed();
        toka_fail_allocation(0);
        // Taken before check runs, so allocations made there stay out of the count.
        const auto calls = static_cast<int32_t>(toka_allocation_calls() - calls_before);
        if (sweep.check) sweep.check(n, succeeded);
        if (sweep.teardown) sweep.teardown();
        EXPECT_EQ(toka_counter, baseline)
            << "failing allocation " << n << ": heap blocks outlived the teardown";
        if (n == 0) {
            report.allocations = calls;
        } else if (reached) {
            // A run that ended before allocation n counts neither as a point nor as a failure.
            ++report.points;
            if (!succeeded) ++report.failures;
        }
    };
    run(0);
    // 1234 allocations and 50 samples give a stride of 24; 30 allocations give 0, which is raised
    // to 1.
    const int32_t stride =
        options.samples > 0 ? std::max(1, report.allocations / options.samples) : std::max(1, options.stride);
    for (int32_t n = 1; n <= report.allocations; ++n) {
        if (!chosen(n, report.allocations, options, stride)) continue;
        run(n);
        // One broken failure point is enough to show; thousands of copies of it are not.
        if (!failed_before && ::testing::Test::HasFailure()) break;
    }
    return report;
}

std::vector<std::string> tree_outline() {
    std::vector<std::string> out;
    if (toka_node *root = get_node(0)) outline(root, "ROOT", out);
    return out;
}

SweepReport sweep_startup(const std::string &scenario, const SweepOptions &options,
                          const std::function<void(sim::Simulator &)> &prepare) {
    const std::string previous_root = host::root();
    std::string root;
    std::unique_ptr<sim::Simulator> sim;
    std::vector<std::string> whole;

    Sweep sweep;
    sweep.setup = [&] {
        root = make_root();
        host::set_root(root);
        sim = std::make_unique<sim::Simulator>();
        EXPECT_TRUE(sim->load(scenario)) << scenario;
        if (prepare) prepare(*sim);
        sim->set_journaling(false);
        sim->install();
    };
    sweep.step = [] { return TOKA_init() == 0; };
    sweep.check = [&](int32_t n, bool succeeded) {
        if (n == 0) {
            EXPECT_TRUE(succeeded) << last_status().text;
            whole = tree_outline();
            return;
        }
        if (succeeded) {
            // Only a whole tree may be a success: every node of an unfailed start-up, no adapter twice.
            const std::vector<std::string> built = tree_outline();
            if (built == whole) return;
            // If one outline is the start of the other, i stops at the shorter length and that
            // side prints as (none).
            size_t i = 0;
            while (i < built.size() && i < whole.size() && built[i] == whole[i]) ++i;
            ADD_FAILURE() << "allocation " << n << " failed and TOKA_init still succeeded with "
                          << built.size() << " nodes instead of " << whole.size() << "; first difference: \""
                          << (i < built.size() ? built[i] : "(none)") << "\" where the whole tree has \""
                          << (i < whole.size() ? whole[i] : "(none)") << "\"";
            return;
        }
        const Status status = last_status();
        EXPECT_EQ(status.code, static_cast<uint32_t>(TOKA_ERR_NO_MEMORY))
            << "allocation " << n << ": " << status.text;
        EXPECT_FALSE(status.text.empty()) << "allocation " << n;
        EXPECT_EQ(get_node(0), nullptr) << "allocation " << n << ": a failed start-up left a tree";
        EXPECT_EQ(toka_client_count(), 0) << "allocation " << n;
        EXPECT_EQ(sim->open_descriptors(), 0) << "allocation " << n << ": devices left open";
    };
    // Clients are closed before the log and before descriptors are counted, and the simulator is
    // uninstalled while it still exists. The root is removed last, with an error_code so that a
    // failed removal does not throw.
    sweep.teardown = [&] {
        while (toka_client_count() > 0) TOKA_exit();
        toka_close_log();
        EXPECT_EQ(sim->open_descriptors(), 0);
        sim->uninstall();
        sim.reset();
        host::set_root(previous_root);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    };
    return sweep_allocations(sweep, options);
}

}  // namespace toka::test

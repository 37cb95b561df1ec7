// The C interface of the simulator.
#include <memory>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "toka/sim.h"

namespace toka::sim {
extern Simulator *g_current;
}

namespace {

std::unique_ptr<toka::sim::Simulator> g_started;

const std::vector<std::string> &names() {
    static const std::vector<std::string> n = toka::sim::Simulator::scenario_names();
    return n;
}

const std::vector<std::string> &descriptions() {
    static const std::vector<std::string> d = [] {
        std::vector<std::string> out;
        for (const std::string &n : names()) out.push_back(toka::sim::Simulator::scenario_description(n));
        return out;
    }();
    return d;
}

}  // namespace

extern "C" {

int toka_sim_start(const char *scenario, const char *host_root) {
    if (g_started || scenario == nullptr) return -1;
    auto sim = std::make_unique<toka::sim::Simulator>();
    if (!sim->load(scenario)) return -1;
    // A C client has no way to read the journal: it would only grow with every command.
    sim->set_journaling(false);
    if (host_root != nullptr && host_root[0] != '\0') toka::host::set_root(host_root);
    sim->install();
    g_started = std::move(sim);
    toka::sim::g_current = g_started.get();
    return 0;
}

void toka_sim_stop(void) {
    if (!g_started) return;
    g_started->uninstall();
    if (toka::sim::g_current == g_started.get()) toka::sim::g_current = nullptr;
    g_started.reset();
}

size_t toka_sim_scenario_count(void) {
    return names().size();
}

const char *toka_sim_scenario_name(size_t i) {
    return i < names().size() ? names()[i].c_str() : nullptr;
}

const char *toka_sim_scenario_description(size_t i) {
    return i < descriptions().size() ? descriptions()[i].c_str() : nullptr;
}

int toka_sim_open_descriptors(void) {
    return g_started ? g_started->open_descriptors() : 0;
}

}  // extern "C"

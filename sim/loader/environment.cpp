// libtoka_simulated.so for hosts that load the library as the platform loads the plug-in: such a host
// calls IMA_VMW_PluginInit or TOKA_init first and cannot start a scenario before, so the library starts
// the one the environment names when its first client opens it.
//
//   TOKA_SIM_SCENARIO  the scenario (see toka_sim_scenario_name); unset or empty: no simulator
//   TOKA_SIM_ROOT      the simulated host's root, a directory; required, so the driver environment's
//                      files are never written into the real host's
//
// A simulator already started through toka_sim_start stays as it is. Only libtoka_simulated.so holds
// this file: programs that link the simulator start it themselves.
#include <cstdio>

#include "host/host.h"
#include "sim/sim.h"
#include "toka/sim.h"

namespace {

void start_from_environment() {
    if (toka::sim::current() != nullptr) return;
    const char *scenario = toka::host::environment("TOKA_SIM_SCENARIO");
    if (scenario == nullptr || scenario[0] == '\0') return;
    const char *root = toka::host::environment("TOKA_SIM_ROOT");
    if (root == nullptr || root[0] == '\0') {
        std::fprintf(stderr,
                     "libtoka_simulated: TOKA_SIM_SCENARIO needs TOKA_SIM_ROOT, the simulated host's root\n");
        return;
    }
    if (toka_sim_start(scenario, root) != 0)
        std::fprintf(stderr, "libtoka_simulated: no scenario '%s' (TOKA_SIM_SCENARIO)\n", scenario);
}

[[maybe_unused]] const bool installed = (toka::host::set_opening_step(start_from_environment), true);

}  // namespace

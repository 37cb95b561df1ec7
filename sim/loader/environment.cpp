// libtoka_simulated.so for hosts that load the library as the platform loads the plug-in: such a host
// calls IMA_VMW_PluginInit or TOKA_init first and cannot start a scenario before, so the library starts
// the one the environment names when its first client opens it.
//
//   TOKA_SIM_SCENARIO  the scenario (see toka_sim_scenario_name)
//   TOKA_SIM_ROOT      the simulated host's root, a directory of its own (never "/")
//
// A simulator already started through toka_sim_start stays as it is. Otherwise both are required: this
// library carries no real devices to fall back on, and the host it simulates never reaches the real
// one, so a missing or unknown scenario, or a missing or refused root, fails the client's open before
// the library writes anything. Only libtoka_simulated.so holds this file: programs that link the
// simulator start it themselves.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "sim/sim.h"
#include "toka/sim.h"

namespace {

// What a refused start leaves in force: no file of the machine can be reached, so that nothing the
// library or the plug-in goes on to write (the plug-in logs the failed open) lands in the real host.
class NoFiles final : public toka::host::Files {
  public:
    std::string resolve(const char *path) const override { return path != nullptr ? path : ""; }
    int open(const char *, int, mode_t) override { return refuse(); }
    FILE *fopen(const char *, const char *) override {
        refuse();
        return nullptr;
    }
    int unlink(const char *) override { return refuse(); }
    int rename(const char *, const char *) override { return refuse(); }
    int mkdir(const char *, mode_t) override { return refuse(); }
    int chmod(const char *, mode_t) override { return refuse(); }
    int stat(const char *, struct stat *) override { return refuse(); }
    int lstat(const char *, struct stat *) override { return refuse(); }
    int list_dir(const char *, std::vector<std::string> &) override { return refuse(); }

  private:
    static int refuse() {
        errno = EACCES;
        return -1;
    }
};

bool start_from_environment(std::string *why) {
    if (toka::sim::current() != nullptr) return true;
    const char *scenario = toka::host::environment("TOKA_SIM_SCENARIO");
    const char *root = toka::host::environment("TOKA_SIM_ROOT");
    if (scenario == nullptr || scenario[0] == '\0') {
        *why = "no simulated host: TOKA_SIM_SCENARIO names none";
    } else if (root == nullptr || root[0] == '\0') {
        *why = "TOKA_SIM_SCENARIO needs TOKA_SIM_ROOT, the simulated host's root";
    } else if (const int started = toka_sim_start(scenario, root); started == -2) {
        *why = toka::sim::Simulator::root_refusal(root);
    } else if (started != 0) {
        *why = "no scenario '" + std::string(scenario) + "' (TOKA_SIM_SCENARIO)";
    } else {
        return true;
    }
    std::fprintf(stderr, "libtoka_simulated: %s\n", why->c_str());
    static NoFiles nowhere;
    toka::host::install({&nowhere, &toka::host::devices(), &toka::host::commands(), &toka::host::clock()});
    return false;
}

[[maybe_unused]] const bool installed = (toka::host::set_opening_step(start_from_environment), true);

}  // namespace

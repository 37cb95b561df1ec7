// The C interface of the simulator.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/firmware_image.h"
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

// Writes a file whole under a temporary name beside it, then renames it into place.
bool write_beside(const char *path, const std::vector<uint8_t> &bytes) {
    toka::host::Files &files = toka::host::files();
    const std::string temporary = std::string(path) + ".tmp";
    const int fd = files.open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && files.rename(temporary.c_str(), path) == 0) return true;
    const int error = errno;
    files.unlink(temporary.c_str());
    errno = error;
    return false;
}

}  // namespace

extern "C" {

int toka_sim_start(const char *scenario, const char *host_root) {
    if (g_started || scenario == nullptr) return -1;
    auto sim = std::make_unique<toka::sim::Simulator>();
    if (!sim->load(scenario)) return -1;
    // Refused before the root is taken or anything is written under it.
    const bool own_root = host_root != nullptr && host_root[0] != '\0';
    const std::string root = own_root ? std::string(host_root) : toka::host::root();
    // The caller tells its user why (-2 says it): a library prints nothing of its own.
    if (!toka::sim::Simulator::root_refusal(root).empty()) return -2;
    // A C client has no way to read the journal: it would only grow with every command.
    sim->set_journaling(false);
    if (own_root) toka::host::set_root(root);
    // A host started for a client is one that keeps its adapters' flash across runs on its root.
    sim->persist();
    if (!sim->install()) return -2;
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

int toka_sim_make_image(const char *generation, const char *path, const char *version) {
    if (generation == nullptr || path == nullptr || path[0] == '\0') return -1;
    const std::optional<toka::sim::Generation> g = toka::sim::image_generation(generation);
    if (!g) return -1;
    const std::string installs =
        version != nullptr && version[0] != '\0' ? version : toka::sim::next_firmware_version(*g);
    if (installs.size() > 31) return -1;
    const std::vector<uint8_t> image = toka::sim::make_firmware_image(*g, installs);
    return write_beside(path, image) ? 0 : -2;
}

}  // extern "C"

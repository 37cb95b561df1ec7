#include "host.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "interrupt.h"
#include "toka/internal.h"
#include "toka/sim.h"

namespace tokactl {

namespace {

// What prepare_host started for --simulate: a temporary host root (empty when the user named one) and
// the root that was in force before it.
std::string temporary_root;
std::string previous_root;
bool simulating = false;

// A host root of its own for a simulated run; the simulator lays out the host's directories in it.
bool make_temporary_root(std::ostream &err) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "tokactl-XXXXXX").string();
    if (ec || mkdtemp(pattern.data()) == nullptr) {
        err << "tokactl: cannot create a temporary host root\n";
        return false;
    }
    guard_directory(pattern);
    temporary_root = pattern;
    std::string current(4096, '\0');
    previous_root = toka_get_host_root(current.data(), static_cast<uint32_t>(current.size())) == 0
                        ? current.c_str()
                        : "/";
    toka_set_host_root(temporary_root.c_str());
    return true;
}

void remove_temporary_root() {
    if (temporary_root.empty()) return;
    toka_set_host_root(previous_root.c_str());
    remove_guarded_directory();
    temporary_root.clear();
}

}  // namespace

bool prepare_root(const Options &options, std::ostream &err) {
    if (options.root.empty()) return true;
    std::error_code ec;
    if (!std::filesystem::is_directory(options.root, ec)) {
        err << "tokactl: host root '" << options.root << "' is not a directory\n";
        return false;
    }
    // The host layer's own setting: every host path the library uses resolves below this root.
    toka_set_host_root(std::filesystem::absolute(options.root, ec).c_str());
    return true;
}

bool prepare_host(const Options &options, std::ostream &err) {
    if (!prepare_root(options, err)) return false;
    if (options.simulate.empty()) return true;
    // The simulator writes the driver environment's host files; never into the real host's.
    if (options.root.empty() && !make_temporary_root(err)) return false;
    const int started = toka_sim_start(options.simulate.c_str(), nullptr);
    if (started == -2) {
        // The root in force is the real host's: nothing was written, and nothing will be.
        err << "tokactl: --simulate needs a host root of its own; '" << options.root
            << "' is the real host's root\n";
        return false;
    }
    if (started != 0) {
        err << "tokactl: unknown scenario '" << options.simulate << "'; the scenarios are";
        for (size_t i = 0; i < toka_sim_scenario_count(); ++i)
            err << (i == 0 ? " " : ", ") << toka_sim_scenario_name(i);
        err << " (tokactl --help tells what each holds)\n";
        remove_temporary_root();
        return false;
    }
    simulating = true;
    return true;
}

std::string host_file_path(const std::string &path) {
    std::string root(4096, '\0');
    if (toka_get_host_root(root.data(), static_cast<uint32_t>(root.size())) != 0) return path;
    root.resize(std::strlen(root.c_str()));
    if (root == "/" || root.empty()) return path;
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    for (const std::string &part : parts) root += "/" + part;
    return root;
}

void release_host(const Options &) {
    if (simulating) toka_sim_stop();
    simulating = false;
    remove_temporary_root();
}

}  // namespace tokactl

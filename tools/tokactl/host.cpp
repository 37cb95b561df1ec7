#include "host.h"

#include <filesystem>
#include <ostream>

#include "host/host.h"

namespace tokactl {

bool prepare_host(const Options &options, std::ostream &err) {
    if (!options.root.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(options.root, ec)) {
            err << "tokactl: host root '" << options.root << "' is not a directory\n";
            return false;
        }
        // The host layer's own setting: every host path the library uses resolves below this root.
        toka::host::set_root(std::filesystem::absolute(options.root, ec).string());
    }
    // A simulated adapter (--simulate SCENARIO) is started here, once the root is in place and before
    // TOKA_init, and stopped in release_host.
    return true;
}

void release_host(const Options &) {}

}  // namespace tokactl

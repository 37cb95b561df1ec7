// The one rule that keeps a simulated host simulated: its root is a directory of its own, never the real
// host's "/", so nothing the simulator or the library writes for it lands in the machine it runs on.
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

#include "sim/sim.h"

namespace toka::sim {

std::string Simulator::root_refusal(const std::string &root) {
    if (root.empty()) return "a simulated host needs a root directory of its own";
    const std::unique_ptr<char, decltype(&::free)> real(::realpath(root.c_str(), nullptr), &::free);
    struct stat st;
    if (real == nullptr || ::stat(real.get(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "the simulated host's root '" + root + "' is not a directory";
    if (std::string(real.get()) == "/")
        return "the simulated host's root '" + root +
               "' is the real host's root; a simulated host needs a "
               "directory of its own";
    return {};
}

}  // namespace toka::sim

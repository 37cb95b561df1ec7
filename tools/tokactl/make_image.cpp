#include "make_image.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "cli.h"
#include "commands.h"
#include "toka/sim.h"

namespace tokactl {

int cmd_make_image(const Output &o, const std::string &generation, const std::string &file,
                   const std::string &version) {
    const int result = toka_sim_make_image(generation.c_str(), file.c_str(), version.c_str());
    if (result == -1) {
        if (version.size() > 31) {
            o.error() << "a firmware version has at most 31 characters\n";
        } else {
            o.error() << "no firmware file for '" << generation
                      << "'; the generations are qm2, qm3, ferrox and vondrel\n";
        }
        return kUsage;
    }
    if (result != 0) {
        o.error() << "cannot write '" << file << "': " << std::strerror(errno) << "\n";
        return kFailed;
    }
    o.out << "wrote " << file << "\n";
    return kOk;
}

}  // namespace tokactl

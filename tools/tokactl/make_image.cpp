#include "make_image.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "cli.h"
#include "toka/sim.h"

namespace tokactl {

int cmd_make_image(Reply &reply, const std::string &generation, const std::string &file,
                   const std::string &version) {
    const int result = toka_sim_make_image(generation.c_str(), file.c_str(), version.c_str());
    if (result == -1) {
        if (version.size() > 31) return reply.usage("a firmware version has at most 31 characters");
        return reply.usage("no firmware file for '" + generation +
                           "'; the generations are qm2, qm3, ferrox and vondrel");
    }
    if (result != 0) return reply.failed("cannot write '" + file + "': " + std::strerror(errno));
    reply.wrote(file);
    return kOk;
}

}  // namespace tokactl

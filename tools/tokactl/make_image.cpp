/*
 * Checks the form of a firmware version and has the simulator write an image file. An empty FILE
 * and a malformed VERSION are refused before the simulator is called. The Reply supplies the exit
 * code of each failure and reports the path that was written.
 */
#include "make_image.h"

#include <cerrno>
#include <cstring>

#include "cli.h"
#include "host.h"
#include "toka/sim.h"

namespace tokactl {

namespace {

// The image's version field holds 32 bytes with the NUL.
constexpr size_t kVersionField = 31;

}  // namespace

std::optional<std::string> version_mistake(const std::string &version) {
    const std::string wrong = "VERSION '" + version +
                              "' is not a firmware version: four numbers joined by dots, such as 10.6.150.0";
    if (version.size() > kVersionField) return "a firmware version has at most 31 characters";
    size_t numbers = 0;
    bool digits = false;
    for (char c : version) {
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && digits) {
            ++numbers;
            digits = false;
        } else {
            return wrong;
        }
    }
    if (!digits || numbers != 3) return wrong;
    return std::nullopt;
}

int cmd_make_image(Reply &reply, const std::vector<std::string> &args) {
    const std::string &generation = args[0];
    const std::string &file = args[1];
    if (file.empty()) return reply.usage("make-image needs a FILE to write");
    std::string version;
    if (args.size() > 2) {
        version = args[2];
        if (const std::optional<std::string> wrong = version_mistake(version)) return reply.usage(*wrong);
    }
    const int result = toka_sim_make_image(generation.c_str(), file.c_str(), version.c_str());
    // -1 is kept apart from the other nonzero results because it is a mistake in the command's
    // words: it ends as a usage error.
    if (result == -1)
        return reply.usage("no firmware file for '" + generation +
                           "'; the generations are qm2, qm3, ferrox and vondrel");
    const std::string written = host_file_path(file);
    if (result != 0) return reply.failed("cannot write '" + written + "': " + std::strerror(errno));
    reply.wrote(written);
    return kOk;
}

}  // namespace tokactl

#include "cli.h"

#include <cstring>
#include <ostream>

#include "commands.h"
#include "host.h"
#include "tag_tree.h"
#include "toka/toka.h"

namespace tokactl {

namespace {

constexpr char kUsageText[] =
    "usage: tokactl [--root DIR] [--simulate SCENARIO] [--details] COMMAND\n"
    "  tree [PATH]                      the tree below PATH (values, access, actions)\n"
    "  get PATH                         a property's value\n"
    "  set PATH VALUE                   writes a property\n"
    "  do PATH ACTION [NAME=VALUE ...]  runs an action of the group at PATH\n"
    "  describe PATH                    description, type, bounds, an action's parameters\n"
    "  refresh PATH                     runs a group's refresh\n"
    "PATH: display names below ROOT joined by '/', e.g. Quilmar0/iSCSIPhysicalHBA0; empty for ROOT.\n"
    "  --root DIR   run against the host root DIR instead of /\n"
    "  --simulate SCENARIO\n"
    "               run against the simulated adapter of SCENARIO (in a fresh host root unless --root)\n"
    "  --details    tree: add value types, valid values and bounds\n";

struct Arity {
    const char *command;
    size_t min;
    size_t max;
};
constexpr Arity kCommands[] = {
    {"tree", 0, 1}, {"get", 1, 1}, {"set", 2, 2}, {"do", 2, SIZE_MAX}, {"describe", 1, 1}, {"refresh", 1, 1},
};

bool usage_error(std::ostream &err, const std::string &message) {
    err << "tokactl: " << message << "\n" << kUsageText;
    return false;
}

}  // namespace

bool parse(int argc, const char *const argv[], Options *out, std::ostream &err) {
    Options o;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "--details") {
            o.details = true;
        } else if (!options_done && arg == "--root") {
            if (i + 1 >= argc) return usage_error(err, "--root needs a directory");
            o.root = argv[++i];
        } else if (!options_done && arg.rfind("--root=", 0) == 0) {
            o.root = arg.substr(7);
        } else if (!options_done && arg == "--simulate") {
            if (i + 1 >= argc) return usage_error(err, "--simulate needs a scenario");
            o.simulate = argv[++i];
        } else if (!options_done && arg.rfind("--simulate=", 0) == 0) {
            o.simulate = arg.substr(11);
        } else if (!options_done && (arg == "-h" || arg == "--help")) {
            o.help = true;
        } else if (!options_done && arg == "--version") {
            o.version = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-' && o.command.empty()) {
            return usage_error(err, "unknown option '" + arg + "'");
        } else if (o.command.empty()) {
            o.command = arg;
        } else {
            o.args.push_back(arg);
        }
    }
    if (o.help || o.version) {
        *out = o;
        return true;
    }
    if (o.command.empty()) return usage_error(err, "no command");
    for (const Arity &a : kCommands) {
        if (o.command != a.command) continue;
        if (o.args.size() < a.min || o.args.size() > a.max) {
            return usage_error(err, "wrong number of arguments for '" + o.command + "'");
        }
        *out = o;
        return true;
    }
    return usage_error(err, "unknown command '" + o.command + "'");
}

int run(const Options &options, std::ostream &out, std::ostream &err) {
    if (!prepare_host(options, err)) return kUsage;
    const Output o{out, err, options.details};
    if (TOKA_init() != 0) {
        const int code = report_failure(o, "opening the library", 1);
        release_host(options);
        return code;
    }
    // A host without adapters still opens; the library says so in its last status.
    report_information(o);

    const std::vector<std::string> &a = options.args;
    int code = kUsage;
    if (options.command == "tree") {
        code = cmd_tree(o, a.empty() ? "" : a[0]);
    } else if (options.command == "get") {
        code = cmd_get(o, a[0]);
    } else if (options.command == "set") {
        code = cmd_set(o, a[0], a[1]);
    } else if (options.command == "do") {
        code = cmd_do(o, a[0], a[1], std::vector<std::string>(a.begin() + 2, a.end()));
    } else if (options.command == "describe") {
        code = cmd_describe(o, a[0]);
    } else if (options.command == "refresh") {
        code = cmd_refresh(o, a[0]);
    }
    TOKA_exit();
    release_host(options);
    return code;
}

int main_with(int argc, const char *const argv[], std::ostream &out, std::ostream &err) {
    Options options;
    if (!parse(argc, argv, &options, err)) return kUsage;
    if (options.help) {
        out << kUsageText;
        return kOk;
    }
    if (options.version) {
        out << "tokactl " << TOKA_VERSION << "\n";
        return kOk;
    }
    return run(options, out, err);
}

}  // namespace tokactl

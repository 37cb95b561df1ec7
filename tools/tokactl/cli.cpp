#include "cli.h"

#include <fstream>
#include <istream>
#include <ostream>

#include "batch.h"
#include "commands.h"
#include "host.h"
#include "make_image.h"
#include "reply.h"
#include "toka/toka.h"

namespace tokactl {

namespace {

constexpr char kUsageText[] =
    "usage: tokactl [OPTIONS] COMMAND [ARGUMENTS]\n"
    "       tokactl [OPTIONS] -b FILE\n"
    "commands:\n"
    "  tree [PATH]                      the tree below PATH (values, access, actions)\n"
    "  get PATH                         a property's value\n"
    "  set PATH VALUE                   writes a property\n"
    "  do PATH ACTION [NAME=VALUE ...]  runs an action of the group at PATH\n"
    "  describe PATH                    description, type, bounds, an action's parameters\n"
    "  refresh PATH                     runs a group's refresh\n"
    "  make-image GENERATION FILE [VERSION]\n"
    "                                   writes a firmware file for the simulated adapters of GENERATION\n"
    "                                   (qm2, qm3, ferrox, vondrel) that installs VERSION; FILE is a path\n"
    "                                   of the host root, for UpgradeFlashROM WBKFileName=FILE\n"
    "PATH: display names below ROOT joined by '/', e.g. Quilmar0/iSCSIPhysicalHBA0; empty for ROOT.\n"
    "options:\n"
    "  --root DIR           run against the host root DIR instead of /\n"
    "  --simulate SCENARIO  run against the simulated adapter of SCENARIO, in a fresh host root\n"
    "                       (removed when tokactl ends or is interrupted) unless --root names one\n"
    "  --details            tree: add value types, valid values and bounds\n"
    "  -j, --json           one JSON document per command (per line of a batch) on standard\n"
    "                       output: what text mode prints, statuses and failures included\n"
    "  -b, --batch FILE     run the commands of FILE ('-' for standard input), one per line, against\n"
    "                       one library session; stop at the first failure\n"
    "  --force              with --batch: run every line, whatever fails\n"
    "  -h, --help           this text\n"
    "  --version            the library's service version\n"
    "exit codes:\n"
    "  0  done\n"
    "  1  the library refused (its status code and message are printed)\n"
    "  2  usage or path error\n"
    "  a batch exits with the code of its first failing line.\n";

bool usage_error(std::ostream &err, const std::string &message) {
    err << "tokactl: " << message << "\n" << kUsageText;
    return false;
}

// An option's value, given as "--name VALUE" or "--name=VALUE". False when the option is not `name`.
bool option_value(const std::string &arg, const char *name, int argc, const char *const argv[], int *i,
                  std::string *value, bool *missing) {
    const std::string option = name;
    if (arg == option) {
        if (*i + 1 >= argc) {
            *missing = true;
            return true;
        }
        *value = argv[++*i];
        return true;
    }
    if (arg.rfind(option + "=", 0) == 0) {
        *value = arg.substr(option.size() + 1);
        return true;
    }
    return false;
}

}  // namespace

bool parse(int argc, const char *const argv[], Options *out, std::ostream &err) {
    Options o;
    bool options_done = false;
    bool batch_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        bool missing = false;
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            if (o.command.empty()) {
                o.command = arg;
            } else {
                o.args.push_back(arg);
            }
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--details") {
            o.details = true;
        } else if (arg == "-j" || arg == "--json") {
            o.json = true;
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (option_value(arg, "--root", argc, argv, &i, &value, &missing)) {
            if (missing || value.empty()) return usage_error(err, "--root needs a directory");
            o.root = value;
        } else if (option_value(arg, "--simulate", argc, argv, &i, &value, &missing)) {
            if (missing || value.empty()) return usage_error(err, "--simulate needs a scenario");
            o.simulate = value;
        } else if (option_value(arg, "--batch", argc, argv, &i, &value, &missing) ||
                   option_value(arg, "-b", argc, argv, &i, &value, &missing)) {
            if (missing || value.empty())
                return usage_error(err, "--batch needs a file ('-' for standard input)");
            o.batch = value;
            batch_given = true;
        } else if (!o.command.empty()) {
            // After the command, a word that looks like an option is an argument (a negative value).
            o.args.push_back(arg);
        } else {
            return usage_error(err, "unknown option '" + arg + "'");
        }
    }
    if (o.help || o.version) {
        *out = o;
        return true;
    }
    if (batch_given) {
        if (!o.command.empty())
            return usage_error(err, "--batch takes its commands from the file, not the line");
        *out = o;
        return true;
    }
    if (o.force) return usage_error(err, "--force applies to --batch only");
    std::vector<std::string> words{o.command};
    words.insert(words.end(), o.args.begin(), o.args.end());
    if (o.command.empty()) return usage_error(err, "no command");
    if (const std::optional<std::string> wrong = check_command(words)) return usage_error(err, *wrong);
    *out = o;
    return true;
}

int run(const Options &options, std::istream &in, std::ostream &out, std::ostream &err) {
    std::ifstream file;
    if (!options.batch.empty() && options.batch != "-") {
        file.open(options.batch);
        if (!file) {
            err << "tokactl: cannot read the batch file '" << options.batch << "'\n";
            return kUsage;
        }
    }
    Output o{out, err, options.details, options.json, ""};
    if (options.batch.empty() && options.command == "make-image") {
        // A file of the simulated host, written without a library session.
        if (!prepare_root(options, err)) return kUsage;
        std::vector<std::string> words{options.command};
        words.insert(words.end(), options.args.begin(), options.args.end());
        Reply reply(o, words);
        return cmd_make_image(reply, options.args[0], options.args[1],
                              options.args.size() > 2 ? options.args[2] : "");
    }
    if (!prepare_host(options, err)) return kUsage;
    if (TOKA_init() != 0) {
        const int code = report_opening_failure(o, 1);
        release_host(options);
        return code;
    }
    // A host without adapters still opens; the library says so in its last status.
    report_information(o);

    int code = kOk;
    if (!options.batch.empty()) {
        code = run_batch(o, options.batch == "-" ? in : file, options.force);
    } else {
        std::vector<std::string> words{options.command};
        words.insert(words.end(), options.args.begin(), options.args.end());
        code = run_command(o, words);
    }
    TOKA_exit();
    release_host(options);
    return code;
}

int main_with(int argc, const char *const argv[], std::istream &in, std::ostream &out, std::ostream &err) {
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
    return run(options, in, out, err);
}

}  // namespace tokactl

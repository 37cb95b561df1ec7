/*
 * Turns the argument vector into Options and carries them out. main_with calls parse, answers a
 * mistake, help or version itself, and hands everything else to run. parse settles the whole line,
 * the command's words included, before any host is prepared, and writes `*out` only when it
 * succeeds. run prepares the host, opens the library, runs one command or a batch, then closes the
 * library and releases the host; make-image needs only a prepared root and no library session.
 */
#include "cli.h"

#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include "batch.h"
#include "commands.h"
#include "host.h"
#include "make_image.h"
#include "reply.h"
#include "toka/toka.h"

namespace tokactl {

namespace {

// Carries the words gathered so far, command first; they are empty when the mistake comes before
// any command.
LineMistake mistake(const std::string &message, const Options &o) {
    std::vector<std::string> words;
    if (!o.command.empty()) words.push_back(o.command);
    words.insert(words.end(), o.args.begin(), o.args.end());
    return {{message, general_usage()}, words};
}

// What the host layer said when it refused to prepare the host, as one message.
std::string host_refusal(std::string text) {
    constexpr char kPrefix[] = "tokactl: ";
    // sizeof counts the terminating null, so 9 characters go: "tokactl: no root\n" ends as "no
    // root".
    if (text.rfind(kPrefix, 0) == 0) text.erase(0, sizeof kPrefix - 1);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// An option's value, given as "--name VALUE" or "--name=VALUE". False when the option is not `name`.
bool option_value(const std::string &arg, const char *name, int argc, const char *const argv[], int *i,
                  std::string *value, bool *missing) {
    const std::string option = name;
    if (arg == option) {
        if (*i + 1 >= argc) {
            *missing = true;
            // True because the option did match; the caller has to look at `missing` before using
            // the value.
            return true;
        }
        *value = argv[++*i];
        // `*i` now stands on the value, so the caller's loop steps past it.
        return true;
    }
    // Comparing with the "=" included keeps "--rootfs" from matching "--root". "--depth=3" gives
    // "3", while "--depth=" gives an empty value with `missing` still false, which is why callers
    // test for both.
    if (arg.rfind(option + "=", 0) == 0) {
        *value = arg.substr(option.size() + 1);
        return true;
    }
    return false;
}

// Whether the line asks for JSON, known before it is parsed: a mistake anywhere in it is answered
// in the form it asks for.
bool json_wanted(int argc, const char *const argv[], bool *pretty) {
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Words after "--" are arguments, as in parse, so a "--json" there does not choose the
        // form.
        if (arg == "--") break;
        if (arg == "--pretty") json = *pretty = true;
        if (arg == "-j" || arg == "--json") json = true;
    }
    return json;
}

}  // namespace

std::optional<LineMistake> parse(int argc, const char *const argv[], Options *out) {
    Options o;
    bool options_done = false;
    bool batch_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        bool missing = false;
        // A lone "-" and an empty word are shorter than two characters and count as plain words.
        // The first plain word becomes the command, later ones its arguments.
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
        } else if (arg == "--pretty") {
            o.json = o.pretty = true;
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (option_value(arg, "--root", argc, argv, &i, &value, &missing)) {
            if (missing || value.empty()) return mistake("--root needs a directory", o);
            o.root = value;
        } else if (option_value(arg, "--simulate", argc, argv, &i, &value, &missing)) {
            if (missing || value.empty()) return mistake("--simulate needs a scenario", o);
            o.simulate = value;
        } else if (option_value(arg, "--depth", argc, argv, &i, &value, &missing)) {
            // A missing value takes the same path as one depth_levels rejects, so both get one
            // message.
            const std::optional<size_t> levels = missing ? std::nullopt : depth_levels(value);
            if (!levels) return mistake("--depth needs a number of levels, 1 or more", o);
            o.depth = *levels;
        } else if (option_value(arg, "--batch", argc, argv, &i, &value, &missing) ||
                   option_value(arg, "-b", argc, argv, &i, &value, &missing)) {
            if (missing || value.empty()) return mistake("--batch needs a file ('-' for standard input)", o);
            o.batch = value;
            batch_given = true;
        } else if (!o.command.empty()) {
            // After the command, a word that looks like an option is an argument (a negative value).
            o.args.push_back(arg);
        } else {
            return mistake("unknown option '" + arg + "'", o);
        }
    }
    // Tested before the command is checked, so "get --help" succeeds without get's arguments.
    // Mistakes found in the loop above have already returned: "--help --root" still fails for want
    // of a directory.
    if (o.help || o.version) {
        *out = o;
        return std::nullopt;
    }
    // The commands are not known yet; run_batch checks them line by line as it reads them.
    if (batch_given) {
        if (!o.command.empty()) return mistake("--batch takes its commands from the file, not the line", o);
        *out = o;
        return std::nullopt;
    }
    // Batch lines have returned by now, so `force` can only be misplaced here.
    if (o.force) return mistake("--force applies to --batch only", o);
    if (o.command.empty()) return mistake("no command", o);
    std::vector<std::string> words{o.command};
    words.insert(words.end(), o.args.begin(), o.args.end());
    if (const std::optional<Mistake> wrong = check_command(words)) {
        LineMistake m{*wrong, words};
        // A mistake without a usage of its own falls back to the general one.
        m.mistake.usage = wrong->usage.empty() ? general_usage() : command_line_usage(wrong->usage);
        return m;
    }
    if (o.command == "make-image" && !o.simulate.empty() && o.root.empty()) {
        // The temporary root of --simulate goes when tokactl ends, and the image with it.
        return mistake(
            "make-image with --simulate writes into a host root that goes when tokactl ends: "
            "name the root with --root",
            o);
    }
    *out = o;
    return std::nullopt;
}

int run(const Options &options, std::istream &in, std::ostream &out, std::ostream &err) {
    Output o{out, err, options.details, options.json, ""};
    o.pretty = options.pretty;
    o.depth = options.depth;
    // Stays empty for a batch, so replies about the file or the host are tied to no command.
    std::vector<std::string> words;
    if (options.batch.empty()) {
        words.push_back(options.command);
        words.insert(words.end(), options.args.begin(), options.args.end());
    }
    // Opened before the host is prepared, so an unreadable file leaves nothing to undo.
    std::ifstream file;
    if (!options.batch.empty() && options.batch != "-") {
        file.open(options.batch);
        if (!file) return Reply(o, words).usage("cannot read the batch file '" + options.batch + "'");
    }
    // Collects the host layer's text so that it goes out through Reply, in the form the options
    // ask for, and not straight to `err`.
    std::ostringstream refusal;
    if (options.batch.empty() && options.command == "make-image") {
        // A file of the simulated host, written without a library session.
        Reply reply(o, words);
        if (!prepare_root(options, refusal)) return reply.usage(host_refusal(refusal.str()));
        return cmd_make_image(reply, options.args);
    }
    if (!prepare_host(options, refusal)) return Reply(o, words).usage(host_refusal(refusal.str()));
    if (TOKA_init() != 0) {
        const int code = Reply(o, words).opening_failed(1);
        // TOKA_exit is left out because the library did not open, but the host was prepared and
        // has to be released.
        release_host(options);
        return code;
    }
    // A host without adapters still opens; the library says so in its last status.
    report_information(o);

    const int code = options.batch.empty() ? run_command(o, words)
                                           : run_batch(o, options.batch == "-" ? in : file, options.force);
    // The library closes before the host it was opened on is released; the command's code is kept
    // across both.
    TOKA_exit();
    release_host(options);
    return code;
}

int main_with(int argc, const char *const argv[], std::istream &in, std::ostream &out, std::ostream &err) {
    Options options;
    if (const std::optional<LineMistake> m = parse(argc, argv, &options)) {
        Output o{out, err, false, false, ""};
        // `options` still holds its defaults after a mistake, because parse fills it only on
        // success, so the output form comes from a separate scan of the line.
        o.json = json_wanted(argc, argv, &o.pretty);
        return Reply(o, m->words).usage(m->mistake.message, m->mistake.usage);
    }
    // Help comes first, so a line with both options prints only the help. Both answers are plain
    // text, even with --json.
    if (options.help) {
        out << help_text();
        return kOk;
    }
    if (options.version) {
        out << "tokactl " << TOKA_VERSION << "\n";
        return kOk;
    }
    return run(options, in, out, err);
}

}  // namespace tokactl

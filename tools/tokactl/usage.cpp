/*
 * One table of commands drives both the argument checks and the help, so a row added to it is
 * accepted and documented together. To check a command, its first word is looked up there and its
 * arguments are counted, except for tree, whose arguments go through the parser that also fills
 * TreeArgs. The help lays out the same rows, then the options, the scenarios the simulator reports
 * and the exit codes. Nothing here runs a command or keeps state between calls.
 */
#include "usage.h"

#include <algorithm>
#include <cstdint>

#include "toka/sim.h"

namespace tokactl {

namespace {

// min and max bound the words after the command name, both inclusive. The synopsis also serves as
// the usage of a Mistake.
struct Command {
    const char *name;
    size_t min;
    size_t max;
    const char *synopsis;
    const char *does;  // one line of the help, or several joined by '\n'
};

// SIZE_MAX leaves do without an upper limit. The counts of tree are not consulted, because its
// options would count as arguments; check_command parses them instead.
constexpr Command kCommands[] = {
    {"tree", 0, 1, "tree [--depth N] [PATH]", "the tree below PATH (values, access, actions)"},
    {"get", 1, 1, "get PATH", "a property's value"},
    {"set", 2, 2, "set PATH VALUE", "writes a property"},
    {"do", 2, SIZE_MAX, "do PATH ACTION [NAME=VALUE ...]", "runs an action of the group at PATH"},
    {"describe", 1, 1, "describe PATH", "description, type, bounds, an action's parameters"},
    {"refresh", 1, 1, "refresh PATH", "runs a group's refresh"},
    {"make-image", 2, 3, "make-image GENERATION FILE [VERSION]",
     "writes a firmware file for the simulated adapters of GENERATION\n"
     "(qm2, qm3, ferrox, vondrel) that installs VERSION (four numbers\n"
     "joined by dots); FILE is a path of the host root, for\n"
     "UpgradeFlashROM WBKFileName=FILE"},
};

constexpr char kOptions[] =
    "options:\n"
    "  --root DIR           run against the host root DIR instead of /\n"
    "  --simulate SCENARIO  run against the simulated adapter of SCENARIO, in a fresh host root\n"
    "                       (removed when tokactl ends or is interrupted) unless --root names one\n"
    "  --details            tree: add value types, valid values and bounds\n"
    "  --depth N            tree: stop N levels below PATH (1: its own properties, actions and\n"
    "                       subgroups, the subgroups not opened)\n"
    "  -j, --json           one JSON document per command (per line of a batch) on standard\n"
    "                       output: what text mode prints, statuses and failures included\n"
    "  --pretty             -j with each document indented over several lines\n"
    "  -b, --batch FILE     run the commands of FILE ('-' for standard input), one per line, against\n"
    "                       one library session; stop at the first failure\n"
    "  --force              with --batch: run every line, whatever fails\n"
    "  -h, --help           this text\n"
    "  --version            the library's service version\n";

constexpr char kExitCodes[] =
    "exit codes:\n"
    "  0  done\n"
    "  1  the library refused (its status code and message are printed)\n"
    "  2  usage or path error\n"
    "  a batch exits with the code of its first failing line.\n";

// The column where descriptions start. "  get PATH" is 10 characters and gets 25 blanks; the
// make-image synopsis reaches 38 with its indent, so its description moves to the next line.
constexpr size_t kColumn = 35;

// Text that already fills the width still gets one blank, so whatever follows never touches it.
std::string padded(const std::string &text, size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text + " ";
}

// `lead` and then `words`, broken at blanks into lines of at most kWidth characters, every line after the
// first indented as far as the lead reaches.
std::string wrapped(const std::string &lead, const std::string &words) {
    constexpr size_t kWidth = 100;
    std::string text, line = lead;
    size_t start = 0;
    while (start < words.size()) {
        size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(start, end - start);
        // The 1 is the joining blank: after 95 characters a word of 4 still fits (95 + 1 + 4 =
        // 100), one of 5 does not. The first test keeps a word too long for any line from leaving
        // a line with only the lead.
        if (line.size() > lead.size() && line.size() + 1 + word.size() > kWidth) {
            text += line + "\n";
            // A line exactly as long as the lead holds no word yet, so the next word is added
            // without a blank before it.
            line = std::string(lead.size(), ' ');
        } else if (line.size() > lead.size()) {
            line += ' ';
        }
        line += word;
        // After the last word this is one past the size, which ends the loop.
        start = end + 1;
    }
    return text + line + "\n";
}

}  // namespace

std::string general_usage() {
    return "tokactl [OPTIONS] COMMAND [ARGUMENTS], or tokactl [OPTIONS] -b FILE ('tokactl --help' tells "
           "more)";
}

std::string command_line_usage(const std::string &synopsis) {
    return "tokactl [OPTIONS] " + synopsis;
}

// An empty result means the command is well formed, not that its path or values exist.
std::optional<Mistake> check_command(const std::vector<std::string> &words) {
    if (words.empty()) return Mistake{"no command", ""};
    for (const Command &c : kCommands) {
        if (words[0] != c.name) continue;
        const std::vector<std::string> args(words.begin() + 1, words.end());
        if (words[0] == "tree") {
            // Only the verdict matters here; the parsed values are dropped.
            TreeArgs ignored;
            if (const std::optional<std::string> wrong = parse_tree_args(args, &ignored))
                return Mistake{*wrong, c.synopsis};
            return std::nullopt;
        }
        if (args.size() < c.min || args.size() > c.max)
            return Mistake{"wrong number of arguments for '" + words[0] + "'", c.synopsis};
        return std::nullopt;
    }
    return Mistake{"unknown command '" + words[0] + "'", ""};
}

std::optional<size_t> depth_levels(const std::string &text) {
    // Six digits at most keep the sum below 1000000, so it cannot overflow. Leading zeros count
    // too: "0000001" is refused.
    if (text.empty() || text.size() > 6) return std::nullopt;
    size_t levels = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        levels = levels * 10 + static_cast<size_t>(c - '0');
    }
    // Zero is refused because TreeArgs uses depth 0 for the whole subtree.
    if (levels == 0) return std::nullopt;
    return levels;
}

std::optional<std::string> parse_tree_args(const std::vector<std::string> &args, TreeArgs *out) {
    // Work starts from the caller's values, so settings made earlier survive unless a word
    // overrides them, and *out stays untouched when a mistake is returned.
    TreeArgs t = *out;
    bool have_path = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        std::optional<std::string> levels;
        if (a == "--depth") {
            // The next word is taken as the value whatever it looks like, so "--depth --details"
            // fails. With no next word, levels stays empty and ends in the same message.
            if (i + 1 < args.size()) levels = args[++i];
        } else if (a.rfind("--depth=", 0) == 0) {
            // Skips the 8 characters of "--depth=". An empty rest is refused by depth_levels.
            levels = a.substr(8);
        } else if (a == "--details") {
            t.details = true;
            continue;
        } else if (!have_path) {
            // A word that is no known option lands here, even one starting with dashes. have_path
            // is needed because an empty PATH is valid and still uses up the one allowed.
            t.path = a;
            have_path = true;
            continue;
        } else {
            return "wrong number of arguments for 'tree'";
        }
        const std::optional<size_t> depth = levels ? depth_levels(*levels) : std::nullopt;
        if (!depth) return "--depth needs a number of levels, 1 or more";
        // A repeated --depth overrides the earlier one.
        t.depth = *depth;
    }
    *out = t;
    return std::nullopt;
}

std::string help_text() {
    std::string text =
        "usage: tokactl [OPTIONS] COMMAND [ARGUMENTS]\n"
        "       tokactl [OPTIONS] -b FILE\n"
        "commands:\n";
    for (const Command &c : kCommands) {
        std::string does = c.does;
        // Without a line break, find gives npos and substr takes the whole text.
        std::string first = does.substr(0, does.find('\n'));
        const std::string synopsis = std::string("  ") + c.synopsis;
        if (synopsis.size() >= kColumn) {
            text += synopsis + "\n" + std::string(kColumn, ' ') + first + "\n";
        } else {
            text += padded(synopsis, kColumn) + first + "\n";
        }
        // at stands on a line break and next on the following one. For the last line next is npos,
        // substr stops at the end of the text, and the loop ends.
        for (size_t at = does.find('\n'); at != std::string::npos;) {
            const size_t next = does.find('\n', at + 1);
            text += std::string(kColumn, ' ') + does.substr(at + 1, next - at - 1) + "\n";
            at = next;
        }
    }
    text +=
        "PATH: display names below ROOT joined by '/', e.g. Quilmar0/iSCSIPhysicalHBA0; empty for ROOT.\n";
    text += kOptions;
    text += "scenarios of --simulate:\n";
    // The longest scenario name sets the width, so the descriptions line up: with a longest name
    // of 8, each lead is 2 + 8 + 2 = 12 characters.
    size_t width = 0;
    for (size_t i = 0; i < toka_sim_scenario_count(); ++i)
        width = std::max(width, std::string(toka_sim_scenario_name(i)).size());
    for (size_t i = 0; i < toka_sim_scenario_count(); ++i)
        text +=
            wrapped("  " + padded(toka_sim_scenario_name(i), width + 2), toka_sim_scenario_description(i));
    text += kExitCodes;
    return text;
}

}  // namespace tokactl

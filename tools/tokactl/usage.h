// What tokactl takes: its commands with their arguments, the help, and the short usage line a mistake
// is answered with.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tokactl {

// A command line or batch line tokactl cannot run: why, and the usage line of the command it names
// ("set PATH VALUE"), empty when it names none.
struct Mistake {
    std::string message;
    std::string usage;
};

// The usage of tokactl as a whole, for a mistake that names no command.
std::string general_usage();
// The usage line of a command as typed on the command line: "tokactl [OPTIONS] set PATH VALUE".
std::string command_line_usage(const std::string &synopsis);

// Whether words (a command and its arguments) form a command tokactl knows; the mistake when not.
std::optional<Mistake> check_command(const std::vector<std::string> &words);

// The arguments of tree: its own options (--depth N, --details, as on the command line) and at most
// one PATH. `depth` 0 walks the whole subtree.
struct TreeArgs {
    std::string path;
    size_t depth = 0;
    bool details = false;
};
std::optional<std::string> parse_tree_args(const std::vector<std::string> &args, TreeArgs *out);
// The levels of a --depth value: a decimal number from 1; nullopt for anything else.
std::optional<size_t> depth_levels(const std::string &text);

// The whole help, for --help.
std::string help_text();

}  // namespace tokactl

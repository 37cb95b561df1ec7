// tokactl: a command-line client of the tag API.
//
//   tokactl [OPTIONS] COMMAND [ARGUMENTS]
//   tokactl [OPTIONS] --batch FILE
//
// The commands and options are those of usage.h. --simulate runs the library against the simulated
// adapter of the named scenario; without --root it gets a fresh temporary host root, removed again when
// tokactl ends, however it ends.
//
// A PATH is display names joined by '/' below ROOT ("Quilmar0/iSCSIPhysicalHBA0"); "" or "ROOT" is
// ROOT itself. Names are compared without regard to case, as the library compares them.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "usage.h"

namespace tokactl {

struct Options {
    std::string root;      // host root; empty keeps the one in force
    std::string simulate;  // scenario of the simulated adapter; empty for the host's own devices
    bool details = false;
    size_t depth = 0;  // --depth: levels tree shows below its PATH; 0 for all
    bool json = false;
    bool pretty = false;   // --pretty: -j with indented documents
    std::string batch;     // file of commands, "-" for standard input; empty for one command
    bool force = false;    // a batch goes on after a failing line
    bool help = false;     // -h, --help: the usage on standard output
    bool version = false;  // --version
    std::string command;
    std::vector<std::string> args;
};

// Exit codes: 0 done, 1 the library refused (its status printed), 2 a usage or path error.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// A command line tokactl cannot run: the mistake, and the words of the command it holds so far.
struct LineMistake {
    Mistake mistake;
    std::vector<std::string> words;
};

// Parses the command line (argv[0] is the program); the mistake when it cannot be run.
std::optional<LineMistake> parse(int argc, const char *const argv[], Options *out);

// Runs parsed options: opens the library (the host prepared first), runs the command or the batch
// (`in` is standard input for "--batch -"), closes the library.
int run(const Options &options, std::istream &in, std::ostream &out, std::ostream &err);

// Both together, as main does.
int main_with(int argc, const char *const argv[], std::istream &in, std::ostream &out, std::ostream &err);

}  // namespace tokactl

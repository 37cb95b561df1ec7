// Runs tokactl in process, as its main would, and captures what it prints.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tools/tokactl/cli.h"

namespace toka::test {

struct TokactlResult {
    int code;
    std::string out;
    std::string err;
};

// `input` is what tokactl reads as its standard input ("--batch -").
inline TokactlResult run_tokactl(const std::vector<std::string> &args, const std::string &input = "") {
    std::vector<const char *> argv{"tokactl"};
    for (const std::string &a : args) argv.push_back(a.c_str());
    std::istringstream in(input);
    std::ostringstream out, err;
    const int code = tokactl::main_with(static_cast<int>(argv.size()), argv.data(), in, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace toka::test

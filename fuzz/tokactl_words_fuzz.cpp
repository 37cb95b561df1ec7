// tokactl's batch lines: whatever a line holds, splitting it never fails other than by refusing it, and
// the words it gives, each quoted again, split back into the same words.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/harness.h"
#include "tools/tokactl/words.h"

namespace {

// Single quotes keep everything; a single quote itself is closed, escaped and reopened.
std::string quoted(const std::string &word) {
    std::string text = "'";
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // One line, as the batch reader hands it over.
    std::string line(reinterpret_cast<const char *>(data), size);
    line = line.substr(0, line.find('\n'));
    std::string error;
    const auto words = tokactl::split_words(line, &error);
    if (!words) {
        toka::fuzz::check(!error.empty(), "a refused line names its reason");
        return 0;
    }
    std::string again;
    for (const std::string &w : *words) again += (again.empty() ? "" : " ") + quoted(w);
    const auto back = tokactl::split_words(again, &error);
    toka::fuzz::check(back.has_value() && *back == *words, "quoted words split back the same");
    return 0;
}

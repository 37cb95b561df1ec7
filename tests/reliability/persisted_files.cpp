#include "reliability/persisted_files.h"

namespace toka::test {

namespace {

constexpr char kLevelFileHead[] =
    "#TOKALogLevel: Control the number of messages logged to the toka2d.log file.\n"
    "#Possible values are 0 - Disabled, 1 - FATAL, 2 - CRITICAL, 3 - ERROR, 4 - WARNING, 5 - INFORMATION, 6 - DEBUG.\n"
    "TOKALogLevel ";
constexpr int kVersionLines = 1000;

}  // namespace

std::string level_file_text(int level) {
    return std::string(kLevelFileHead) + std::to_string(level);
}

std::optional<int> level_in(const std::string &text) {
    const std::string head = kLevelFileHead;
    if (text.size() != head.size() + 1 || text.compare(0, head.size(), head) != 0) return std::nullopt;
    const char digit = text.back();
    if (digit < '0' || digit > '6') return std::nullopt;
    return digit - '0';
}

std::string version_text(int k) {
    std::string text = "version " + std::to_string(k) + "\n";
    for (int line = 0; line < kVersionLines; ++line)
        text += "line " + std::to_string(line) + " of version " + std::to_string(k) + "\n";
    return text + "end of version " + std::to_string(k) + "\n";
}

std::optional<int> version_in(const std::string &text) {
    const std::string prefix = "version ";
    if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const size_t end = text.find('\n');
    if (end == std::string::npos) return std::nullopt;
    int k = 0;
    try {
        k = std::stoi(text.substr(prefix.size(), end - prefix.size()));
    } catch (...) {
        return std::nullopt;
    }
    if (text != version_text(k)) return std::nullopt;
    return k;
}

}  // namespace toka::test

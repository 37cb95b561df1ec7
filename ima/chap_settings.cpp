/*
 * Finds the default CHAP name and secret in the plug-in's configuration text. load_chap_defaults
 * reads the file into a local buffer, hands it to parse_chap_defaults and clears the buffer. A
 * setting that is absent or refused leaves the caller's value as it was.
 */
#include "ima/chap_settings.h"

#include <string.h>

#include <cstdio>
#include <string_view>

#include "toka/plugin_access.h"

namespace ima {

ChapDefaults::~ChapDefaults() {
    if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
}

// The text needs no terminator; length alone bounds it.
void parse_chap_defaults(const char *text, size_t length, ChapDefaults &out) {
    if (text == nullptr) return;
    const std::string_view all(text, length);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        // '#' counts only as the first character of a line: after a value it belongs to the value.
        if (line.empty() || line.front() == '#') continue;
        const size_t gap = line.find_first_of(" \t");
        if (gap == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, gap);
        std::string_view value = line.substr(gap);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (value.find('\0') != std::string_view::npos) continue;
        if (key == "DefaultCHAPName" && !value.empty() && value.size() <= 255) {
            out.name.assign(value);
        } else if (key == "DefaultCHAPSecret" && value.size() >= 12 && value.size() <= 16) {
            // A later secret line replaces an earlier one, whose bytes are cleared before assign
            // can release or shorten them.
            if (!out.secret.empty()) explicit_bzero(out.secret.data(), out.secret.size());
            out.secret.assign(value);
        }
    }
}

void load_chap_defaults(ChapDefaults &out) {
    FILE *f = toka_plugin_open_config();
    if (f == nullptr) return;
    char buffer[4096];
    // Only the first 4096 bytes count; settings beyond them are not seen.
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    parse_chap_defaults(buffer, n, out);
    explicit_bzero(buffer, sizeof buffer);
}

}  // namespace ima

#include "iscsi/file_view.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

#include "engine/files.h"
#include "iscsi/line_lookup.h"

namespace toka::iscsi::files {

namespace {

constexpr File kFiles[] = {File::Targets, File::Portals, File::LoginOptions};

struct FileState {
    int holds = 0;
    std::string held;  // records held back, each with its newline
    uint64_t changes = 0;
    // The operation's text of the file: valid while kept, and only inside a view.
    bool kept = false;
    bool exists = false;
    std::string text;
    std::string with_held;  // text and held records together, for a reader while records are held
    LineLookup lookup;      // of text, while kept
};

int views = 0;

FileState &state_of(File file) {
    static FileState states[std::size(kFiles)];
    return states[static_cast<int>(file)];
}

void keep(FileState &s, bool exists) {
    s.kept = views > 0;
    s.exists = exists;
    s.lookup.reset();
}

}  // namespace

View::View() {
    ++views;
}

View::~View() {
    if (--views > 0) return;
    for (File file : kFiles) {
        FileState &s = state_of(file);
        s.kept = false;
        std::string().swap(s.text);
        std::string().swap(s.with_held);
        s.lookup.reset();
    }
}

int file_text(File file, std::string_view &text, bool *exists) {
    FileState &s = state_of(file);
    if (!s.kept) {
        bool found = false;
        if (state::read_disk(format(file).path, s.text, &found) != 0) {
            s.kept = false;
            return 1;
        }
        keep(s, found);
    }
    text = s.text;
    bool found = s.exists;
    if (!s.held.empty()) {
        s.with_held = s.text;
        state::add_held(file, s.with_held);
        text = s.with_held;
        found = true;
    }
    if (exists != nullptr) *exists = found;
    return 0;
}

int key_lines(File file, std::span<const std::string> key, bool ignore_case, KeyLines &out) {
    out = KeyLines();
    std::string_view text;
    if (file_text(file, text, &out.exists) != 0) return 1;
    FileState &s = state_of(file);
    // The operation's lookup answers inside a view, for a text without held records and a key of four
    // texts that could be fields; anything else is a scan of the lines.
    bool looked_up = s.kept && s.held.empty() && key.size() >= LineLookup::kFields;
    for (size_t k = 0; looked_up && k < LineLookup::kFields; ++k)
        looked_up = key[k].find_first_of(std::string_view(",\0", 2)) == std::string::npos;
    if (!looked_up) {
        size_t number = 0;
        for_each_line(text, [&](std::string_view line) {
            if (line.empty() && out.first_empty == KeyLines::kNone) out.first_empty = number;
            if (line_matches(line, key, ignore_case)) out.lines.emplace_back(number, line);
            ++number;
            return true;
        });
        return 0;
    }
    out.first_empty = s.lookup.first_empty(text);
    for (size_t number : s.lookup.candidates(text, key)) {
        const std::string_view line = s.lookup.line(text, number);
        if (line_matches(line, key, ignore_case)) out.lines.emplace_back(number, line);
    }
    return 0;
}

uint64_t changes(File file) {
    return state_of(file).changes;
}

HeldAppends::HeldAppends(File file) : file_(file) {
    ++state_of(file_).holds;
}

HeldAppends::~HeldAppends() {
    if (--state_of(file_).holds == 0) state::write_held(file_);
}

namespace state {

bool file_of(const char *path, File &file) {
    for (File f : kFiles) {
        if (path != nullptr && std::strcmp(path, format(f).path) == 0) {
            file = f;
            return true;
        }
    }
    return false;
}

bool holding(File file) {
    return state_of(file).holds > 0;
}

void hold(File file, std::string_view record) {
    FileState &s = state_of(file);
    s.held += record;
    s.held += '\n';
    ++s.changes;
}

const std::string &held(File file) {
    return state_of(file).held;
}

void set_held(File file, std::string records) {
    FileState &s = state_of(file);
    if (records == s.held) return;
    s.held = std::move(records);
    ++s.changes;
}

void add_held(File file, std::string &text) {
    const std::string &held = state_of(file).held;
    if (held.empty()) return;
    // A last line without its newline must not run into the first held record.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += held;
}

void seen(File file, std::string_view content, bool exists) {
    FileState &s = state_of(file);
    if (views == 0) return;
    s.text.assign(content);
    keep(s, exists);
}

void written(File file, std::string &&content) {
    FileState &s = state_of(file);
    ++s.changes;
    if (views == 0) return;
    // A record appended to the text the operation holds adds its line to the index; any other change
    // makes the index anew when it is next asked.
    const bool appended = s.kept && content.size() > s.text.size() &&
                          (s.text.empty() || s.text.back() == '\n') &&
                          std::memcmp(content.data(), s.text.data(), s.text.size()) == 0;
    const size_t from = s.text.size();
    s.text = std::move(content);
    if (appended) {
        s.exists = true;
        s.lookup.appended(s.text, from);
        return;
    }
    keep(s, true);
}

int read_disk(const char *path, std::string &text, bool *exists) {
    text.clear();
    if (exists != nullptr) *exists = false;
    FILE *file = TOKA_file_open(path, "r");
    if (file == nullptr) return errno == ENOENT ? 0 : 1;
    // One read of the whole file where its size is known, pieces where it grows meanwhile.
    struct stat st;
    if (::fstat(fileno(file), &st) == 0 && st.st_size > 0) {
        text.resize(static_cast<size_t>(st.st_size));
        text.resize(std::fread(text.data(), 1, text.size(), file));
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    TOKA_file_close(file);
    if (failed) {
        text.clear();
        return 1;
    }
    if (exists != nullptr) *exists = true;
    return 0;
}

}  // namespace state

}  // namespace toka::iscsi::files

namespace toka::iscsi {

namespace {
// The view of the outermost call under way, if any.
std::optional<files::View> call_view;
}  // namespace

void begin_operation() {
    if (!call_view) call_view.emplace();
}

void end_operation() {
    call_view.reset();
}

}  // namespace toka::iscsi

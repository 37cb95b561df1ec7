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
    // The operation's text of the file, valid while kept (only inside a view): the file as this process
    // last saw it, its first `seen` bytes, followed by the records held back as they will stand in it.
    // Outside a view the text is what the last reader read, held records included.
    bool kept = false;
    bool exists = false;
    FileBytes text;
    size_t seen = 0;
    LineLookup lookup;  // of text, while kept
};

int views = 0;

FileState &state_of(File file) {
    static FileState states[std::size(kFiles)];
    return states[static_cast<int>(file)];
}

// The held records after the first `seen` bytes of the text, as a writer will put them after the file.
void attach_held(FileState &s) {
    s.text.resize(s.seen);
    if (s.held.empty()) return;
    state::add_held_to(s.held, s.text);
}

// The text now holds the file as seen: kept inside a view, with the held records after it.
void keep(FileState &s, bool exists) {
    s.kept = views > 0;
    s.exists = exists;
    s.seen = s.text.size();
    s.lookup.reset();
    attach_held(s);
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
        FileBytes().swap(s.text);
        s.seen = 0;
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
    text = view_of(s.text);
    if (exists != nullptr) *exists = s.exists || !s.held.empty();
    return 0;
}

int key_lines(File file, std::span<const std::string> key, bool ignore_case, KeyLines &out) {
    out = KeyLines();
    std::string_view text;
    if (file_text(file, text, &out.exists) != 0) return 1;
    FileState &s = state_of(file);
    // The operation's lookup answers inside a view, for a key of four texts that could be fields;
    // anything else is a scan of the lines.
    bool looked_up = s.kept && key.size() >= LineLookup::kFields;
    for (size_t k = 0; looked_up && k < LineLookup::kFields; ++k)
        looked_up = key[k].find_first_of(std::string_view(",\0", 2)) == std::string::npos;
    const LineKey wanted(key, ignore_case);
    if (!looked_up) {
        size_t number = 0;
        for_each_line(text, [&](std::string_view line) {
            if (line.empty() && out.first_empty == KeyLines::kNone) out.first_empty = number;
            if (wanted.matches(line)) out.lines.emplace_back(number, line);
            ++number;
            return true;
        });
        return 0;
    }
    out.first_empty = s.lookup.first_empty(text);
    for (size_t number : s.lookup.candidates(text, key)) {
        const std::string_view line = s.lookup.line(text, number);
        if (wanted.matches(line)) out.lines.emplace_back(number, line);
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
    if (!s.kept) return;
    // The record joins the operation's text as it will stand in the file, and the text's index.
    if (!s.text.empty() && s.text.back() != '\n') s.text.push_back('\n');
    const size_t from = s.text.size();
    append_to(s.text, record);
    s.text.push_back('\n');
    s.lookup.appended(view_of(s.text), from);
}

const std::string &held(File file) {
    return state_of(file).held;
}

void set_held(File file, std::string records) {
    FileState &s = state_of(file);
    if (records == s.held) return;
    s.held = std::move(records);
    ++s.changes;
    if (!s.kept) return;
    attach_held(s);
    s.lookup.reset();
}

void add_held_to(std::string_view held, FileBytes &text) {
    if (held.empty()) return;
    // A last line without its newline must not run into the first held record.
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    append_to(text, held);
}

void add_held(File file, FileBytes &text) {
    add_held_to(state_of(file).held, text);
}

bool known_missing(File file) {
    const FileState &s = state_of(file);
    return views > 0 && s.kept && !s.exists && s.held.empty();
}

void seen(File file, std::string_view content, bool exists) {
    FileState &s = state_of(file);
    if (views == 0) return;
    s.text.assign(content.begin(), content.end());
    keep(s, exists);
}

void written(File file, FileBytes &&content) {
    FileState &s = state_of(file);
    ++s.changes;
    if (views == 0) return;
    // Records appended to the text the operation holds add their lines to the index; any other change
    // makes the index anew when it is next asked. The content is the whole file: what was held and is
    // in it now stands as seen.
    const bool appended =
        s.kept && content.size() > s.text.size() &&
        (s.text.empty() ||
         (s.text.back() == '\n' && std::memcmp(content.data(), s.text.data(), s.text.size()) == 0));
    const size_t from = s.text.size();
    s.text = std::move(content);
    if (appended) {
        s.exists = true;
        s.seen = s.text.size();
        s.lookup.appended(view_of(s.text), from);
        return;
    }
    s.kept = true;
    s.exists = true;
    s.seen = s.text.size();
    s.lookup.reset();
}

namespace {

template <typename Bytes>
int read_whole_file(const char *path, Bytes &text, bool *exists) {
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
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.insert(text.end(), buffer, buffer + n);
    const bool failed = std::ferror(file) != 0;
    TOKA_file_close(file);
    if (failed) {
        text.clear();
        return 1;
    }
    if (exists != nullptr) *exists = true;
    return 0;
}

}  // namespace

int read_disk(const char *path, std::string &text, bool *exists) {
    return read_whole_file(path, text, exists);
}

int read_disk(const char *path, FileBytes &text, bool *exists) {
    return read_whole_file(path, text, exists);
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

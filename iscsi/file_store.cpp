#include "iscsi/file_store.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "backend/toolkit.h"
#include "engine/files.h"
#include "engine/locks.h"
#include "engine/log.h"
#include "engine/status.h"
#include "host/paths.h"
#include "iscsi/file_view.h"

using namespace toka::backend;

namespace toka::iscsi::files {

namespace {

constexpr Format kFormats[] = {
    {paths::kSavedTargets, paths::kTempTargets, 22},
    {paths::kSavedPortals, paths::kTempPortals, 18},
    {paths::kLoginOptions, paths::kTempLoginOptions, 15},
};

constexpr const char *kKeyWords[] = {"Quilmar", "iSCSIPhysicalHBA", "LogicalHBA"};

int damage_of(std::string_view line, int fields) {
    int commas = 0;
    for (char c : line)
        if (c == ',') ++commas;
    if (line.size() > kMaxRecord || commas != fields - 1) return commas;
    size_t word = 0;
    for (const std::string &piece : split(line)) {
        if (piece.empty()) continue;
        if (word == std::size(kKeyWords)) break;
        if (piece.find(kKeyWords[word]) == std::string::npos) return commas;
        ++word;
    }
    return -1;
}

bool field_equals(std::string_view a, std::string_view b, bool ignore_case) {
    return ignore_case ? same_text(a, b) : a == b;
}

}  // namespace

const Format &format(File file) {
    return kFormats[static_cast<int>(file)];
}

Fields split(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    Fields fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            return fields;
        }
        fields.emplace_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, newline - start));
        start = newline + 1;
    }
    return lines;
}

int first_damage(std::string_view text, int fields) {
    if (text.empty()) return -1;
    // The newline of the last line ends it; it does not begin an empty line.
    if (text.back() == '\n') text.remove_suffix(1);
    size_t start = 0;
    for (;;) {
        const size_t newline = text.find('\n', start);
        const size_t length = newline == std::string_view::npos ? text.size() - start : newline - start;
        const int commas = damage_of(text.substr(start, length), fields);
        if (commas >= 0 || newline == std::string_view::npos) return commas;
        start = newline + 1;
    }
}

Parted part_lines(std::string_view text, int fields) {
    Parted out;
    if (text.empty()) return out;
    if (text.back() == '\n') text.remove_suffix(1);
    out.sound.reserve(text.size() + 1);
    size_t start = 0;
    for (;;) {
        const size_t newline = text.find('\n', start);
        const size_t length = newline == std::string_view::npos ? text.size() - start : newline - start;
        const std::string_view line = text.substr(start, length);
        int commas = damage_of(line, fields);
        if (commas < 0 && line.find('\0') != std::string_view::npos) commas = fields - 1;
        std::string &part = commas < 0 ? out.sound : out.damaged;
        part.append(line);
        part += '\n';
        if (commas < 0) {
            ++out.sound_lines;
        } else {
            ++out.damaged_lines;
            if (out.first_commas < 0) out.first_commas = commas;
        }
        if (newline == std::string_view::npos) return out;
        start = newline + 1;
    }
}

bool matches(const Fields &fields, std::span<const std::string> key, bool ignore_case) {
    if (fields.size() < key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (!field_equals(fields[i], key[i], ignore_case)) return false;
    return true;
}

namespace {

// Whether the line's characters from `at` on make the field `text`, up to where the text ends: the
// characters compared exactly first (the library writes its keys as it reads them), and without regard to
// case from the first difference on, as same_text compares (which ends at a NUL the two share). A field
// never holds a comma, so a text with one matches no field.
bool field_starts(std::string_view line, size_t at, const std::string &text, bool ignore_case) {
    const char *p = line.data() + at;
    const auto no_comma_from = [&](size_t i) {
        for (; i < text.size(); ++i)
            if (p[i] == ',') return false;
        return true;
    };
    if (std::memchr(text.data(), ',', text.size()) != nullptr) return false;
    size_t i = 0;
    // Eight characters at a time while they are equal; a NUL among them would end same_text's
    // comparison, so a text that holds one is compared a character at a time.
    if (std::memchr(text.data(), '\0', text.size()) == nullptr) {
        for (uint64_t a, b; i + sizeof a <= text.size(); i += sizeof a) {
            std::memcpy(&a, p + i, sizeof a);
            std::memcpy(&b, text.data() + i, sizeof b);
            if (a != b) break;
        }
    }
    for (; i < text.size() && p[i] == text[i]; ++i)
        if (ignore_case && p[i] == '\0') return no_comma_from(i);
    if (i == text.size()) return true;
    if (!ignore_case) return false;
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; i < text.size(); ++i) {
        if (p[i] == ',' || fold(p[i]) != fold(text[i])) return false;
        if (p[i] == '\0') return no_comma_from(i);
    }
    return true;
}

}  // namespace

bool line_matches(std::string_view line, std::span<const std::string> key, bool ignore_case) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    // Each key text against the line where its field starts: most lines differ from a key early, and no
    // line is split for it.
    size_t at = 0;
    for (const std::string &text : key) {
        if (at > line.size() || line.size() - at < text.size() || !field_starts(line, at, text, ignore_case))
            return false;
        at += text.size();
        if (at < line.size() && line[at] != ',') return false;
        ++at;
    }
    return true;
}

namespace {

// The eight bytes with every ASCII capital made small, as the comparisons without regard to case fold.
uint64_t ascii_folded(uint64_t bytes) {
    constexpr uint64_t kEach = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const uint64_t low7 = bytes & ~kHigh;
    const uint64_t above_z = low7 + (0x80 - 'Z' - 1) * kEach;  // high bit set where the byte is past 'Z'
    const uint64_t from_a = low7 + (0x80 - 'A') * kEach;       // high bit set where the byte is 'A' or past
    const uint64_t capital = (from_a ^ above_z) & ~bytes & kHigh;
    return bytes | (capital >> 2);
}

}  // namespace

LineKey::LineKey(std::span<const std::string> key, bool ignore_case) : ignore_case_(ignore_case) {
    joined_ok_ = !key.empty();
    size_t length = 0;
    for (const std::string &text : key) {
        if (text.find_first_of(std::string_view(",\0", 2)) != std::string::npos) joined_ok_ = false;
        length += text.size() + 1;
    }
    if (!joined_ok_) {
        key_.assign(key.begin(), key.end());
        return;
    }
    joined_.reserve(length);
    for (const std::string &text : key) {
        if (&text != &key.front()) joined_ += ',';
        joined_ += text;
    }
}

bool LineKey::matches(std::string_view line) const {
    if (!joined_ok_) return line_matches(line, key_, ignore_case_);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    // The line's first fields are the key's texts when it begins with them joined and a field ends there.
    const size_t n = joined_.size();
    if (line.size() < n || (line.size() > n && line[n] != ',')) return false;
    const char *a = line.data(), *b = joined_.data();
    // Lines of one logical HBA share the key's beginning (and names often a long stem): most differ in
    // the key's last bytes, which are looked at first.
    if (n >= sizeof(uint64_t)) {
        uint64_t x, y;
        std::memcpy(&x, a + n - sizeof x, sizeof x);
        std::memcpy(&y, b + n - sizeof y, sizeof y);
        if (x != y && (!ignore_case_ || ascii_folded(x) != ascii_folded(y))) return false;
    }
    size_t i = 0;
    for (uint64_t x, y; i + sizeof x <= n; i += sizeof x) {
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y) break;
    }
    while (i < n && a[i] == b[i]) ++i;
    if (i == n) return true;
    if (!ignore_case_) return false;
    // Without regard to case from the first difference on; the joined texts hold no NUL, so a NUL in the
    // line differs from them as same_text finds.
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
    return strncasecmp(a + i, b + i, n - i) == 0;
}

bool field_at(std::string_view line, size_t i, std::string_view &field) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    size_t start = 0;
    for (size_t n = 0; n < i; ++n) {
        const size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) return false;
        start = comma + 1;
    }
    const size_t comma = line.find(',', start);
    field = line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    return true;
}

std::vector<std::string> key_texts(const RecordKey &key, std::initializer_list<std::string_view> more) {
    std::vector<std::string> texts{key.adapter, key.function, key.lhba};
    for (std::string_view m : more) texts.emplace_back(m);
    return texts;
}

int read_file(const char *path, std::string &text, bool *exists) {
    File file;
    if (!state::file_of(path, file)) return state::read_disk(path, text, exists);
    std::string_view seen;
    if (file_text(file, seen, exists) != 0) {
        text.clear();
        return 1;
    }
    text.assign(seen);
    return 0;
}

bool field_ok(std::string_view field) {
    return field.find_first_of(std::string_view(",\r\n\0", 4)) == std::string_view::npos;
}

uint32_t build_record(std::span<const std::string> fields, std::string &line) {
    line.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!field_ok(fields[i])) {
            line.clear();
            return fail(toka::status::InvalidValue, TOKA_ERR_INVALID_VALUE);
        }
        if (i > 0) line += ',';
        line += fields[i];
    }
    if (line.size() > kMaxRecord) {
        line.clear();
        return fail(toka::status::InvalidValue, TOKA_ERR_INVALID_VALUE);
    }
    return 0;
}

uint32_t append_record(File file, const std::string &record) {
    const Format &f = format(file);
    if (state::holding(file)) {
        state::hold(file, record);
        pdebug(LOG_BACKEND, 6, "%s:one record held back for %s\n", __func__, f.path);
        return 0;
    }
    FileRewrite rewrite(f.path, 0600, FileRewrite::Content::Secret, f.temporary);
    FileBytes text;
    if (!rewrite.locked() || rewrite.read_current(text, nullptr, record.size() + 2) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to acquire file lock for %s.\n", __func__, f.path);
        return 1;
    }
    // A last line without its newline must not run into the new record.
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    append_to(text, record);
    text.push_back('\n');
    if (rewrite.commit(view_of(text)) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to write %s.\n", __func__, f.path);
        return 1;
    }
    state::written(file, std::move(text));
    pdebug(LOG_BACKEND, 6, "%s:one record appended to %s\n", __func__, f.path);
    return 0;
}

uint32_t rewrite_lines(File file, const LineDecider &decide) {
    // A file this operation found missing has no line to visit: what another process makes meanwhile
    // is seen from the next call on, as with every read of the operation.
    if (state::known_missing(file)) return 1;
    const Format &f = format(file);
    FileRewrite rewrite(f.path, 0600, FileRewrite::Content::Secret, f.temporary);
    FileBytes current;
    bool exists = false;
    if (!rewrite.locked() || rewrite.read_current(current, &exists) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to acquire file lock for %s.\n", __func__, f.path);
        return 1;
    }
    state::seen(file, view_of(current), exists);
    if (!exists && state::held(file).empty()) return 1;
    // The lines of the file, then the records held back, which stand after them.
    size_t visited = 0;
    const auto visit = [&](std::string_view text, FileBytes &out) {
        out.reserve(text.size());
        for (std::string_view line : lines_of(text)) {
            if (line.empty()) {
                pdebug(LOG_BACKEND, 3, "%s:%s holds an empty line; left as it was\n", "rewrite_lines",
                       f.path);
                return false;
            }
            std::string replacement;
            switch (decide(line, replacement)) {
                case Verdict::Keep:
                    append_to(out, line);
                    out.push_back('\n');
                    break;
                case Verdict::Replace:
                    append_to(out, replacement);
                    out.push_back('\n');
                    break;
                case Verdict::Drop:
                    break;
                case Verdict::Abort:
                    return false;
            }
            ++visited;
        }
        return true;
    };
    const std::string held_before = state::held(file);
    FileBytes out, held;
    if (!visit(view_of(current), out) || !visit(held_before, held)) return 1;
    if (view_of(out) == view_of(current)) {
        // The file stays as it is; the records held back stay held, as the verdicts left them.
        state::set_held(file, std::string(view_of(held)));
        pdebug(LOG_BACKEND, 6, "%s:%s left as it was, %zu lines visited\n", __func__, f.path, visited);
        return 0;
    }
    append_to(out, view_of(held));
    if (rewrite.commit(view_of(out)) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to replace %s.\n", __func__, f.path);
        return 1;
    }
    state::set_held(file, {});
    state::written(file, std::move(out));
    pdebug(LOG_BACKEND, 6, "%s:%s rewritten, %zu lines visited\n", __func__, f.path, visited);
    return 0;
}

uint32_t rewrite(File file, const Decider &decide) {
    return rewrite_lines(file, [&](std::string_view line, std::string &replacement) {
        return decide(split(line), replacement);
    });
}

namespace state {

void write_held(File file) {
    if (held(file).empty()) return;
    const Format &f = format(file);
    FileRewrite rewrite(f.path, 0600, FileRewrite::Content::Secret, f.temporary);
    FileBytes text;
    bool exists = false;
    if (!rewrite.locked() || rewrite.read_current(text, &exists, held(file).size() + 1) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to acquire file lock for %s.\n", __func__, f.path);
    } else {
        add_held(file, text);
        if (rewrite.commit(view_of(text)) != 0) {
            pdebug(LOG_BACKEND, 3, "%s:Failed to write %s.\n", __func__, f.path);
        } else {
            written(file, std::move(text));
            pdebug(LOG_BACKEND, 6, "%s:the records held back written to %s\n", __func__, f.path);
        }
    }
    set_held(file, {});
}

}  // namespace state

}  // namespace toka::iscsi::files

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

bool line_matches(std::string_view line, std::span<const std::string> key, bool ignore_case) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    size_t start = 0;
    for (size_t i = 0; i < key.size(); ++i) {
        if (start > line.size()) return false;  // the line has fewer fields than the key
        const size_t comma = line.find(',', start);
        const size_t end = comma == std::string_view::npos ? line.size() : comma;
        if (!field_equals(line.substr(start, end - start), key[i], ignore_case)) return false;
        start = end + 1;
    }
    return true;
}

std::vector<std::string> key_texts(const RecordKey &key, std::initializer_list<std::string_view> more) {
    std::vector<std::string> texts{key.adapter, key.function, key.lhba};
    for (std::string_view m : more) texts.emplace_back(m);
    return texts;
}

int read_file(const char *path, std::string &text, bool *exists) {
    text.clear();
    if (exists != nullptr) *exists = false;
    FILE *file = TOKA_file_open(path, "r");
    if (file == nullptr) return errno == ENOENT ? 0 : 1;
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

bool field_ok(std::string_view field) {
    return field.find_first_of(std::string_view(",\r\n\0", 4)) == std::string_view::npos;
}

uint32_t build_record(std::span<const std::string> fields, std::string &line) {
    line.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!field_ok(fields[i])) {
            line.clear();
            toka_set_status(toka::status::InvalidValue);
            return TOKA_ERR_INVALID_VALUE;
        }
        if (i > 0) line += ',';
        line += fields[i];
    }
    if (line.size() > kMaxRecord) {
        line.clear();
        toka_set_status(toka::status::InvalidValue);
        return TOKA_ERR_INVALID_VALUE;
    }
    return 0;
}

uint32_t append_record(File file, const std::string &record) {
    const Format &f = format(file);
    FileRewrite rewrite(f.path, 0600, FileRewrite::Content::Secret, f.temporary);
    std::string text;
    if (!rewrite.locked() || rewrite.read_current(text) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to acquire file lock for %s.\n", __func__, f.path);
        return 1;
    }
    // A last line without its newline must not run into the new record.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += record;
    text += '\n';
    if (rewrite.commit(text) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to write %s.\n", __func__, f.path);
        return 1;
    }
    pdebug(LOG_BACKEND, 6, "%s:one record appended to %s\n", __func__, f.path);
    return 0;
}

uint32_t rewrite(File file, const Decider &decide) {
    const Format &f = format(file);
    FileRewrite rewrite(f.path, 0600, FileRewrite::Content::Secret, f.temporary);
    std::string text;
    bool exists = false;
    if (!rewrite.locked() || rewrite.read_current(text, &exists) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to acquire file lock for %s.\n", __func__, f.path);
        return 1;
    }
    if (!exists) return 1;
    std::string out;
    out.reserve(text.size());
    size_t written = 0;
    for (std::string_view line : lines_of(text)) {
        if (line.empty()) {
            pdebug(LOG_BACKEND, 3, "%s:%s holds an empty line; left as it was\n", __func__, f.path);
            return 1;
        }
        std::string replacement;
        switch (decide(split(line), replacement)) {
            case Verdict::Keep:
                out.append(line);
                out += '\n';
                break;
            case Verdict::Replace:
                out += replacement;
                out += '\n';
                break;
            case Verdict::Drop:
                break;
            case Verdict::Abort:
                return 1;
        }
        ++written;
    }
    // A pass that changes no line writes nothing: a host that starts unchanged leaves its files alone.
    if (out == text) return 0;
    if (rewrite.commit(out) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to replace %s.\n", __func__, f.path);
        return 1;
    }
    pdebug(LOG_BACKEND, 6, "%s:%s rewritten, %zu lines visited\n", __func__, f.path, written);
    return 0;
}

}  // namespace toka::iscsi::files

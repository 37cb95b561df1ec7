// The profile file's lines and the rewrites of them.
#include "adapter/profile_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "adapter/oem.h"
#include "adapter/startup.h"
#include "backend/toolkit.h"
#include "engine/files.h"
#include "engine/locks.h"
#include "engine/log.h"
#include "host/host.h"
#include "host/paths.h"

namespace toka::profile_file {

namespace {

using backend::same_text;

// Empty fields are kept, since a line is recognised by its field count: "a,,b" gives three fields,
// "a," gives two and an empty text gives one empty field. A line of seven fields therefore has
// exactly six commas.
std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            return fields;
        }
        fields.emplace_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// Indexes the protocol field without checking the count, so the line must have passed matches()
// first, as it has in find().
bool is_nic_line(const Line &line) {
    return same_text(line.fields[kProtocol], "NIC") || same_text(line.fields[kProtocol], "NIC+RoCE");
}

// The file a start-up is regenerating, while it does: its content, and whether a file of it was made.
struct Regenerated {
    std::string content;
    // Tells a file that was made but is empty from one that was not made at all. Only the latter
    // makes the end of the regeneration delete the file on disk.
    bool made = false;
};
// While this is set, load, set_field and replace_adapter work on its content and leave the file on
// disk alone. The outermost ProfileRegeneration sets it and, when it ends, clears it and brings
// the disk file in line.
std::optional<Regenerated> regenerated;

}  // namespace

// Both texts are read before either is assigned, so *out is unchanged on failure.
bool identity_of(toka_node *adapter, Identity *out) {
    char serial[TOKA_VALUE_LEN], bus[TOKA_VALUE_LEN];
    if (!backend::read_property(adapter, "SerialNumber", serial) ||
        TOKA_get_pci_bus_number(adapter, bus) != 0)
        return false;
    out->serial = serial;
    out->bus = bus;
    return true;
}

// There is no quoting in the format, so such characters are refused rather than escaped. An empty
// text passes: it leaves two commas side by side and the field count stays right.
bool field_safe(std::string_view text) {
    return text.find_first_of(",\r\n") == std::string_view::npos;
}

// Splits at '\n' only, so a '\r' stays in the last field. "a\nb" and "a\nb\n" both give two lines,
// empty contents give none, and a blank line in the middle is kept as a line with one empty field.
std::vector<Line> parse(std::string_view contents) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string_view::npos) end = contents.size();
        Line line;
        line.text = std::string(contents.substr(start, end - start));
        line.fields = split(line.text);
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The count is tested first because the comparisons index the fields. A line without seven fields
// thus belongs to no adapter, and the rewrites carry it over as it stands.
bool matches(const Line &line, const Identity &who, std::string_view function) {
    if (line.fields.size() != kFields) return false;
    if (!same_text(line.fields[kSerial], who.serial) || !same_text(line.fields[kBus], who.bus)) return false;
    return function.empty() || same_text(line.fields[kFunction], function);
}

// For a function with a "NIC" and a "NIC+RoCE" line, the first is remembered and the second
// returned. A function whose single line is "NIC" gets that line after the loop, and an "iSCSI"
// line is returned at once. *out is written only when a line is found.
bool find(const std::vector<Line> &lines, const Identity &who, std::string_view function, Line *out) {
    const Line *remembered = nullptr;
    for (const Line &line : lines) {
        if (!matches(line, who, function)) continue;
        // A NIC function joined by RoCE has its "NIC" line and then its "NIC+RoCE" line: the second
        // tells what the function is.
        if (function.empty() || !is_nic_line(line) || remembered != nullptr) {
            *out = line;
            return true;
        }
        remembered = &line;
    }
    if (remembered == nullptr) return false;
    *out = *remembered;
    return true;
}

// Builds the new contents in memory and writes no file; set_field decides from the count whether
// to keep them.
std::string with_field(const std::vector<Line> &lines, const Identity &who,
                       const std::vector<std::string> &functions, size_t field, std::string_view value,
                       size_t *changed) {
    std::string contents;
    size_t n = 0;
    for (const Line &line : lines) {
        bool hit = false;
        if (functions.empty()) {
            hit = matches(line, who, {});
        } else {
            // Empty names are skipped because matches() takes an empty function as the whole
            // adapter; one of them would spread the change to all its lines.
            for (const std::string &f : functions) hit = hit || (!f.empty() && matches(line, who, f));
        }
        // Copied from the text as read, not joined again from the fields, so a line that is not in
        // the expected form survives unchanged.
        if (!hit || field >= kFields) {
            contents += line.text;
            contents += '\n';
            continue;
        }
        // Counts a matching line even if it already held the value, so that setting the same value
        // again is not mistaken for finding no line.
        ++n;
        // A hit has exactly seven fields, so the join is complete: with field 5 and value "FCoE",
        // "a,b,c,d,e,NIC,g" becomes "a,b,c,d,e,FCoE,g".
        for (size_t i = 0; i < kFields; ++i) {
            if (i != 0) contents += ',';
            contents += i == field ? value : std::string_view(line.fields[i]);
        }
        contents += '\n';
    }
    if (changed != nullptr) *changed = n;
    return contents;
}

std::string with_adapter_lines(const std::vector<Line> &lines, const Identity &who,
                               const std::vector<std::string> &adapter_lines) {
    std::string contents;
    for (const Line &line : lines) {
        if (matches(line, who, {})) continue;
        contents += line.text;
        contents += '\n';
    }
    // The given lines must bring their own newline, as none is added here. The adapter's block
    // moves to the end of the contents.
    for (const std::string &line : adapter_lines) contents += line;
    return contents;
}

bool load(std::vector<Line> *out) {
    if (regenerated) {
        // Until a first adapter has been written, the regeneration looks like a missing file, even
        // if an older file is still on disk.
        if (!regenerated->made) return false;
        *out = parse(regenerated->content);
        return true;
    }
    // Used for reading only: nothing is committed, so the file stays as it is.
    FileRewrite file(paths::kProfileConfig, 0644, FileRewrite::Content::Plain, paths::kTempProfileConfig);
    std::string contents;
    bool exists = false;
    if (file.read_current(contents, &exists) != 0 || !exists) return false;
    *out = parse(contents);
    return true;
}

uint32_t set_field(const Identity &who, const std::vector<std::string> &functions, size_t field,
                   std::string_view value) {
    if (!field_safe(value) || field >= kFields) return 1;
    if (regenerated) {
        size_t changed = 0;
        std::string next = with_field(parse(regenerated->content), who, functions, field, value, &changed);
        // The regenerated content is replaced only once a line has matched, so a failed call
        // leaves it untouched.
        if (!regenerated->made || changed == 0) return 1;
        regenerated->content = std::move(next);
        return 0;
    }
    // The same FileRewrite does the read and the commit, so the new contents are based on the
    // lines read under it.
    FileRewrite file(paths::kProfileConfig, 0644, FileRewrite::Content::Plain, paths::kTempProfileConfig);
    std::string contents;
    bool exists = false;
    if (file.read_current(contents, &exists) != 0 || !exists) return 1;
    size_t changed = 0;
    const std::string next = with_field(parse(contents), who, functions, field, value, &changed);
    if (changed == 0) return 1;
    return file.commit(next) == 0 ? 0 : 1;
}

uint32_t replace_adapter(const Identity &who, const std::vector<std::string> &adapter_lines) {
    if (regenerated) {
        regenerated->content = with_adapter_lines(parse(regenerated->content), who, adapter_lines);
        // Set even when no lines were given, so dropping an adapter also counts as having made the
        // file.
        regenerated->made = true;
        return 0;
    }
    FileRewrite file(paths::kProfileConfig, 0644, FileRewrite::Content::Plain, paths::kTempProfileConfig);
    if (!file.locked()) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get a file lock for temp_conf_prof.txt\n", __func__);
        return 1;
    }
    std::string contents;
    bool exists = false;
    // A missing file is no error here, unlike in set_field: the contents stay empty and the commit
    // creates the file.
    if (file.read_current(contents, &exists) != 0) return 1;
    const std::string next = with_adapter_lines(parse(contents), who, adapter_lines);
    // Lines that stand as they are write nothing.
    if (exists && next == contents) return 0;
    return file.commit(next) == 0 ? 0 : 1;
}

}  // namespace toka::profile_file

namespace toka::adapter {

// A nested object finds the state already set and does nothing, now or in its destructor, so the
// whole start-up shares one content and the file is written once, at the outermost end.
ProfileRegeneration::ProfileRegeneration() : outermost_(!profile_file::regenerated) {
    if (outermost_) profile_file::regenerated.emplace();
}

ProfileRegeneration::~ProfileRegeneration() {
    if (!outermost_) return;
    std::optional<profile_file::Regenerated> file_made;
    // Takes the content out and clears the shared state before the file is touched, so later calls
    // work on the file again whatever the outcome below. The content is present because the
    // outermost constructor created it.
    file_made.swap(profile_file::regenerated);
    FileRewrite file(paths::kProfileConfig, 0644, FileRewrite::Content::Plain, paths::kTempProfileConfig);
    std::string current;
    bool exists = false;
    if (!file.locked() || file.read_current(current, &exists) != 0) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get a file lock for temp_conf_prof.txt\n", __func__);
    } else if (!file_made->made) {
        // No adapter wrote lines during the regeneration, so what an earlier run left on disk no
        // longer describes anything and is removed.
        if (exists) TOKA_delete_file(paths::kProfileConfig);
    } else if (!exists || current != file_made->content) {
        // A destructor has no result to return, so a failed commit is logged and the regenerated
        // content is dropped.
        if (file.commit(file_made->content) != 0)
            pdebug(LOG_BACKEND, 3, "%s:the profile file was not written\n", __func__);
    }
}

}  // namespace toka::adapter

namespace {

void fill(const toka::profile_file::Line &line, cprofile_props *out) {
    if (out == nullptr) return;
    // Zeroing comes first so that a line without seven fields leaves seven empty strings instead
    // of old contents.
    std::memset(out, 0, sizeof *out);
    if (line.fields.size() != toka::profile_file::kFields) return;
    for (size_t i = 0; i < toka::profile_file::kFields; ++i)
        snprintf(out->field[i], sizeof out->field[i], "%s", line.fields[i].c_str());
}

}  // namespace

extern "C" {

uint32_t prepare_profile_file(void) {
    toka::files::clear_unsafe(toka::FileRewrite::lock_path(toka::paths::kProfileConfig).c_str());
    toka::files::clear_unsafe(toka::paths::kProfileConfig);
    struct stat st;
    // lstat looks at the name itself, so a symbolic link there counts as a leftover even if its
    // target is gone.
    if (toka::host::files().lstat(toka::paths::kTempProfileConfig, &st) == 0) {
        toka::FileRewrite file(toka::paths::kProfileConfig, 0644, toka::FileRewrite::Content::Plain,
                               toka::paths::kTempProfileConfig);
        file.remove_leftover();
    }
    return 0;
}

uint32_t TOKA_compare_cprofile_data(const char *line, const char *serial, const char *bus,
                                    const char *function, cprofile_props *out, uint32_t mode) {
    using namespace toka::profile_file;
    if (line == nullptr || serial == nullptr || bus == nullptr) return 1;
    std::vector<Line> lines = parse(line);
    // An empty text parses to no lines. The blank one added here keeps lines[0] valid; having no
    // fields, it fills empty strings and does not match.
    if (lines.empty()) lines.push_back({});
    // Filled before the function is checked, so the caller gets the fields even when the answer is
    // 1.
    fill(lines[0], out);
    if (mode == 1 && (function == nullptr || *function == '\0')) return 1;
    return matches(lines[0], {serial, bus}, mode == 1 ? function : "") ? 0 : 1;
}

uint32_t TOKA_get_config_prof_prop(toka_node *adapter, const char *function, cprofile_props *out,
                                   uint32_t mode) {
    using namespace toka::profile_file;
    Identity who;
    std::vector<Line> lines;
    if (!identity_of(adapter, &who) || !load(&lines)) return 1;
    // Without this test an empty function in mode 1 would match the adapter's first line instead
    // of failing.
    if (mode == 1 && (function == nullptr || *function == '\0')) return 1;
    Line found;
    if (!find(lines, who, mode == 1 ? function : "", &found)) return 1;
    fill(found, out);
    return 0;
}

// Mode 1 changes the lines of one function. Any other mode passes an empty list, which set_field
// takes as all lines of the adapter.
uint32_t TOKA_set_config_prof_prop(toka_node *adapter, const char *function, const char *value, uint32_t mode,
                                   uint32_t field) {
    using namespace toka::profile_file;
    Identity who;
    if (value == nullptr || !identity_of(adapter, &who)) return 1;
    std::vector<std::string> functions;
    if (mode == 1) {
        if (function == nullptr || *function == '\0') return 1;
        functions.emplace_back(function);
    }
    return set_field(who, functions, field, value);
}

uint32_t TOKA_delete_cfg_prof_from_file(const char *serial, const char *bus) {
    if (serial == nullptr || bus == nullptr) return 1;
    // An empty list leaves just the lines of the other adapters. During a regeneration this
    // changes the content in memory, not the file.
    return toka::profile_file::replace_adapter({serial, bus}, {});
}

}  // extern "C"

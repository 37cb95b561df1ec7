// The three persisted iSCSI files under "/scratch/Tarvek/": saved targets (savetgt.txt), SendTargets
// portals (savestp.txt) and the initiator login options (intr_logopts.txt). One record a line, fields
// separated by single commas, never quoted, so no field may hold a comma or a line break.
//
// Writers, appends and rewrites alike, go through one atomic rewrite under the file's lock (a stable lock
// file beside it), so a record appended while another process rewrites is never lost and a crash leaves
// the old file or the new one. A rewrite that would leave the file as it is writes nothing. Readers take
// no lock: the rename means they always see a whole file. Nothing here logs a record, a CHAP name or a
// secret.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "iscsi/tree_access.h"

namespace toka::iscsi::files {

enum class File { Targets, Portals, LoginOptions };

struct Format {
    const char *path;
    const char *temporary;
    int fields;  // fields of every record
};
const Format &format(File file);

// The longest record a line may hold before its newline.
constexpr size_t kMaxRecord = 1022;

using Fields = std::vector<std::string>;

// The fields of a line: the pieces between commas, empty ones counted; a newline that ends the line is
// not part of the last field.
Fields split(std::string_view line);
// The lines of a file's text: the pieces before each newline, and a last piece that has none.
std::vector<std::string_view> lines_of(std::string_view text);
// Calls f(line) for each of those lines in order, until f returns false.
template <typename F>
void for_each_line(std::string_view text, F &&f) {
    for (size_t start = 0; start < text.size();) {
        const size_t newline = text.find('\n', start);
        const size_t end = newline == std::string_view::npos ? text.size() : newline;
        if (!f(text.substr(start, end - start))) return;
        start = end + 1;
    }
}
// Whether the line's first fields equal the key's texts, each as a whole field.
bool matches(const Fields &fields, std::span<const std::string> key, bool ignore_case);
// The same as matches(split(line), ...), without splitting the line.
bool line_matches(std::string_view line, std::span<const std::string> key, bool ignore_case);
// A key compared with many lines: the answers of line_matches, with the key's texts joined once into the
// start every line it matches has (a key text that holds a comma or a NUL is compared as line_matches
// compares it).
class LineKey {
  public:
    LineKey() = default;
    LineKey(std::span<const std::string> key, bool ignore_case);
    bool matches(std::string_view line) const;

  private:
    std::vector<std::string> key_;  // kept only when the texts cannot be joined
    std::string joined_;            // the texts with a comma between each two, when they can stand so
    bool joined_ok_ = false;
    bool ignore_case_ = false;
};
// Field i (0 the first) of a line, without splitting it: false when the line has fewer fields.
bool field_at(std::string_view line, size_t i, std::string_view &field);

// The damage the start-up check looks for in a file's text: the comma count of its first damaged line,
// or -1 when every line is sound. A line is damaged when it is empty, longer than kMaxRecord, has other
// than fields - 1 commas, or its first non-empty fields do not name an adapter, a function and a logical
// HBA. A last line without its newline is a line like any other.
int first_damage(std::string_view text, int fields);

// A file's lines parted by the start-up check into the sound ones and the damaged ones (damaged as
// first_damage says, and also a line holding a NUL byte, which no writer can put there), each part in
// file order with every line ending in its newline.
struct Parted {
    std::string sound, damaged;
    size_t sound_lines = 0, damaged_lines = 0;
    int first_commas = -1;  // the comma count of the first damaged line; -1 when every line is sound
};
Parted part_lines(std::string_view text, int fields);

// The key texts of a logical HBA's records, followed by the further texts given.
std::vector<std::string> key_texts(const RecordKey &key, std::initializer_list<std::string_view> more = {});

// The whole file, read without a lock: 0 (exists false for a missing file), or 1 when it cannot be read.
// For a persisted file, what the operation's view holds (file_view.h).
int read_file(const char *path, std::string &text, bool *exists = nullptr);

// A field fit for a record: no comma, CR, LF or NUL.
bool field_ok(std::string_view field);
// Joins the fields into one record line without its newline: 0, or 6 with the last status InvalidValue
// when a field is not fit or the record would be longer than kMaxRecord.
uint32_t build_record(std::span<const std::string> fields, std::string &line);

// Appends one record built by build_record: 0, or 1 when the file cannot be locked or written.
uint32_t append_record(File file, const std::string &record);

// One rewrite of a whole file: every non-empty line is offered to `decide`, which keeps it, drops it,
// replaces it with the text it leaves in `replacement`, or abandons the rewrite. 1, and the file
// unchanged, when the file is missing, cannot be locked, holds an empty line, is abandoned or cannot be
// replaced; else 0. When every line stays as it was, nothing is written.
enum class Verdict { Keep, Drop, Replace, Abort };
// rewrite_lines offers each line as it stands, so that a decider matches it (line_matches) before it
// splits the few it changes; rewrite offers every line split into its fields.
using LineDecider = std::function<Verdict(std::string_view line, std::string &replacement)>;
uint32_t rewrite_lines(File file, const LineDecider &decide);
using Decider = std::function<Verdict(const Fields &fields, std::string &replacement)>;
uint32_t rewrite(File file, const Decider &decide);

}  // namespace toka::iscsi::files

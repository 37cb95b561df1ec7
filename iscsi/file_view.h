// What this process knows of the three persisted files beyond their content on disk: the view through
// which one operation reads each file at most once, the records a start-up holds back to write them
// together, and how often the process has changed each file.
//
// A view lives for one operation: the outermost library call (the call bracket opens and closes it) or
// the start-up of the logical HBAs. While it lives, the first reading of a file keeps its text and the
// later readings get that text again; every change this process makes to the file (through the writers
// of file_store.h, which read the file itself under its lock) becomes the kept text. So an operation
// sees the file as its first look found it, with its own changes; another process's change made
// meanwhile shows from the next operation on, and is never lost by a writer. Nothing is kept once the
// outermost view closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/locks.h"
#include "iscsi/file_store.h"

namespace toka::iscsi::files {

class View {
  public:
    View();
    ~View();
    View(const View &) = delete;
    View &operator=(const View &) = delete;
};

// The file's whole text as the operation sees it, records held back included: 0 (exists false for a
// missing file), or 1 when it cannot be read. The text stays valid until the next reading or change of
// the file, so the caller uses it before it calls anything that may read or write the file.
int file_text(File file, std::string_view &text, bool *exists = nullptr);

// The lines of the file's text (as file_text gives it) whose first fields equal the key's texts
// (line_matches), in file order, each with its number (0 the first line); the number of the first empty
// line, if the text has one; and whether the file exists. 0, or 1 when the file cannot be read. The lines
// stay valid as file_text's text does. Inside a view a key of four texts or more is looked up in an
// index of the text made once, so that many lookups in one operation do not each read every line.
struct KeyLines {
    static constexpr size_t kNone = static_cast<size_t>(-1);
    bool exists = false;
    size_t first_empty = kNone;
    std::vector<std::pair<size_t, std::string_view>> lines;
};
int key_lines(File file, std::span<const std::string> key, bool ignore_case, KeyLines &out);

// How often this process has changed the file's content so far (appends, held ones too, and rewrites
// that wrote): texts taken from the file still stand while the count stays.
uint64_t changes(File file);

// While one lives, records appended to the file wait in memory and go to the file together, in one
// rewrite, when the last one ends (or with the next rewrite of the file, which writes them with its own
// change). Readers in this process see them as part of the file meanwhile. For a start-up that appends
// a record for each of many logical HBAs.
class HeldAppends {
  public:
    explicit HeldAppends(File file);
    ~HeldAppends();
    HeldAppends(const HeldAppends &) = delete;
    HeldAppends &operator=(const HeldAppends &) = delete;

  private:
    File file_;
};

// ---- for the writers of file_store.cpp ------------------------------------------------------------------
namespace state {
// The file of a host path; false for any other path.
bool file_of(const char *path, File &file);
// Whether appends to the file are held back now, and holding one more (with its newline added).
bool holding(File file);
void hold(File file, std::string_view record);
// The records held back, each with its newline; replacing them counts as a change when they differ.
const std::string &held(File file);
void set_held(File file, std::string records);
// The file's text followed by the held records (the file's, or the given ones), as they will stand in it.
void add_held(File file, FileBytes &text);
void add_held_to(std::string_view held, FileBytes &text);
// Inside a view: the operation found the file missing and holds no record back for it.
bool known_missing(File file);
// A writer read the file under its lock and found this (nothing is kept outside a view).
void seen(File file, std::string_view content, bool exists);
// A writer replaced the file with this content, the records it wrote of those held back included: one
// change, and the kept text.
void written(File file, FileBytes &&content);
// The file as it stands on disk, read without a lock: 0 (exists false for a missing file), or 1.
int read_disk(const char *path, std::string &text, bool *exists);
int read_disk(const char *path, FileBytes &text, bool *exists);
// Writes the held records in one rewrite (file_store.cpp).
void write_held(File file);
}  // namespace state

}  // namespace toka::iscsi::files

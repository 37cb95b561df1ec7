// The shapes of the persisted files the crash and two-process tests write, and how to tell a whole
// version of one from a partial or missing one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/files.h"

namespace toka::test {

// The level file as the library writes it for a level.
std::string level_file_text(int level);
// The level of a whole level file; nullopt for anything else (empty, cut short, missing).
std::optional<int> level_in(const std::string &text);

// Version k of a file of many lines, each of which names k; large enough that a writer killed at a
// random moment is often in the middle of writing it.
std::string version_text(int k);
// k when the text is the whole version k; nullopt for anything else.
std::optional<int> version_in(const std::string &text);

// The damages a persisted file meets in the field, each applied to a file of sound lines.
enum class Damage {
    CutMidLine,      // the last line loses its second half and its newline
    GarbageLine,     // a line of garbage bytes between the first and the second line
    HugeLine,        // a line of 10 MB between the first and the second line
    NoFinalNewline,  // the last line without its newline
    WorldWritable,   // mode 0666
    SymbolicLink,    // a link to a file outside the host root that holds the same lines
    Directory,       // a directory in the file's place
    Empty,           // no byte at all
};
struct DamageCase {
    Damage damage;
    const char *name;
};
inline constexpr DamageCase kDamages[] = {
    {Damage::CutMidLine, "CutMidLine"},       {Damage::GarbageLine, "GarbageLine"},
    {Damage::HugeLine, "HugeLine"},           {Damage::NoFinalNewline, "NoFinalNewline"},
    {Damage::WorldWritable, "WorldWritable"}, {Damage::SymbolicLink, "SymbolicLink"},
    {Damage::Directory, "Directory"},         {Damage::Empty, "Empty"},
};

// What a damage leaves, and what the start-up check must make of it.
struct Damaged {
    std::vector<bool> sound;   // per line: still the library's own sound record
    std::string aside;         // the text the check sets aside (each line with its newline); "" for none
    bool aside_whole = false;  // the file's place goes aside as it stands (the directory)
};
// Puts the lines (each without its newline) into the file at the real path with the damage applied. A
// link points to `outside`, a real path outside the root, which is given the sound text.
Damaged apply_damage(Damage damage, const std::string &real_path, const std::vector<std::string> &lines,
                     const std::string &outside);

}  // namespace toka::test

// The shapes of the persisted files the crash and two-process tests write, and how to tell a whole
// version of one from a partial or missing one.
#pragma once

#include <optional>
#include <string>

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

}  // namespace toka::test

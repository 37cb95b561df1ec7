// Whole files of the real file system, for the suites that look at what the library wrote or give it a
// file to read. Paths are real ones: a host path goes through host_path() first.
#pragma once

#include <optional>
#include <string>

namespace toka::test {

// The whole contents of a file; nullopt when it cannot be opened.
std::optional<std::string> read_whole(const std::string &path);
// The same, "" when it cannot be opened.
std::string file_text(const std::string &path);
// The text as the whole file, made or replaced.
void write_whole(const std::string &path, const std::string &text);

}  // namespace toka::test

// The words of a batch line, split as a shell splits a simple command.
//
// Words are separated by blanks. Single quotes keep everything up to the next single quote; double
// quotes keep everything up to the next unescaped double quote, a backslash escaping '"' and '\\' inside
// them; outside quotes a backslash keeps the next character. A word that starts with an unquoted '#'
// begins a comment to the end of the line. A line that holds a NUL byte is refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tokactl {

// The words of one line; nullopt with the reason in *error for an unterminated quote or escape, or a
// NUL byte.
std::optional<std::vector<std::string>> split_words(const std::string &line, std::string *error);

}  // namespace tokactl

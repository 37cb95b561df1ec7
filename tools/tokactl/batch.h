// Batch mode: one command per line against one library session, as `ip -batch` reads them.
//
// A line holds a command and its arguments separated by blanks. Single quotes keep everything up to the
// next single quote; double quotes keep everything up to the next unescaped double quote, a backslash
// escaping '"' and '\' inside them; outside quotes a backslash keeps the next character. A word that
// starts with an unquoted '#' begins a comment to the end of the line; empty lines are skipped.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"

namespace tokactl {

// The words of one line; nullopt with the reason in *error for an unterminated quote or escape.
std::optional<std::vector<std::string>> split_words(const std::string &line, std::string *error);

// Runs every line of `in`; stops at the first failing line unless `force`. Returns 0 when every line
// succeeded, else the exit code of the first line that failed.
int run_batch(const Output &o, std::istream &in, bool force);

}  // namespace tokactl

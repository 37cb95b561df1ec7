// Batch mode: one command per line against one library session, as `ip -batch` reads them. Lines are
// split into words as words.h says; empty lines and comments are skipped.
#pragma once

#include <iosfwd>

#include "commands.h"

namespace tokactl {

// Runs every line of `in`; stops at the first failing line unless `force`. Returns 0 when every line
// succeeded, else the exit code of the first line that failed.
int run_batch(const Output &o, std::istream &in, bool force);

}  // namespace tokactl

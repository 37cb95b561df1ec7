// File primitives through which every persisted or temporary file of the library is opened, closed
// and deleted. Paths are host paths, resolved under the host root.
//
// The library's own files (everything in the configuration directory, the debug and plug-in logs, the
// marker files) are opened without following a symbolic link, and those that hold iSCSI records and
// secrets are created readable by their owner only. A file a user names (a firmware image, a dump
// output) is the user's choice and is opened as given, through toka::host::files().
#pragma once

#include <sys/types.h>

#include <cstdio>

#include "toka/engine.h"
#include "toka/toka.h"

namespace toka::files {
// True for a path the library itself owns (see above).
bool is_own_file(const char *path);
// The mode the library gives one of its files: 0600 for the files that hold iSCSI records and
// secrets, 0644 for every other.
mode_t own_file_mode(const char *path);
}  // namespace toka::files

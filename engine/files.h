// File primitives through which every persisted or temporary file of the library is opened, closed
// and deleted. Paths are host paths, resolved under the host root.
//
// The library's own files (everything in the configuration directory, the debug and plug-in logs, the
// marker files) are opened without following a symbolic link and only when they are regular files,
// and those that hold iSCSI records and secrets are created readable by their owner only. A file a user
// names (a firmware image, a dump output) is the user's choice and is opened as given, through
// toka::host::files().
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "toka/engine.h"
#include "toka/toka.h"

namespace toka::files {
// True for a path the library itself owns (see above).
bool is_own_file(const char *path);
// The mode the library gives one of its files: 0600 for the files that hold iSCSI records and
// secrets, 0644 for every other.
mode_t own_file_mode(const char *path);

// Sets the mode of one of the library's files through a descriptor opened without following a link:
// false, and nothing changed, when the path is missing, a link or not a regular file.
bool set_own_mode(const char *path, mode_t mode);

// What stood at a path of one of the library's files when it was looked at.
enum class Found {
    Missing,   // nothing
    Regular,   // a regular file, left as it is
    SetAside,  // a link (removed, what it pointed to untouched) or something else that is no regular
               // file (renamed to a set-aside name): the path is free now, as if it had been missing
};
// Makes the path of a library file fit for use before anything opens it. Logged.
Found clear_unsafe(const char *path);

// Set-aside files of a library file are "<path>.corrupt.<n>", n counting up from 1; none ever replaces
// an earlier one, so whatever went aside stays until the user removes it.
//
// Renames the file to a fresh set-aside name: that name, or empty (errno set) when it cannot.
std::string set_aside(const char *path);
// Writes the text into a fresh set-aside file of the path (mode 0600): its name, or empty on failure
// (nothing left behind).
std::string write_aside(const char *path, std::string_view text);
}  // namespace toka::files

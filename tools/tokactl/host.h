// The host tokactl runs the library on: the real one, or a prepared host root.
#pragma once

#include <iosfwd>
#include <string>

#include "cli.h"

namespace tokactl {

// Sets the host root the options name, if any; false with a message on err.
bool prepare_root(const Options &options, std::ostream &err);
// Prepares the host before the library opens: the root, and the simulator of --simulate; false with a
// message on err.
bool prepare_host(const Options &options, std::ostream &err);
// Undoes what prepare_host started, after the library closed.
void release_host(const Options &options);

// Where a path of the host in force is on this machine: the path itself under the root "/"; under
// another root, the root followed by the path with "." and ".." taken away (".." stops at the root),
// relative paths alike, as the library resolves it.
std::string host_file_path(const std::string &path);

}  // namespace tokactl

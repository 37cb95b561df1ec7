// Cleaning up after an interrupted run: a directory tokactl made for itself (the temporary host root of
// --simulate) is removed also when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the process.
#pragma once

#include <string>

namespace tokactl {

// Installs the handlers once, for the process (main calls it; tests in process do not). The process
// still ends by the signal, with the exit status a shell expects, once the directory is gone.
void watch_interrupts();

// The directory to remove on an interrupt; it replaces any earlier one.
void guard_directory(const std::string &path);
// Removes the guarded directory now, and no signal removes it again.
void remove_guarded_directory();

}  // namespace tokactl

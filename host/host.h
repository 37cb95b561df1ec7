// The host layer: the library's only contact with the machine.
//
// Four faces: files under a host root, driver devices, commands run without a shell, and the clock with
// the process id and host name. Every absolute host path ("/scratch/...", "/etc/...", "/vmfs/...") is
// written as the system knows it and resolved under the root. The POSIX implementation is installed by
// default; tests and the simulated adapter replace single faces before TOKA_init.
#pragma once

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace toka::host {

class Files {
  public:
    virtual ~Files() = default;
    // The real path of a host path: the path itself under the root "/"; under another root, the root
    // followed by the path with "." and ".." taken away (".." stops at the root), relative paths alike.
    virtual std::string resolve(const char *path) const = 0;
    // POSIX open(2) semantics on the path; the descriptor is a real one (read, write, fsync, flock and
    // close apply to it directly). Under a root other than "/" every path, relative ones too, is
    // walked inside the root and no link leads out of it (see host/inside_root.h); under "/" paths
    // are taken as given.
    virtual int open(const char *path, int flags, mode_t mode = 0) = 0;
    virtual FILE *fopen(const char *path, const char *mode) = 0;
    virtual int unlink(const char *path) = 0;
    virtual int rename(const char *from, const char *to) = 0;
    // A rename that never replaces a file: -1 with errno EEXIST when `to` exists. A face that cannot
    // refuse in one step looks first.
    virtual int rename_noreplace(const char *from, const char *to) {
        struct stat st;
        if (lstat(to, &st) == 0) {
            errno = EEXIST;
            return -1;
        }
        return rename(from, to);
    }
    virtual int mkdir(const char *path, mode_t mode) = 0;
    virtual int chmod(const char *path, mode_t mode) = 0;
    virtual int stat(const char *path, struct stat *st) = 0;
    virtual int lstat(const char *path, struct stat *st) = 0;
    // Names in a directory, without "." and ".."; -1 when it cannot be read.
    virtual int list_dir(const char *path, std::vector<std::string> &names) = 0;
    // access(2) on the resolved path. A face that keeps no permissions answers from stat alone.
    virtual int access(const char *path, int mode) {
        (void)mode;
        struct stat st;
        return stat(path, &st);
    }
};

class Devices {
  public:
    virtual ~Devices() = default;
    // A driver device: returns a descriptor or -1 with errno set.
    virtual int open(const char *path, int flags) = 0;
    // One driver request on the buffer of the given length; -1 with errno set on failure.
    virtual int ioctl(int fd, unsigned long request, void *buffer, size_t length) = 0;
    virtual int close(int fd) = 0;
    // The outermost KeepWalks of a thread (below) is one client call of the library, its start-up
    // included: the face hears where each begins and ends, so that what it keeps for the end of a call
    // (a simulated adapter's flash written to disk) is done by the time the call returns.
    virtual void client_call(bool begin) { (void)begin; }
};

struct CommandResult {
    int exit_code = -1;  // the program's exit status; -1 when it did not exit normally
    std::string output;  // standard output
    std::string errors;  // standard error
};

class Commands {
  public:
    virtual ~Commands() = default;
    // Runs argv[0] (searched in PATH) with its arguments, without a shell, and captures its output.
    // Returns 0 when the program ran (its exit code is in the result), -1 when it could not be started.
    virtual int run(const std::vector<std::string> &argv, CommandResult &result) = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual time_t now() = 0;
    // Time of day with microseconds, for stopwatches and refresh stamps. A face without a finer clock
    // answers whole seconds.
    virtual struct timeval time_of_day() { return {now(), 0}; }
    // Milliseconds of a clock that never steps back, for caches that expire after an interval. A face
    // without one counts from its time of day.
    virtual uint64_t monotonic_ms() {
        const struct timeval t = time_of_day();
        return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_usec) / 1000u;
    }
    // Local time of the host's time zone (tm_gmtoff carries the zone's offset from UTC).
    virtual bool local_time(time_t t, struct tm *out) = 0;
    virtual void sleep_seconds(unsigned seconds) = 0;
    virtual int pid() = 0;
    virtual std::string host_name() = 0;
};

struct Host {
    Files *files;
    Devices *devices;
    Commands *commands;
    Clock *clock;
};

// The faces in force. Never NULL: the POSIX ones under "/" until replaced.
Files &files();
Devices &devices();
Commands &commands();
Clock &clock();

// Replaces faces; a NULL member restores the POSIX default of that face. Install before TOKA_init.
void install(const Host &faces);
// The POSIX faces, for wrapping.
Files &posix_files();
Devices &posix_devices();
Commands &posix_commands();
Clock &posix_clock();
// Sets the root under which the POSIX file face resolves host paths ("/" by default).
void set_root(const std::string &root);
const std::string &root();

// While a KeepWalks lives on a thread, the directories that thread's walks under a host root other
// than "/" end in are kept open and serve its next walks to the same directory, until the last
// KeepWalks of the thread goes (a rename through the file face lets them all go at once). One client
// call of the library holds one: a directory swapped for another while the call runs is seen from the
// next call on. Without one, every walk starts at the root.
class KeepWalks {
  public:
    KeepWalks();
    ~KeepWalks();
    KeepWalks(const KeepWalks &) = delete;
    KeepWalks &operator=(const KeepWalks &) = delete;
};
// The same for a begin and an end that stand in two functions.
void keep_walks(bool begin);

// A host that brings devices of its own (a build that carries the simulated adapter) starts them in
// this step, which the library runs when its first client opens it, before it looks at any file or
// device. A step that cannot start its host returns false with the reason in `why`, and the client's
// open fails before anything is written. NULL: no step (the default).
using OpeningStep = bool (*)(std::string *why);
void set_opening_step(OpeningStep step);
bool run_opening_step(std::string *why);
// The value of an environment variable of the process, or NULL when it is not set.
const char *environment(const char *name);

// Opens a file the library itself owns (the debug log, a persisted file, a marker or temporary file)
// through the file face without following a symbolic link in its last component, so a link planted in
// a shared directory cannot redirect the write, and only when it is a regular file (a FIFO in its place
// does not hold the open up). -1 or NULL with errno ELOOP for a link, EISDIR for a directory, ENXIO for
// anything else that is not a regular file. The open(2) flags, or the fopen mode letters, apply; a
// created file gets `create_mode`.
int open_own_file(const char *path, int flags, mode_t create_mode = 0644);
FILE *fopen_nofollow(const char *path, const char *mode, mode_t create_mode = 0644);

}  // namespace toka::host

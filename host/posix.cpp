// The POSIX faces of the host layer and the table of faces in force.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/host.h"
#include "host/inside_root.h"
#include "host/stream_mode.h"

// Supplies the process's file, device, command and clock faces, and lets install() swap each one
// behind an atomic pointer. A file call first copies the root: under "/" the plain system call
// gets the path as it stands, under another root PlaceInRoot::find walks it and an *at call acts
// on the directory and name found. Device opens take the same way through the file face. Commands
// are started without a shell and are not confined to the root. The root is shared by all threads,
// so set_root and install affect the calls that come after them.
extern char **environ;

namespace toka::host {
namespace {

// Guards root_path and root_real as a pair, so that no reader combines one root's given path with
// another's resolved one.
std::mutex root_mutex;
std::string root_path = "/";
// The root as the machine resolves it, found once when the root is set.
std::string root_real = "/";

RootPaths current_root() {
    // The copy lets the walk that follows keep one root even when set_root runs meanwhile.
    std::lock_guard<std::mutex> lock(root_mutex);
    return {root_path, root_real};
}

bool at_host_root(const RootPaths &root) {
    return root.given.empty() || root.given == "/";
}

// Under "/" every path is used as given: a relative one against the working directory, as the user
// meant it. Under another root every path, relative ones too, is walked inside it.
class PosixFiles final : public Files {
  public:
    std::string resolve(const char *path) const override {
        std::string p = path != nullptr ? path : "";
        const RootPaths root = current_root();
        if (at_host_root(root)) return p;
        // Works on the text alone, without looking at links: under "/tmp/r" both "/etc/../a" and
        // "../a" become "/tmp/r/a".
        return lexical_path_in_root(root.given, p);
    }
    int open(const char *path, int flags, mode_t mode) override {
        const RootPaths root = current_root();
        if (at_host_root(root)) return ::open(text(path), flags | O_CLOEXEC, mode);
        // As open(2): exclusive creation never follows a link in the last component either.
        const bool exclusive = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
        PlaceInRoot at;
        // For exclusive creation the last component stays unfollowed, so a link standing there
        // makes openat fail with EEXIST instead of creating the link's target.
        if (at.find(root, text(path), (flags & O_NOFOLLOW) == 0 && !exclusive) != 0) return -1;
        // The walk followed whatever link the caller allowed; one that appeared since is not followed.
        return ::openat(at.dir(), at.name(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    FILE *fopen(const char *path, const char *mode) override {
        if (at_host_root(current_root())) return ::fopen(text(path), mode);
        StreamMode how;
        if (!stream_mode(mode, &how)) return nullptr;
        // Going through open() gives streams the same walk and link rules; 0666 is what fopen
        // itself asks for, less the umask.
        const int fd = open(path, how.flags, 0666);
        if (fd < 0) return nullptr;
        FILE *stream = ::fdopen(fd, how.for_fdopen);
        if (stream == nullptr) {
            // close may overwrite errno, and the caller needs the reason fdopen failed.
            const int saved = errno;
            ::close(fd);
            errno = saved;
        }
        return stream;
    }
    int unlink(const char *path) override {
        const RootPaths root = current_root();
        if (at_host_root(root)) return ::unlink(text(path));
        PlaceInRoot at;
        // Not following the last component removes a link itself and leaves its target alone.
        if (at.find(root, text(path), false) != 0) return -1;
        return ::unlinkat(at.dir(), at.name(), 0);
    }
    int rename(const char *from, const char *to) override {
        const RootPaths root = current_root();
        if (at_host_root(root)) return ::rename(text(from), text(to));
        PlaceInRoot a, b;
        // Both ends are walked before anything moves, so a failure in either leaves the names as
        // they were.
        if (a.find(root, text(from), false) != 0 || b.find(root, text(to), false) != 0) return -1;
        // The rename has to come before the kept walks are forgotten: a and b may only borrow
        // their descriptors from them, and forgetting closes those.
        const int rc = ::renameat(a.dir(), a.name(), b.dir(), b.name());
        forget_kept_walks();  // the name may have been a directory a walk was kept in
        return rc;
    }
    int rename_noreplace(const char *from, const char *to) override {
        const RootPaths root = current_root();
        int rc;
        if (at_host_root(root)) {
            // AT_FDCWD resolves relative names against the working directory, just as ::rename
            // does.
            rc = ::renameat2(AT_FDCWD, text(from), AT_FDCWD, text(to), RENAME_NOREPLACE);
        } else {
            PlaceInRoot a, b;
            if (a.find(root, text(from), false) != 0 || b.find(root, text(to), false) != 0) return -1;
            rc = ::renameat2(a.dir(), a.name(), b.dir(), b.name(), RENAME_NOREPLACE);
            forget_kept_walks();
        }
        // A file system that cannot refuse to replace leaves it to the look before the rename.
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) return Files::rename_noreplace(from, to);
        return rc;
    }
    int mkdir(const char *path, mode_t mode) override {
        const RootPaths root = current_root();
        if (at_host_root(root)) return ::mkdir(text(path), mode);
        PlaceInRoot at;
        if (at.find(root, text(path), false) != 0) return -1;
        return ::mkdirat(at.dir(), at.name(), mode);
    }
    int chmod(const char *path, mode_t mode) override {
        const RootPaths root = current_root();
        if (at_host_root(root)) return ::chmod(text(path), mode);
        PlaceInRoot at;
        if (at.find(root, text(path), true) != 0) return -1;
        return ::fchmodat(at.dir(), at.name(), mode, AT_SYMLINK_NOFOLLOW);
    }
    int stat(const char *path, struct stat *st) override {
        const RootPaths root = current_root();
        if (at_host_root(root)) return ::stat(text(path), st);
        PlaceInRoot at;
        // The walk has already followed a link in the last component, inside the root. The final
        // call must not follow again, or a link put there since could lead outside. A missing last
        // component passes the walk and fails here with ENOENT.
        if (at.find(root, text(path), true) != 0) return -1;
        return ::fstatat(at.dir(), at.name(), st, AT_SYMLINK_NOFOLLOW);
    }
    int lstat(const char *path, struct stat *st) override {
        const RootPaths root = current_root();
        if (at_host_root(root)) return ::lstat(text(path), st);
        PlaceInRoot at;
        // With the last component unfollowed, a link is described itself, even one whose target
        // lies outside the root.
        if (at.find(root, text(path), false) != 0) return -1;
        return ::fstatat(at.dir(), at.name(), st, AT_SYMLINK_NOFOLLOW);
    }
    int access(const char *path, int mode) override {
        const RootPaths root = current_root();
        if (at_host_root(root)) return ::access(text(path), mode);
        PlaceInRoot at;
        if (at.find(root, text(path), true) != 0) return -1;
        return ::faccessat(at.dir(), at.name(), mode, AT_SYMLINK_NOFOLLOW);
    }
    int list_dir(const char *path, std::vector<std::string> &names) override {
        // Opening through open() keeps the listing inside the root. Once fdopendir succeeds the
        // descriptor belongs to the stream, and closedir closes it too.
        const int fd = open(path, O_RDONLY | O_DIRECTORY, 0);
        if (fd < 0) return -1;
        DIR *dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return -1;
        }
        // Cleared only after the directory is open, so a failed call leaves the caller's list
        // untouched.
        names.clear();
        while (struct dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        return 0;
    }

  private:
    // Keeps null away from the system calls and from the string_view the walk takes, which may not
    // be built from a null pointer.
    static const char *text(const char *path) { return path != nullptr ? path : ""; }
};

class PosixDevices final : public Devices {
  public:
    // Uses the POSIX file face directly rather than files(), so an installed replacement for files
    // does not change how devices are opened.
    int open(const char *path, int flags) override { return posix_files().open(path, flags, 0); }
    int ioctl(int fd, unsigned long request, void *buffer, size_t) override {
        int rc;
        // A request interrupted by a signal is issued again with the same buffer, so callers do
        // not get EINTR.
        do {
            rc = ::ioctl(fd, request, buffer);
        } while (rc < 0 && errno == EINTR);
        return rc;
    }
    int close(int fd) override { return ::close(fd); }
};

// Drains both pipes together so that a child filling one of them never blocks while the other is read.
void drain(int out_fd, int err_fd, CommandResult &result) {
    // Takes over both descriptors: whichever way the loop ends, they are closed when drain
    // returns.
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string *sinks[2] = {&result.output, &result.errors};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0) {
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: when the writer closes, poll may report
            // POLLHUP alone, and the read then returns 0 and retires the pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe can be waited for alone with
                // the same array.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    // Only a failed poll leaves a descriptor to close here; the normal end has set both to -1.
    for (auto &fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
}

class PosixCommands final : public Commands {
  public:
    int run(const std::vector<std::string> &argv, CommandResult &result) override {
        // Reset before the first return, so a failed run never shows the output of an earlier one.
        result = CommandResult{};
        if (argv.empty() || argv[0].empty()) return -1;
        std::vector<char *> args;
        args.reserve(argv.size() + 1);
        // posix_spawnp takes non-const pointers but does not change the strings. They point into
        // argv, which outlives the call, and the null pushed last ends the array.
        for (const auto &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);

        int out_pipe[2], err_pipe[2];
        // Close-on-exec keeps the original pipe ends out of the program. The dup2 actions below
        // give it copies as descriptors 1 and 2, which do not carry the flag.
        if (::pipe2(out_pipe, O_CLOEXEC) != 0) return -1;
        if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
            ::close(out_pipe[0]);
            ::close(out_pipe[1]);
            return -1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // A program that reads its input meets end of file at once instead of waiting on this
        // process's own stdin.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
        pid_t child = -1;
        // PATH is searched when args[0] has no slash, and each argument arrives unsplit. The error
        // is the return value, not errno, so it is copied there below.
        int rc = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
        // The parent then drops its write ends; while it held them, drain would never see end of
        // file.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out_pipe[1]);
        ::close(err_pipe[1]);
        if (rc != 0) {
            ::close(out_pipe[0]);
            ::close(err_pipe[0]);
            errno = rc;
            return -1;
        }
        // Reading comes before waiting: a child blocked on a full pipe could not exit, and waitpid
        // would hang.
        drain(out_pipe[0], err_pipe[0], result);
        int status = 0;
        pid_t waited;
        do {
            waited = ::waitpid(child, &status, 0);
        } while (waited < 0 && errno == EINTR);
        if (waited < 0) return -1;
        // A program that cannot be executed is reported by the spawned child as exit code 127.
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // 0 says that the child was started and reaped, not that it succeeded: exit status 3 is
        // still 0 here with exit_code 3, and a child killed by a signal leaves -1.
        return 0;
    }
};

class PosixClock final : public Clock {
  public:
    time_t now() override { return ::time(nullptr); }
    struct timeval time_of_day() override {
        struct timespec ts = {};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        // Cut down, not rounded: 1999 ns become 1 microsecond.
        return {ts.tv_sec, static_cast<suseconds_t>(ts.tv_nsec / 1000)};
    }
    uint64_t monotonic_ms() override {
        struct timespec ts = {};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        // Both parts are widened to 64 bits before the arithmetic; 2 s and 345678901 ns give 2345.
        return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    }
    bool local_time(time_t t, struct tm *out) override {
        return out != nullptr && ::localtime_r(&t, out) != nullptr;
    }
    void sleep_seconds(unsigned seconds) override {
        // nanosleep stores the unslept rest in left, so after a signal only that rest is slept.
        struct timespec want = {static_cast<time_t>(seconds), 0}, left = {};
        while (::nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
    }
    int pid() override { return static_cast<int>(::getpid()); }
    std::string host_name() override {
        char name[256] = {};
        // One byte is held back because a name cut to fit may come without a terminator; the
        // zero-filled last byte supplies it. Failure gives an empty name.
        if (::gethostname(name, sizeof name - 1) != 0) return {};
        return name;
    }
};

PosixFiles the_files;
PosixDevices the_devices;
PosixCommands the_commands;
PosixClock the_clock;

// Set from the start, and install never stores null, so the accessors below can dereference
// without a check.
std::atomic<Files *> current_files{&the_files};
std::atomic<Devices *> current_devices{&the_devices};
std::atomic<Commands *> current_commands{&the_commands};
std::atomic<Clock *> current_clock{&the_clock};

}  // namespace

// The acquire load pairs with install's release store: a thread that sees a new face also sees
// what was written to it before it was installed.
Files &files() {
    return *current_files.load(std::memory_order_acquire);
}
Devices &devices() {
    return *current_devices.load(std::memory_order_acquire);
}
Commands &commands() {
    return *current_commands.load(std::memory_order_acquire);
}
Clock &clock() {
    return *current_clock.load(std::memory_order_acquire);
}

// A null member puts the POSIX face back rather than keeping the one in force. The four stores are
// separate, so another thread may briefly see the new files with the old clock. Only pointers are
// kept, so a face must outlive its use.
void install(const Host &faces) {
    current_files.store(faces.files != nullptr ? faces.files : &the_files, std::memory_order_release);
    current_devices.store(faces.devices != nullptr ? faces.devices : &the_devices, std::memory_order_release);
    current_commands.store(faces.commands != nullptr ? faces.commands : &the_commands,
                           std::memory_order_release);
    current_clock.store(faces.clock != nullptr ? faces.clock : &the_clock, std::memory_order_release);
}

Files &posix_files() {
    return the_files;
}
Devices &posix_devices() {
    return the_devices;
}
Commands &posix_commands() {
    return the_commands;
}
Clock &posix_clock() {
    return the_clock;
}

// Trailing slashes go, but one character always stays: "/tmp/r//" becomes "/tmp/r" and "///"
// becomes "/", which at_host_root recognises.
void set_root(const std::string &root) {
    std::string cleaned = root.empty() ? "/" : root;
    while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
    // Resolved before the lock is taken, so other threads' file calls do not wait on realpath.
    const RootPaths paths = root_paths_of(cleaned);
    std::lock_guard<std::mutex> lock(root_mutex);
    root_path = paths.given;
    root_real = paths.real;
}

const std::string &root() {
    std::lock_guard<std::mutex> lock(root_mutex);
    return root_path;
}

namespace {
std::atomic<OpeningStep> opening_step{nullptr};
}

void set_opening_step(OpeningStep step) {
    opening_step.store(step, std::memory_order_release);
}

// Having no step counts as success. The pointer is loaded once, so the one tested is the one
// called even if it is replaced in between.
bool run_opening_step(std::string *why) {
    const OpeningStep step = opening_step.load(std::memory_order_acquire);
    return step == nullptr || step(why);
}

// getenv must not be given null; a null result therefore means either no name or an unset
// variable.
const char *environment(const char *name) {
    return name != nullptr ? std::getenv(name) : nullptr;
}

}  // namespace toka::host

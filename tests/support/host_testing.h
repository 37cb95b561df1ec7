// Host faces for tests: a recording command runner, a fixed clock, a file face that fails on demand,
// a fresh temporary host root and a guard that installs faces for one scope.
#pragma once

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"

namespace toka::host::testing {

// Records every command instead of running it. A program answers what was scripted for it (matched by
// argv[0], or by its last path component), else exit code 0 with no output.
class RecordingCommands final : public Commands {
  public:
    struct Script {
        int exit_code = 0;
        std::string output;
        std::string errors;
        bool missing = false;  // the program cannot be started: run returns -1
    };

    int run(const std::vector<std::string> &argv, CommandResult &result) override;

    void script(const std::string &program, Script answer) { scripts_[program] = std::move(answer); }
    void script(const std::string &program, int exit_code, std::string output = {}) {
        scripts_[program] = Script{exit_code, std::move(output), {}, false};
    }
    void missing(const std::string &program) { scripts_[program] = Script{-1, {}, {}, true}; }

    const std::vector<std::vector<std::string>> &calls() const { return calls_; }
    void clear() { calls_.clear(); }

  private:
    std::map<std::string, Script> scripts_;
    std::vector<std::vector<std::string>> calls_;
};

// A clock that stands still until told otherwise. Local time is UTC shifted by the configured offset;
// sleeping records the request and advances the clock instead of waiting.
class FixedClock final : public Clock {
  public:
    time_t now() override { return now_.tv_sec; }
    struct timeval time_of_day() override {
        return now_;
    }
    bool local_time(time_t t, struct tm *out) override;
    void sleep_seconds(unsigned seconds) override {
        sleeps_.push_back(seconds);
        now_.tv_sec += seconds;
    }
    int pid() override { return pid_; }
    std::string host_name() override { return host_name_; }

    void set_time(time_t seconds, suseconds_t microseconds = 0) { now_ = {seconds, microseconds}; }
    void advance(time_t seconds, suseconds_t microseconds = 0);
    // Seconds east of UTC (UTC+1 is 3600, UTC-5 is -18000).
    void set_utc_offset(long seconds) { utc_offset_ = seconds; }
    void set_pid(int pid) { pid_ = pid; }
    void set_host_name(std::string name) { host_name_ = std::move(name); }
    const std::vector<unsigned> &sleeps() const { return sleeps_; }

  private:
    struct timeval now_ = {1700000000, 0};
    long utc_offset_ = 0;
    int pid_ = 4242;
    std::string host_name_ = "testhost";
    std::vector<unsigned> sleeps_;
};

// Another file face, every call forwarded: the base of a test face that changes a few of them.
class ForwardingFiles : public Files {
  public:
    explicit ForwardingFiles(Files &inner) : inner_(inner) {}
    std::string resolve(const char *path) const override { return inner_.resolve(path); }
    int open(const char *path, int flags, mode_t mode) override { return inner_.open(path, flags, mode); }
    FILE *fopen(const char *path, const char *mode) override { return inner_.fopen(path, mode); }
    int unlink(const char *path) override { return inner_.unlink(path); }
    int rename(const char *from, const char *to) override { return inner_.rename(from, to); }
    int rename_noreplace(const char *from, const char *to) override {
        return inner_.rename_noreplace(from, to);
    }
    int mkdir(const char *path, mode_t mode) override { return inner_.mkdir(path, mode); }
    int chmod(const char *path, mode_t mode) override { return inner_.chmod(path, mode); }
    int stat(const char *path, struct stat *st) override { return inner_.stat(path, st); }
    int lstat(const char *path, struct stat *st) override { return inner_.lstat(path, st); }
    int list_dir(const char *path, std::vector<std::string> &names) override {
        return inner_.list_dir(path, names);
    }
    int access(const char *path, int mode) override { return inner_.access(path, mode); }

  protected:
    Files &inner_;
};

// Wraps another file face and makes chosen operations fail with an errno, for the next `count` calls
// whose path contains `path_part` (count < 0: every such call).
class FaultyFiles final : public Files {
  public:
    enum class Op { Open, Fopen, Unlink, Rename, Mkdir, Chmod, Stat, ListDir };

    explicit FaultyFiles(Files &inner) : inner_(inner) {}
    void fail(Op op, std::string path_part, int error = EIO, int count = -1) {
        faults_.push_back({op, std::move(path_part), error, count});
    }
    void clear() { faults_.clear(); }

    std::string resolve(const char *path) const override { return inner_.resolve(path); }
    int open(const char *path, int flags, mode_t mode) override;
    FILE *fopen(const char *path, const char *mode) override;
    int unlink(const char *path) override;
    int rename(const char *from, const char *to) override;
    int mkdir(const char *path, mode_t mode) override;
    int chmod(const char *path, mode_t mode) override;
    int stat(const char *path, struct stat *st) override;
    int lstat(const char *path, struct stat *st) override;
    int list_dir(const char *path, std::vector<std::string> &names) override;
    int access(const char *path, int mode) override;

  private:
    struct Fault {
        Op op;
        std::string path_part;
        int error;
        int count;
    };
    // True (errno set) when a fault applies to this call; consumes one use of it.
    bool trips(Op op, const char *path);

    Files &inner_;
    std::vector<Fault> faults_;
};

// A fresh directory under the system's temporary directory, removed with everything in it at the end.
class TempRoot {
  public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot &) = delete;
    TempRoot &operator=(const TempRoot &) = delete;

    const std::string &path() const { return path_; }
    // The real path of a host path inside this root.
    std::string real(const std::string &host_path) const { return path_ + host_path; }
    // Writes a file at a host path, creating its directories (mode 0755).
    bool write(const std::string &host_path, const std::string &contents) const;
    // The contents of a file at a host path; empty when it cannot be read.
    std::string read(const std::string &host_path) const;
    bool exists(const std::string &host_path) const;

  private:
    std::string path_;
};

// Points the host layer at a root and installs faces for one scope; restores the previous root and the
// POSIX faces when it ends.
class ScopedHost {
  public:
    explicit ScopedHost(const std::string &root, const Host &faces = {nullptr, nullptr, nullptr, nullptr});
    ~ScopedHost();
    ScopedHost(const ScopedHost &) = delete;
    ScopedHost &operator=(const ScopedHost &) = delete;

  private:
    std::string previous_root_;
};

}  // namespace toka::host::testing

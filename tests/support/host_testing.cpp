#include "support/host_testing.h"

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/files.h"

namespace toka::host::testing {

// The call is recorded even when argv is empty or the program is missing. A scripted nonzero exit
// code still returns 0, since the program did start; only a failed start returns -1.
int RecordingCommands::run(const std::vector<std::string> &argv, CommandResult &result) {
    calls_.push_back(argv);
    result = CommandResult{};
    if (argv.empty()) return -1;
    // The full argv[0] is tried first, so a script for "/sbin/x" wins over one for "x" when
    // "/sbin/x" is run.
    auto found = scripts_.find(argv[0]);
    if (found == scripts_.end()) {
        auto slash = argv[0].rfind('/');
        if (slash != std::string::npos) found = scripts_.find(argv[0].substr(slash + 1));
    }
    if (found == scripts_.end()) {
        result.exit_code = 0;
        return 0;
    }
    if (found->second.missing) {
        errno = ENOENT;
        return -1;
    }
    result.exit_code = found->second.exit_code;
    result.output = found->second.output;
    result.errors = found->second.errors;
    return 0;
}

// Shifting first and converting as UTC keeps the machine's own time zone out: t 0 with offset 3600
// gives 01:00:00. gmtime_r reports an offset of zero, so the zone fields are set afterwards.
bool FixedClock::local_time(time_t t, struct tm *out) {
    if (out == nullptr) return false;
    time_t shifted = t + utc_offset_;
    if (gmtime_r(&shifted, out) == nullptr) return false;
    out->tm_isdst = 0;
    out->tm_gmtoff = utc_offset_;
    out->tm_zone = "FIX";
    return true;
}

// Keeps the microseconds within 0 to 999999 in both directions. From 10 s 900000 us, adding 200000
// gives 11 s 100000; from 10 s 100000 us, adding -300000 gives 9 s 800000.
void FixedClock::advance(time_t seconds, suseconds_t microseconds) {
    now_.tv_sec += seconds;
    now_.tv_usec += microseconds;
    while (now_.tv_usec >= 1000000) {
        now_.tv_usec -= 1000000;
        ++now_.tv_sec;
    }
    while (now_.tv_usec < 0) {
        now_.tv_usec += 1000000;
        --now_.tv_sec;
    }
}

// The first matching fault with uses left applies. A spent one stays in the list but is skipped,
// so a later fault for the same path can take over; a negative count is never decremented.
bool FaultyFiles::trips(Op op, const char *path) {
    std::string p = path != nullptr ? path : "";
    for (auto &fault : faults_) {
        if (fault.op != op || fault.count == 0 || p.find(fault.path_part) == std::string::npos) continue;
        if (fault.count > 0) --fault.count;
        errno = fault.error;
        return true;
    }
    return false;
}

int FaultyFiles::open(const char *path, int flags, mode_t mode) {
    return trips(Op::Open, path) ? -1 : inner_.open(path, flags, mode);
}
FILE *FaultyFiles::fopen(const char *path, const char *mode) {
    return trips(Op::Fopen, path) ? nullptr : inner_.fopen(path, mode);
}
int FaultyFiles::unlink(const char *path) {
    return trips(Op::Unlink, path) ? -1 : inner_.unlink(path);
}
int FaultyFiles::rename(const char *from, const char *to) {
    // When the source path trips, the target is not tested, so one rename uses up at most one
    // fault.
    return trips(Op::Rename, from) || trips(Op::Rename, to) ? -1 : inner_.rename(from, to);
}
int FaultyFiles::mkdir(const char *path, mode_t mode) {
    return trips(Op::Mkdir, path) ? -1 : inner_.mkdir(path, mode);
}
int FaultyFiles::chmod(const char *path, mode_t mode) {
    return trips(Op::Chmod, path) ? -1 : inner_.chmod(path, mode);
}
int FaultyFiles::stat(const char *path, struct stat *st) {
    return trips(Op::Stat, path) ? -1 : inner_.stat(path, st);
}
int FaultyFiles::lstat(const char *path, struct stat *st) {
    return trips(Op::Stat, path) ? -1 : inner_.lstat(path, st);
}
int FaultyFiles::list_dir(const char *path, std::vector<std::string> &names) {
    return trips(Op::ListDir, path) ? -1 : inner_.list_dir(path, names);
}
// Op::Stat covers stat, lstat and access together, and they draw on the same count.
int FaultyFiles::access(const char *path, int mode) {
    return trips(Op::Stat, path) ? -1 : inner_.access(path, mode);
}

namespace {

int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    return ::remove(path);
}

// Starts after the leading slash and stops before the last part: "/r/a/f" makes "/r" and "/r/a".
// Directories that already exist are accepted.
bool make_parents(const std::string &real_path) {
    for (size_t slash = real_path.find('/', 1); slash != std::string::npos;
         slash = real_path.find('/', slash + 1)) {
        std::string dir = real_path.substr(0, slash);
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

TempRoot::TempRoot() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/toka-root-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // Without its own directory a test would work on the real machine's files; stop instead.
    if (::mkdtemp(buffer.data()) == nullptr) std::abort();
    path_ = buffer.data();
}

// FTW_DEPTH visits contents before their directory, which remove needs to find empty; FTW_PHYS
// removes links themselves without following them out of the root.
TempRoot::~TempRoot() {
    ::nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

bool TempRoot::write(const std::string &host_path, const std::string &contents) const {
    std::string target = real(host_path);
    if (!make_parents(target)) return false;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << contents;
    return static_cast<bool>(out);
}

std::string TempRoot::read(const std::string &host_path) const {
    return toka::test::file_text(real(host_path));
}

// lstat makes a dangling link count as existing.
bool TempRoot::exists(const std::string &host_path) const {
    struct stat st;
    return ::lstat(real(host_path).c_str(), &st) == 0;
}

// The initializer saves the old root before the body replaces it.
ScopedHost::ScopedHost(const std::string &root, const Host &faces) : previous_root_(host::root()) {
    set_root(root);
    install(faces);
}

ScopedHost::~ScopedHost() {
    install({nullptr, nullptr, nullptr, nullptr});
    set_root(previous_root_);
}

}  // namespace toka::host::testing

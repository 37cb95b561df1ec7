// Marker-file locks, the whole-file lock and the atomic rewrite of persisted files.
//
// A marker is created exclusively, so two processes can never both take it. Its holder keeps the marker
// open with an flock on it for as long as it holds the lock: the kernel drops that flock when the holder
// dies, which is how a marker left behind by a crashed holder is told from a live one and reclaimed.
#include "engine/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/files.h"
#include "engine/log.h"
#include "host/host.h"
#include "host/paths.h"

namespace {

constexpr unsigned kMarkerWaitSeconds = 3;
constexpr size_t kMaxMarkerPath = 255;

// Markers this process holds, with the descriptor that carries the holder's flock. A child forked by a
// holder inherits the list, but it is not the holder: the process id tells them apart.
struct HeldMarker {
    std::string path;
    int fd;
    int pid;
};
std::vector<HeldMarker> &held_markers() {
    static std::vector<HeldMarker> held;
    return held;
}

int flock_retrying(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the path still names the very file open on fd.
bool path_names(const char *path, int fd) {
    struct stat by_path, by_fd;
    return toka::host::files().lstat(path, &by_path) == 0 && ::fstat(fd, &by_fd) == 0 &&
           same_file(by_path, by_fd);
}

bool write_all(int fd, const char *data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The marker's holder record: the holder's process id on one line. A marker without one was not made
// by a holder of this library and is never taken for abandoned.
bool is_holder_record(const char *text, ssize_t size) {
    if (size < 2 || text[size - 1] != '\n') return false;
    for (ssize_t i = 0; i < size - 1; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Removes a marker whose holder is gone. Holding the dead holder's flock while checking and unlinking
// keeps two reclaimers from removing each other's fresh markers.
void reclaim_if_abandoned(const char *path) {
    auto &files = toka::host::files();
    int fd = files.open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock_retrying(fd, LOCK_EX | LOCK_NB) == 0) {
        char record[32];
        ssize_t n = ::pread(fd, record, sizeof record, 0);
        if (is_holder_record(record, n) && path_names(path, fd)) {
            files.unlink(path);
            pdebug(LOG_BACKEND, 4, "%s: %s was left by a holder that is gone; reclaimed\n", __func__, path);
        }
    }
    ::close(fd);
}

enum class Take { Taken, Busy, Failed };

Take try_take(const char *path) {
    auto &files = toka::host::files();
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = files.open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno != EEXIST) return Take::Failed;
            if (attempt == 0) reclaim_if_abandoned(path);
            continue;
        }
        // Readable by every client that looks for the holder, whatever the umask.
        ::fchmod(fd, 0644);
        char record[32];
        int len = std::snprintf(record, sizeof record, "%d\n", toka::host::clock().pid());
        // A racer that found the marker may hold its lock for a moment while it looks for a holder
        // record, which is not written yet: wait for that look to end rather than give the marker up,
        // or every racer could lose.
        if (flock_retrying(fd, LOCK_EX) != 0 || !write_all(fd, record, static_cast<size_t>(len))) {
            files.unlink(path);
            ::close(fd);
            return Take::Failed;
        }
        held_markers().push_back({path, fd, toka::host::clock().pid()});
        return Take::Taken;
    }
    return Take::Busy;
}

uint32_t acquire_marker(const char *path) {
    Take take = try_take(path);
    if (take == Take::Busy) {
        // One wait and one second look; a caller that wants to wait longer calls again.
        toka::host::clock().sleep_seconds(kMarkerWaitSeconds);
        take = try_take(path);
    }
    return take == Take::Taken ? 0 : 1;
}

uint32_t release_marker(const char *path) {
    auto &held = held_markers();
    const int pid = toka::host::clock().pid();
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (it->path != path || it->pid != pid) continue;
        // Someone may have removed the marker by hand and another holder made a new one since: that
        // one is not ours to delete.
        const bool ours = path_names(path, it->fd);
        if (ours) toka::host::files().unlink(path);
        ::close(it->fd);
        held.erase(it);
        return ours ? 0 : 1;
    }
    return 1;
}

// The marker of an ASIC name. The name becomes part of a path, so it must stay one plain file name and
// fit whole: a cut name would make two ASICs share a marker.
bool asic_marker_path(const char *name, std::string &path) {
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr ||
        std::strstr(name, "..") != nullptr)
        return false;
    char buffer[kMaxMarkerPath + 2];
    int len = std::snprintf(buffer, sizeof buffer, toka::paths::kAsicLockMarkerFormat, name);
    if (len < 0 || static_cast<size_t>(len) > kMaxMarkerPath) return false;
    path.assign(buffer, static_cast<size_t>(len));
    return true;
}

std::string directory_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

extern "C" {

TOKA_EXPORT uint32_t toka_init_acquire_lock(void) {
    try {
        return acquire_marker(toka::paths::kInitLockMarker);
    } catch (...) {
        return 1;
    }
}

TOKA_EXPORT uint32_t toka_init_release_lock(void) {
    try {
        return release_marker(toka::paths::kInitLockMarker);
    } catch (...) {
        return 1;
    }
}

TOKA_EXPORT uint32_t toka_acquire_lock(const char *asic_name) {
    try {
        std::string path;
        if (!asic_marker_path(asic_name, path)) return 1;
        return acquire_marker(path.c_str());
    } catch (...) {
        return 1;
    }
}

TOKA_EXPORT uint32_t toka_release_lock(const char *asic_name) {
    try {
        std::string path;
        if (!asic_marker_path(asic_name, path)) return 1;
        return release_marker(path.c_str());
    } catch (...) {
        return 1;
    }
}

TOKA_EXPORT uint32_t toka_lock_init(void) {
    return 0;
}

TOKA_EXPORT uint32_t toka_lock_free(void) {
    return 0;
}

TOKA_EXPORT uint32_t toka_lock_file(FILE *stream) {
    if (stream == nullptr || flock_retrying(fileno(stream), LOCK_EX) != 0) {
        pdebug(LOG_BACKEND, 3, "%s Failed to get file lock\n", __func__);
        return 1;
    }
    return 0;
}

TOKA_EXPORT uint32_t toka_unlock_file(FILE *stream) {
    if (stream == nullptr || flock_retrying(fileno(stream), LOCK_UN) != 0) {
        pdebug(LOG_BACKEND, 3, "%s Failed to unlock file\n", __func__);
        return 1;
    }
    return 0;
}

}  // extern "C"

namespace toka {

FileRewrite::FileRewrite(const char *target, mode_t mode, Content content, const char *temporary)
    : target_(target != nullptr ? target : ""),
      temporary_(temporary != nullptr ? temporary : target_ + ".tmp"),
      mode_(mode & 07777),
      content_(content) {
    if (target_.empty()) return;
    // Never through a link, and only a regular file: start-up sets aside anything else in its place.
    int fd = host::open_own_file(lock_path(target_.c_str()).c_str(), O_RDWR | O_CREAT, 0600);
    if (fd >= 0 && flock_retrying(fd, LOCK_EX) == 0) {
        lock_fd_ = fd;
        return;
    }
    if (fd >= 0) ::close(fd);
    pdebug(LOG_BACKEND, 3, "%s Failed to get file lock\n", __func__);
}

FileRewrite::~FileRewrite() {
    if (lock_fd_ < 0) return;
    if (!committed_) host::files().unlink(temporary_.c_str());
    ::close(lock_fd_);  // drops the lock
}

namespace {

// The whole of what fd reads, in one read where the file's size is known (and one more that finds its
// end), in more while it grows: 0, or 1 with errno set.
template <typename Bytes>
int read_whole(int fd, Bytes &out, size_t room) {
    struct stat st;
    const size_t known = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    out.reserve(known + 1 + room);
    size_t have = 0;
    for (;;) {
        if (have == out.size()) out.resize(have == 0 ? known + 1 : have + have / 2 + 4096);
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return 1;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    out.resize(have);
    return 0;
}

// A locked target's contents, for either kind of buffer.
template <typename Bytes>
int read_target(const std::string &target, bool locked, Bytes &contents, bool *exists, size_t room) {
    contents.clear();
    if (exists != nullptr) *exists = false;
    if (!locked) return 1;
    // Never through a link, and never anything but a regular file: what a link points to is not the
    // library's file, and its records are not imported.
    int fd = toka::host::open_own_file(target.c_str(), O_RDONLY, 0);
    if (fd < 0) return errno == ENOENT ? 0 : 1;
    const int failed = read_whole(fd, contents, room);
    ::close(fd);
    if (failed != 0) return 1;
    if (exists != nullptr) *exists = true;
    return 0;
}

}  // namespace

int FileRewrite::read_current(std::string &contents, bool *exists) {
    return read_target(target_, locked(), contents, exists, 0);
}

int FileRewrite::read_current(FileBytes &contents, bool *exists, size_t room) {
    return read_target(target_, locked(), contents, exists, room);
}

std::string FileRewrite::lock_path(const char *target) {
    return std::string(target != nullptr ? target : "") + ".lock";
}

bool FileRewrite::remove_leftover() {
    struct stat st;
    if (!locked() || host::files().lstat(temporary_.c_str(), &st) != 0) return false;
    return host::files().unlink(temporary_.c_str()) == 0;
}

int FileRewrite::commit(std::string_view contents) {
    if (!locked() || committed_) return 1;
    auto &files = host::files();

    // The library's mode for the file, whatever an older version had: a file once made writable for
    // others (or readable, for one holding secrets) is not left so by the next rewrite.
    const bool secret = content_ == Content::Secret || toka::files::own_file_mode(target_.c_str()) == 0600;
    const mode_t mode = secret ? 0600 : mode_;

    // A temporary file left by a writer that crashed is ours to replace: we hold the lock. The new file
    // starts private and gets its final mode only once it is complete.
    files.unlink(temporary_.c_str());
    int fd = files.open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    bool ok = write_all(fd, contents.data(), contents.size()) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && files.rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) {
        files.unlink(temporary_.c_str());
        return 1;
    }
    committed_ = true;
    // The rename itself must reach the disk too, or a crash could bring the old version back.
    int dir = files.open(directory_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

}  // namespace toka

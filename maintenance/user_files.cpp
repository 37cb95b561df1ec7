/*
 * Reads a named file whole into memory, and builds output files that take the target's place in
 * one rename. An output goes through open(), then any number of write() and patch() calls, then
 * commit(). The first failed write or patch is remembered in failed_, which makes later writes,
 * patches and the commit fail too, so a caller may check the commit alone. discard() is the common
 * cleanup of the destructor, of a repeated open() and of the failure paths. Opening, renaming and
 * removing go through host::files(), while reads and writes act on the descriptor directly.
 */
#include "maintenance/user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/log.h"
#include "host/host.h"

namespace toka::maintenance {

namespace {

// write() may take fewer bytes than asked, so the loop advances and tries again with the rest. A
// return of 0 counts as failure, since repeating it could loop without end.
bool write_all(int fd, const uint8_t *data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

uint32_t FileImage::read(const char *path) {
    bytes_ = backend::FwBuffer();
    size_ = 0;
    if (path == nullptr || path[0] == '\0') return kFileMissing;
    const int fd = host::files().open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kFileMissing;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kFileMissing;
    }
    // Counted allocations are 32-bit; no firmware image comes near that.
    if (static_cast<uint64_t>(st.st_size) >= UINT32_MAX) {
        ::close(fd);
        return kFileNoMemory;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // An empty file asks for one byte, so a null buffer below means that memory ran out and not
    // that the file was empty.
    bytes_ = backend::FwBuffer(size > 0 ? size : 1);
    if (!bytes_) {
        ::close(fd);
        return kFileNoMemory;
    }
    size_t have = 0;
    while (have < size) {
        const ssize_t n = ::read(fd, bytes_.data() + have, size - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    // A file that shrank while it was read is what it was when read.
    size_ = have;
    return 0;
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    // Both fields are reset afterwards, so a second call does nothing.
    if (fd_ >= 0) ::close(fd_);
    if (temporary_[0] != '\0') host::files().unlink(temporary_);
    fd_ = -1;
    temporary_[0] = '\0';
}

bool OutputFile::open(const char *target, bool append) {
    discard();
    failed_ = false;
    size_ = 0;
    // The longest target accepted is 511 characters. With the suffix added below, it still fits
    // the 600 bytes of temporary_.
    if (target == nullptr || target[0] == '\0' || std::strlen(target) >= sizeof target_) {
        errno = EINVAL;
        return false;
    }
    std::snprintf(target_, sizeof target_, "%s", target);
    // The same directory means the same file system, which rename() needs. The process id keeps
    // two processes writing the same target apart.
    std::snprintf(temporary_, sizeof temporary_, "%s.toka-%d.tmp", target, host::clock().pid());
    auto &files = host::files();
    mode_t mode = 0644;
    struct stat st;
    const bool exists = files.stat(target_, &st) == 0;
    if (exists) mode = st.st_mode & 0777;
    // A temporary left by a crash, or anything planted under its name, goes first.
    files.unlink(temporary_);
    fd_ = files.open(temporary_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ < 0) {
        const int saved = errno;
        temporary_[0] = '\0';
        errno = saved;
        return false;
    }
    if (!append || !exists) return true;
    const int in = files.open(target_, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        // The cleanup closes and unlinks, which may change errno, so the cause is kept for the
        // caller.
        const int saved = errno;
        discard();
        errno = saved;
        return false;
    }
    uint8_t buffer[16384];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(in);
            discard();
            return false;
        }
        if (n == 0) break;
        if (!write(buffer, static_cast<size_t>(n))) break;
    }
    ::close(in);
    return !failed_;
}

bool OutputFile::write(const void *data, size_t length) {
    if (fd_ < 0 || failed_) return false;
    if (length == 0) return true;
    if (!write_all(fd_, static_cast<const uint8_t *>(data), length)) {
        pdebug(LOG_BACKEND, 3, "%s:writing %s failed: %s\n", __func__, temporary_, std::strerror(errno));
        failed_ = true;
        return false;
    }
    size_ += length;
    return true;
}

bool OutputFile::patch(uint64_t offset, const void *data, size_t length) {
    // The offset is tested first so that the subtraction cannot wrap. With 100 bytes written,
    // offset 96 takes a length of 4 but not of 5.
    if (fd_ < 0 || failed_ || offset > size_ || length > size_ - offset) return false;
    // pwrite() leaves the file position alone, so later writes still go to the end.
    if (::pwrite(fd_, data, length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length)) {
        failed_ = true;
        return false;
    }
    return true;
}

bool OutputFile::commit() {
    if (fd_ < 0) return false;
    // The data reaches the disk before the rename, so a crash does not leave the target's name on
    // an incomplete file.
    bool ok = !failed_ && ::fsync(fd_) == 0;
    // close() stands first in the condition so that it runs even after an earlier failure.
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok && host::files().rename(temporary_, target_) == 0) {
        // With the name cleared, the destructor has nothing left to remove.
        temporary_[0] = '\0';
        return true;
    }
    pdebug(LOG_BACKEND, 3, "%s:%s could not be put in place\n", __func__, target_);
    discard();
    return false;
}

}  // namespace toka::maintenance

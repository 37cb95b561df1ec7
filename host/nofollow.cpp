#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/host.h"
#include "host/stream_mode.h"

namespace toka::host {

int open_own_file(const char *path, int flags, mode_t create_mode) {
    // O_NONBLOCK only so that a FIFO planted in the file's place cannot hold the open; it is taken off
    // again once the descriptor is known to be a regular file.
    const int fd = files().open(path, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, create_mode);
    if (fd < 0) return -1;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        ::close(fd);
        errno = error;
        return -1;
    }
    if ((flags & O_NONBLOCK) == 0) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

FILE *fopen_nofollow(const char *path, const char *mode, mode_t create_mode) {
    StreamMode how;
    if (path == nullptr || !stream_mode(mode, &how)) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = open_own_file(path, how.flags, create_mode);
    if (fd < 0) return nullptr;
    // Creation and truncation were done by open; the stream only needs the access part of the mode.
    FILE *stream = ::fdopen(fd, how.for_fdopen);
    if (stream == nullptr) {
        int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return stream;
}

}  // namespace toka::host

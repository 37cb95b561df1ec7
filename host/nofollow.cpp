#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host.h"

namespace toka::host {

FILE *fopen_nofollow(const char *path, const char *mode, mode_t create_mode) {
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    int flags;
    switch (mode[0]) {
        case 'r':
            flags = 0;
            break;
        case 'w':
            flags = O_CREAT | O_TRUNC;
            break;
        case 'a':
            flags = O_CREAT | O_APPEND;
            break;
        default:
            errno = EINVAL;
            return nullptr;
    }
    const bool update = std::strchr(mode + 1, '+') != nullptr;
    if (update)
        flags |= O_RDWR;
    else
        flags |= mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (std::strchr(mode + 1, 'x') != nullptr && mode[0] == 'w') flags |= O_EXCL;
    int fd = files().open(path, flags | O_NOFOLLOW | O_CLOEXEC, create_mode);
    if (fd < 0) return nullptr;
    // Creation and truncation were done by open; the stream only needs the access part of the mode.
    const char *stream_mode = mode[0] == 'r'   ? (update ? "r+" : "r")
                              : mode[0] == 'w' ? (update ? "w+" : "w")
                                               : (update ? "a+" : "a");
    FILE *stream = ::fdopen(fd, stream_mode);
    if (stream == nullptr) {
        int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return stream;
}

}  // namespace toka::host

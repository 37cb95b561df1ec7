/*
 * Splits a stdio mode into flags for open, which does the creating, truncating and exclusive
 * check, and a plain mode for fdopen: "w+x" gives O_CREAT | O_TRUNC | O_RDWR | O_EXCL and "w+".
 */
#include "host/stream_mode.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace toka::host {

bool stream_mode(const char *mode, StreamMode *out) {
    if (mode == nullptr || out == nullptr) {
        errno = EINVAL;
        return false;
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
            return false;
    }
    // The first character is known not to be the terminator, so searching from the second is
    // valid; "r+b" and "rb+" both count.
    const bool update = std::strchr(mode + 1, '+') != nullptr;
    if (update)
        flags |= O_RDWR;
    else
        flags |= mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    // An x after r or a is passed over without an error.
    if (std::strchr(mode + 1, 'x') != nullptr && mode[0] == 'w') flags |= O_EXCL;
    if (std::strchr(mode + 1, 'e') != nullptr) flags |= O_CLOEXEC;
    out->flags = flags;
    out->for_fdopen = mode[0] == 'r'   ? (update ? "r+" : "r")
                      : mode[0] == 'w' ? (update ? "w+" : "w")
                                       : (update ? "a+" : "a");
    return true;
}

}  // namespace toka::host

// The open(2) flags of an fopen mode text, for the file faces that open a descriptor first and make a
// stream of it afterwards.
#pragma once

namespace toka::host {

struct StreamMode {
    int flags;               // O_RDONLY / O_WRONLY / O_RDWR with O_CREAT, O_TRUNC, O_APPEND, O_EXCL
    const char *for_fdopen;  // the access part of the mode, as fdopen takes it
};

// False (errno EINVAL) for a mode that does not start with 'r', 'w' or 'a'. "+" asks for reading and
// writing, "x" (with 'w') for exclusive creation, "e" for close-on-exec; "b" and others are ignored.
bool stream_mode(const char *mode, StreamMode *out);

}  // namespace toka::host

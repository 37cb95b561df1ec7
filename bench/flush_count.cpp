// Counts the process's flushes to disk: the program's own fsync and fdatasync stand in front of the C
// library's, count the call and pass it on. The library is linked into the program, so its every flush
// comes through here.
#include <dlfcn.h>

#include <atomic>
#include <cerrno>

#include "simulated_host.h"

namespace {

std::atomic<uint64_t> flush_calls{0};

using FlushFn = int (*)(int);

int pass_on(const char *name, int fd) {
    ++flush_calls;
    auto next = reinterpret_cast<FlushFn>(dlsym(RTLD_NEXT, name));
    if (next == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd);
}

}  // namespace

extern "C" int fsync(int fd) {
    return pass_on("fsync", fd);
}

extern "C" int fdatasync(int fd) {
    return pass_on("fdatasync", fd);
}

uint64_t toka::bench::flushes() {
    return flush_calls.load();
}

/*
 * Both replacements go through pass_on, which bumps one atomic counter, even for a flush that then
 * fails, and finds the next definition with RTLD_NEXT so the call does not return to itself.
 */
#include "support/flush_count.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<uint64_t> flush_calls{0};

int pass_on(const char *name, int fd) {
    ++flush_calls;
    auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, name));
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

uint64_t toka::test::flushes() {
    return flush_calls.load();
}

// What happens to the files of one directory, as the kernel reports it: a test counts the renames that
// finish a rewrite, or waits for a writer to create its temporary.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace toka::test {

class FileEvents {
  public:
    // mask: the inotify events to report (IN_MOVED_TO, IN_CREATE, ...).
    FileEvents(const std::string &directory, uint32_t mask)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(inotify_add_watch(fd_, directory.c_str(), mask)) {}
    ~FileEvents() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileEvents(const FileEvents &) = delete;
    FileEvents &operator=(const FileEvents &) = delete;
    bool ok() const { return fd_ >= 0 && watch_ >= 0; }

    // The events on `name` reported since the last call, without waiting.
    int count(const std::string &name) { return drain(name); }
    // Waits up to `timeout_ms` for an event on `name`: whether one came.
    bool wait_for(const std::string &name, int timeout_ms) {
        for (;;) {
            if (drain(name) > 0) return true;
            struct pollfd p = {fd_, POLLIN, 0};
            if (::poll(&p, 1, timeout_ms) != 1) return false;
        }
    }

  private:
    int drain(const std::string &name) {
        int n = 0;
        alignas(inotify_event) char events[8192];
        for (ssize_t got; (got = ::read(fd_, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto *e = reinterpret_cast<const inotify_event *>(events + at);
                if (e->len > 0 && name == e->name) ++n;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return n;
    }

    int fd_;
    int watch_;
};

}  // namespace toka::test

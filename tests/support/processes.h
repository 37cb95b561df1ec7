// Child processes for the tests that need more than one: a body run in a fork, its exit code, and a
// one-way byte channel between parent and child.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

namespace toka::test {

// Runs the body in a child process whose exit code is the body's result (it never returns there).
inline pid_t spawn(const std::function<int()> &body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    EXPECT_GT(pid, 0) << "no child process";
    return pid;
}
// Runs the check in a child process that exits with 0 when the check holds, 1 when it does not.
inline pid_t spawn_check(const std::function<bool()> &check) {
    return spawn([&] { return check() ? 0 : 1; });
}

// The child's exit code; -1 when it did not exit normally (killed, for one).
inline int exit_code(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
// How the child ended, as a shell tells it: its exit code, or 128 and the number of the signal that
// ended it.
inline int end_code(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Kills the child at once and reaps it.
inline void kill_now(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

struct Channel {
    int fds[2] = {-1, -1};
    Channel() {
        if (::pipe(fds) == 0) return;
        ADD_FAILURE() << "no pipe";
        fds[0] = fds[1] = -1;
    }
    ~Channel() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;
    // The parent's side once the child has its own: a read then ends when the child exits.
    void close_write() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
    bool send(char c) const {
        const bool sent = ::write(fds[1], &c, 1) == 1;
        EXPECT_TRUE(sent) << "the byte was not sent";
        return sent;
    }
    // The next byte, or '\0' when the other end closed without one.
    char receive() const {
        char c = 0;
        return ::read(fds[0], &c, 1) == 1 ? c : '\0';
    }
    // A count sent whole (a pipe write of this size is atomic); -1 when none came.
    bool send_count(int64_t n) const { return ::write(fds[1], &n, sizeof n) == sizeof n; }
    int64_t receive_count() const {
        int64_t n = -1;
        return ::read(fds[0], &n, sizeof n) == sizeof n ? n : -1;
    }
    // Whether a byte is waiting, without waiting for one.
    bool ready() const {
        struct pollfd p = {fds[0], POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }
};

}  // namespace toka::test

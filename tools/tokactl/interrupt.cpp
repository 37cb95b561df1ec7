#include "interrupt.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace tokactl {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A signal handler may do almost nothing safely: it passes the signal through a pipe to a thread that
// does the removal. The state lives as long as the process, so no exit-time destructor races that
// thread.
struct Guard {
    std::mutex mutex;
    std::string directory;
};
Guard &guard() {
    static Guard *g = new Guard;
    return *g;
}

std::atomic<int> signal_pipe{-1};

// The interrupted thread waits here for the watcher to end the process: it must not go on using the
// directory while it goes, nor end the process first (a broken pipe fails the write that raised it,
// and the main thread would otherwise return normally).
void on_signal(int signal_number) {
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    const int fd = signal_pipe.load();
    if (fd >= 0) (void)!write(fd, &byte, 1);
    for (;;) pause();
}

void remove_locked(Guard &g) {
    if (g.directory.empty()) return;
    // The library may still be writing below it on the main thread: a file made meanwhile fails one
    // pass, the next takes it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::error_code ec;
        std::filesystem::remove_all(g.directory, ec);
        if (!ec) break;
    }
    g.directory.clear();
}

[[noreturn]] void end_by(int signal_number) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

void watch(int read_end) {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = read(read_end, &byte, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
    Guard &g = guard();
    // Held to the end: the main thread does not go on to make the directory anew.
    g.mutex.lock();
    remove_locked(g);
    end_by(byte);
}

}  // namespace

void watch_interrupts() {
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        guard();
        signal_pipe.store(fds[1]);
        // The watcher never runs a handler itself: it starts with the signals blocked, and unblocks
        // one only to end by it.
        sigset_t blocked, previous;
        sigemptyset(&blocked);
        for (int s : kSignals) sigaddset(&blocked, s);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous);
        bool started = true;
        try {
            std::thread(watch, fds[0]).detach();
        } catch (const std::system_error &) {
            started = false;
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        // Without a watcher the signals keep their default: nothing removes the directory then.
        if (!started) return;
        struct sigaction action = {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int s : kSignals) sigaction(s, &action, nullptr);
    });
}

void guard_directory(const std::string &path) {
    Guard &g = guard();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.directory = path;
}

void remove_guarded_directory() {
    Guard &g = guard();
    std::lock_guard<std::mutex> lock(g.mutex);
    remove_locked(g);
}

}  // namespace tokactl

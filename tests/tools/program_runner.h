// Runs the built tokactl as a process of its own: its standard input from a pipe the test writes,
// its standard output and error read back, its end observed. For what only a separate process shows:
// one session per run, signals.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace toka::test {

// The program next to the tests (CTest runs them in the build directory); empty when it is not there.
inline std::string built_tokactl() {
    const std::filesystem::path program = std::filesystem::current_path() / "tokactl";
    return std::filesystem::exists(program) ? program.string() : std::string();
}

struct Program {
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output
    int err = -1;  // its standard error
};

// Starts `argv` with extra environment entries ("NAME=VALUE"); signals as a fresh process has them.
inline Program start_program(const std::vector<std::string> &argv, const std::vector<std::string> &env = {}) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    return {pid, in[1], out[0], err[0]};
}

inline void write_all(int fd, const std::string &text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Reads from `fd` until `text` has arrived, the descriptor closes or `ms` pass.
inline std::string read_until(int fd, const std::string &text, int ms = 20000) {
    std::string got;
    char chunk[4096];
    while (got.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) break;
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, static_cast<size_t>(n));
    }
    return got;
}

// Waits for the end; the raw status of waitpid.
inline int wait_program(Program &p) {
    for (int *fd : {&p.in, &p.out, &p.err}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    int status = 0;
    waitpid(p.pid, &status, 0);
    return status;
}

struct ProgramResult {
    int status;  // as waitpid gives it
    std::string out;
    std::string err;
};

// Runs to the end with `input` on standard input.
inline ProgramResult run_program(const std::vector<std::string> &argv, const std::string &input,
                                 const std::vector<std::string> &env = {}) {
    Program p = start_program(argv, env);
    if (p.pid < 0) return {-1, "", ""};
    write_all(p.in, input);
    close(p.in);
    p.in = -1;
    ProgramResult r{0, "", ""};
    char chunk[4096];
    for (bool out_open = true, err_open = true; out_open || err_open;) {
        pollfd fds[2] = {{out_open ? p.out : -1, POLLIN, 0}, {err_open ? p.err : -1, POLLIN, 0}};
        if (poll(fds, 2, 20000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(chunk, static_cast<size_t>(n));
            } else {
                (i == 0 ? out_open : err_open) = false;
            }
        }
    }
    r.status = wait_program(p);
    return r;
}

}  // namespace toka::test

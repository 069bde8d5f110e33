// A virtual X display of a test's own (Xvfb), and the programs tests run on it.
#pragma once

#include "process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test {

// Starts a program with `env` added to the environment and its output to `log`.
inline pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env = {}, const std::string& log = "/dev/null")
{
    pid_t pid = fork();
    if (pid == 0) {
        // In a group of its own, the program misses signals sent to the test's group, such as a
        // terminal's Ctrl+C.
        setpgid(0, 0);
        int in = open("/dev/null", O_RDONLY), out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // putenv keeps the pointer rather than a copy, so `env` must stay alive and unchanged
        // until exec.
        for (auto& e : env)
            putenv(e.data());
        exec(argv);
    }
    return pid;
}

// What a shell command prints, trailing newline removed.
inline std::string output_of(const std::string& command)
{
    std::string s;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            s.append(buf, n);
        pclose(p);
    }
    // Strips every trailing newline, so "a\n\n" gives "a".
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// The exit status once `pid` has ended within `seconds`, else -1.
inline int wait_for(pid_t pid, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int st = 0;
        // The poll comes before the deadline check, so 0 seconds still reaps a child that has
        // already ended. Death by signal gives 128 plus its number: 137 for SIGKILL.
        if (waitpid(pid, &st, WNOHANG) == pid)
            return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Does nothing for a pid of 0 or less, which kill() would take as a group or as every process. The
// final waitpid blocks to reap the killed child.
inline void stop(pid_t pid)
{
    if (pid > 0 && wait_for(pid, 0) < 0) {
        kill(pid, SIGTERM);
        if (wait_for(pid, 2) < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

// Runs a server for the object's lifetime; the constructor returns once the server has reported
// its display number.
class Xvfb {
public:
    explicit Xvfb(const char* screen = "1024x768x24")
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            exec({"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-noreset", "-nolisten", "tcp"});
        }
        // With the parent's write end closed, read() returns 0 if the server exits without
        // reporting, instead of blocking forever.
        close(fds[1]);
        char buf[32] = {};
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n <= 0)
            throw std::runtime_error("Xvfb did not start");
        // "99\n" is read as n = 3 and becomes ":99".
        display = ":" + std::string(buf, size_t(n - (buf[n - 1] == '\n')));
    }
    ~Xvfb() { stop(pid_); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    std::string display;

private:
    pid_t pid_ = -1;
};

}

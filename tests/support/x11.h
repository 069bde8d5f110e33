// SPDX-License-Identifier: MIT
// A virtual X display of a test's own (Xvfb), and the programs tests run on it.
#pragma once

#include "process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test {

// Starts a program with `env` added to the environment and its output to `log`, in a process
// group of its own, or with `session` in a session of its own, with no terminal, as a desktop
// launcher starts it.
inline pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env = {},
                   const std::string& log = "/dev/null", bool session = false)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (session)
            setsid();
        else
            setpgid(0, 0);
        int in = open("/dev/null", O_RDONLY), out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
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
        if (waitpid(pid, &st, WNOHANG) == pid)
            return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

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

// A display number of its own, not the lowest free one: a server still shutting down on a
// reused number can remove the new server's socket from under it.
class Xvfb {
public:
    // `extra`: more of the server's arguments.
    explicit Xvfb(const char* screen = "1024x768x24", const std::vector<std::string>& extra = {})
    {
        // QUOREN_TEST_DISPLAYS=FIRST-LAST keeps the servers to numbers a machine's user has set aside.
        unsigned first = 100, count = 800;
        if (const char* r = std::getenv("QUOREN_TEST_DISPLAYS"); r && std::sscanf(r, "%u-%u", &first, &count) == 2)
            count = count >= first ? count - first + 1 : 1;
        for (int attempt = 0; attempt < 20; attempt++) {
            int n = int(first + (unsigned(getpid()) * 31u + unsigned(attempt) * 97u) % count);
            std::string name = ":" + std::to_string(n);
            std::vector<std::string> argv{"Xvfb", name, "-screen", "0", screen, "-noreset", "-nolisten", "tcp"};
            argv.insert(argv.end(), extra.begin(), extra.end());
            pid_ = spawn(argv);
            if (ready(n)) {
                display = name;
                return;
            }
            stop(pid_);
        }
        throw std::runtime_error("Xvfb did not start");
    }
    ~Xvfb() { stop(pid_); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    std::string display;
    pid_t pid() const { return pid_; }

private:
    // Whether the server came up and takes connections on display n.
    bool ready(int n)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%d", n);
        for (int i = 0; i < 250; i++) {
            if (wait_for(pid_, 0) >= 0)
                return false;  // it gave up: the number is taken
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            close(fd);
            // Only our own server: another one on the number answers too, until ours gives up.
            if (up && owns_lock(n))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Whether the server's lock file names our process.
    bool owns_lock(int n) const
    {
        char path[64];
        std::snprintf(path, sizeof path, "/tmp/.X%d-lock", n);
        FILE* f = std::fopen(path, "r");
        long pid = -1;
        if (f) {
            if (std::fscanf(f, "%ld", &pid) != 1)
                pid = -1;
            std::fclose(f);
        }
        return pid == long(pid_);
    }

    pid_t pid_ = -1;
};

}

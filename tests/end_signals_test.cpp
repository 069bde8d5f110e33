// SPDX-License-Identifier: MIT
// The program's signal policy in a process of its own: which signals end it, how (noted for
// the program's own way out, or ended by the handler once the grace time is over or at once on
// a fault), what the handler gives back (the terminal's reset bytes and a temporary file), and
// the status.
#include "process/end_signals.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using host::process::BrokenPipe;

// What the child does once the policy is in place.
enum class Child {
    checks,     // ends with end_status() as soon as a signal has asked for the end
    stuck,      // never looks: as a program waiting inside a library
    succeeded,  // its work done, then stuck
};

struct Ran {
    int status = -1;  // 128 + the signal where one ended it
    bool by_signal = false;
    bool ran_on = false;  // still running a while after the signal
    std::string reset;    // what reached the terminal
    bool file_left = false;
};

// A child that takes the policy, publishes a reset string and a temporary file, does `what`
// and is sent `sig`; all the cases run at once, each in a child of its own.
class Trial {
public:
    Trial(Child what, int sig, BrokenPipe pipe, int ignored)
    {
        EXPECT_NE(mkdtemp(dir_), nullptr);
        int terminal[2], ready[2];
        EXPECT_EQ(pipe2(terminal, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(ready, O_CLOEXEC), 0);
        pid_ = fork();
        if (pid_ == 0) {
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
            if (ignored)
                signal(ignored, SIG_IGN);
            host::process::EndSignals policy(pipe);
            int folder = open(dir_, O_RDONLY | O_DIRECTORY);
            close(openat(folder, ".a.png.XXXXXX", O_CREAT | O_WRONLY, 0600));
            host::process::on_end_remove(folder, ".a.png.XXXXXX");
            host::process::on_end_terminal(terminal[1], fcntl(terminal[1], F_GETFL), "RESET", -1, nullptr);
            if (what == Child::succeeded)
                host::process::succeeded();
            [[maybe_unused]] ssize_t n = write(ready[1], "r", 1);
            for (;;) {
                if (what == Child::checks && host::process::end_status())
                    _exit(host::process::end_status());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        close(terminal[1]);
        close(ready[1]);
        terminal_ = terminal[0];
        char r;
        EXPECT_EQ(read(ready[0], &r, 1), 1);
        close(ready[0]);
        kill(pid_, sig);
    }
    Trial(const Trial&) = delete;
    Trial& operator=(const Trial&) = delete;

    void send(int sig) const { kill(pid_, sig); }
    // Whether it has ended, noting how.
    bool ended()
    {
        int st = 0;
        if (ran_.status >= 0 || waitpid(pid_, &st, WNOHANG) != pid_)
            return ran_.status >= 0;
        ran_.by_signal = WIFSIGNALED(st);
        ran_.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return true;
    }
    void note_running() { ran_.ran_on = !ended(); }
    // What came of it; a child still running is ended here.
    Ran finish()
    {
        if (!ended()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        char buf[64];
        for (ssize_t n; (n = read(terminal_, buf, sizeof buf)) > 0;)
            ran_.reset.append(buf, size_t(n));
        close(terminal_);
        std::string file = std::string(dir_) + "/.a.png.XXXXXX";
        struct stat s {};
        ran_.file_left = stat(file.c_str(), &s) == 0;
        unlink(file.c_str());
        rmdir(dir_);
        return ran_;
    }

private:
    char dir_[32] = "/tmp/quoren-end-signals-XXXXXX";
    pid_t pid_ = -1;
    int terminal_ = -1;
    Ran ran_;
};

TEST(EndSignals, WhatEachSignalDoes)
{
    // clang-format off
    struct Case {
        const char* what; Child child; int sig; int status; bool by_signal, ran_on, given_back;
        BrokenPipe pipe = BrokenPipe::ends; int ignored = 0, second = 0;
    } cases[] = {
        // Noted: the program ends on its own, and gives back what it took itself.
        {"SIGTERM, noted", Child::checks, SIGTERM, 143, false, false, false},
        {"SIGUSR1, noted", Child::checks, SIGUSR1, 128 + SIGUSR1, false, false, false},
        {"a real-time signal, noted", Child::checks, SIGRTMIN + 1, 128 + SIGRTMIN + 1, false, false, false},
        {"SIGPIPE on a screen, noted", Child::checks, SIGPIPE, 128 + SIGPIPE, false, false, false},
        // Not ended on its own within the grace time: the handler gives back and ends it.
        {"SIGINT, stuck", Child::stuck, SIGINT, 130, true, true, true},
        {"SIGHUP, stuck", Child::stuck, SIGHUP, 129, true, true, true},
        {"SIGQUIT, stuck", Child::stuck, SIGQUIT, 131, true, true, true},
        {"SIGALRM, stuck", Child::stuck, SIGALRM, 128 + SIGALRM, true, true, true},
        {"SIGTERM then SIGINT, stuck: the first counts", Child::stuck, SIGTERM, 143, true, true, true,
         BrokenPipe::ends, 0, SIGINT},
        // A fault and abort() at once.
        {"SIGSEGV", Child::stuck, SIGSEGV, 128 + SIGSEGV, true, false, true},
        {"SIGABRT", Child::stuck, SIGABRT, 128 + SIGABRT, true, false, true},
        {"SIGBUS", Child::stuck, SIGBUS, 128 + SIGBUS, true, false, true},
        // Its work done: a signal ends it with success.
        {"SIGTERM after success", Child::succeeded, SIGTERM, 0, false, true, true},
        // Signals that do not end it: it runs on until SIGKILL.
        {"SIGPIPE where it is ignored", Child::checks, SIGPIPE, -1, false, true, false, BrokenPipe::ignored},
        {"SIGXFSZ", Child::checks, SIGXFSZ, -1, false, true, false},
        {"SIGUSR2 its parent ignored", Child::checks, SIGUSR2, -1, false, true, false, BrokenPipe::ends, SIGUSR2},
    };
    // clang-format on
    std::vector<std::unique_ptr<Trial>> trials;
    for (const Case& c : cases)
        trials.push_back(std::make_unique<Trial>(c.child, c.sig, c.pipe, c.ignored));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (size_t i = 0; i < std::size(cases); i++)
        if (cases[i].second)
            trials[i]->send(cases[i].second);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto& t : trials)
        t->note_running();
    // Well past the grace time.
    for (int i = 0; i < 150 && !std::all_of(trials.begin(), trials.end(), [](auto& t) { return t->ended(); }); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        Ran r = trials[i]->finish();
        EXPECT_EQ(r.status, c.status);
        if (c.status >= 0) {
            EXPECT_EQ(r.by_signal, c.by_signal);
        }
        EXPECT_EQ(r.ran_on, c.ran_on);
        EXPECT_EQ(r.reset, c.given_back ? "RESET" : "");
        EXPECT_EQ(r.file_left, !c.given_back);
    }
}

// With SIGXFSZ ignored, a write past the limit on a file's size fails with EFBIG, which the
// writer reports.
TEST(EndSignals, PastTheFileSizeLimitAWriteFails)
{
    pid_t pid = fork();
    if (pid == 0) {
        host::process::EndSignals policy;
        char path[] = "/tmp/quoren-fsize-XXXXXX";
        int fd = mkstemp(path);
        unlink(path);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        char block[8192] = {};
        ssize_t n = write(fd, block, sizeof block);
        n = n == 4096 ? write(fd, block, sizeof block) : n;
        _exit(n < 0 && errno == EFBIG ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

}

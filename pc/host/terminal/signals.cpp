// SPDX-License-Identifier: MIT
#include "signals.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace host::term::signals {

namespace {

volatile std::sig_atomic_t exit_signal = 0;
volatile std::sig_atomic_t stop = 0;
volatile std::sig_atomic_t resized = 0;

// Read by the fatal-signal handler only; written while no fatal signal can be running it.
char reset_bytes[16384];
volatile std::sig_atomic_t reset_size = 0;
volatile std::sig_atomic_t reset_fd = -1;
int reset_flags = -1;
volatile std::sig_atomic_t tty_fd = -1;
termios tty_mode;

constexpr int noted[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH};
// The rest of the signals whose default action ends the process (SIGKILL cannot be caught);
// the real-time signals, which end it too, are added in Handlers.
constexpr int fatal[] = {SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
                         SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
void note(int sig)
{
    if (sig == SIGTSTP)
        stop = 1;
    else if (sig == SIGWINCH)
        resized = 1;
    else
        exit_signal = sig;
}

void die(int sig)
{
    if (reset_fd >= 0) {
        fcntl(reset_fd, F_SETFL, reset_flags);
        if (reset_size > 0) [[maybe_unused]]
            ssize_t n = write(reset_fd, reset_bytes, size_t(reset_size));
    }
    if (tty_fd >= 0)
        tcsetattr(tty_fd, TCSANOW, &tty_mode);
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

}

Handlers::Handlers()
{
    exit_signal = 0;
    stop = 0;
    resized = 0;
    for (int sig : noted)
        taken_.take(sig, note);
    for (int sig : fatal)
        taken_.take(sig, die);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        taken_.take(sig, die);
}

// The handlers themselves are put back by taken_'s destructor, after this.
Handlers::~Handlers()
{
    reset_size = 0;
    reset_fd = -1;
    tty_fd = -1;
}

int exit_requested() { return exit_signal; }

bool take_stop()
{
    bool s = stop;
    stop = 0;
    return s;
}

bool take_resize()
{
    bool r = resized;
    resized = 0;
    return r;
}

void on_fatal(int fd, int flags, std::string_view reset, int tty, const termios* mode)
{
    reset_fd = -1;
    tty_fd = -1;
    reset_size = 0;
    reset_flags = flags;
    size_t n = std::min(reset.size(), sizeof reset_bytes);
    if (n)
        std::memcpy(reset_bytes, reset.data(), n);
    reset_size = std::sig_atomic_t(n);
    if (mode)
        tty_mode = *mode;
    tty_fd = mode ? tty : -1;
    reset_fd = fd;
}

void stop_process()
{
    struct sigaction sa {};
    struct sigaction taken {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, &taken);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &taken, nullptr);
}

}

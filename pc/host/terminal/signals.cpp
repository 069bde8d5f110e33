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
int reset_fd = -1;
int reset_flags = -1;
int tty_fd = -1;
termios tty_mode;

constexpr int noted[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH};
constexpr int fatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous[std::size(noted) + std::size(fatal)];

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
    if (reset_fd >= 0 && reset_size > 0) {
        fcntl(reset_fd, F_SETFL, reset_flags);
        [[maybe_unused]] ssize_t n = write(reset_fd, reset_bytes, size_t(reset_size));
    }
    if (tty_fd >= 0)
        tcsetattr(tty_fd, TCSANOW, &tty_mode);
    signal(sig, SIG_DFL);
    raise(sig);
}

}

Handlers::Handlers()
{
    exit_signal = 0;
    stop = 0;
    resized = 0;
    int i = 0;
    for (int sig : noted) {
        struct sigaction sa{};
        sa.sa_handler = note;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &previous[i++]);
    }
    for (int sig : fatal) {
        struct sigaction sa{};
        sa.sa_handler = die;
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &previous[i++]);
    }
}

Handlers::~Handlers()
{
    int i = 0;
    for (int sig : noted)
        sigaction(sig, &previous[i++], nullptr);
    for (int sig : fatal)
        sigaction(sig, &previous[i++], nullptr);
    reset_size = 0;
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
    reset_size = 0;
    reset_flags = flags;
    size_t n = std::min(reset.size(), sizeof reset_bytes);
    if (n)
        std::memcpy(reset_bytes, reset.data(), n);
    reset_fd = fd;
    if (mode)
        tty_mode = *mode;
    tty_fd = mode ? tty : -1;
    reset_size = std::sig_atomic_t(n);
}

}

namespace host::term::signals {

void rearm_stop()
{
    struct sigaction sa{};
    sa.sa_handler = note;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
}

}

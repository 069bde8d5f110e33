// SPDX-License-Identifier: MIT
#include "end_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace host::process {

namespace {

// Signals that ask for the end; the real-time ones are added where there are any.
constexpr int asking[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Faults, which the program cannot go on from, and abort().
constexpr int faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
// How long a program asked to end may take to reach its ordinary way out.
constexpr unsigned grace_seconds = 1;

// The handlers may run on any thread: what they read and write is lock-free atomics, and
// what was published is filled in before its index is.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
std::atomic<int> asked{0};
std::atomic<bool> done{false};

struct TerminalUndo {
    int fd = -1, flags = 0, tty = -1;
    bool has_mode = false;
    termios mode{};
    size_t size = 0;
    char bytes[16384];
};
struct RemoveUndo {
    int dir = -1;
    char name[NAME_MAX + 1] = "";
};
// Each filled in while the other is published: a handler never reads a half-written one.
TerminalUndo terminal_undo[2];
RemoveUndo remove_undo[2];
std::atomic<int> terminal_at{-1}, remove_at{-1};

template <class Undo, class Fill>
void publish(Undo (&slots)[2], std::atomic<int>& at, Fill fill)
{
    int next = at.load() == 0 ? 1 : 0;
    fill(slots[next]);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    at.store(next, std::memory_order_release);
}

void write_all(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes += n;
        size -= size_t(n);
    }
}

// Async-signal-safe calls only from here on.
void undo()
{
    if (int t = terminal_at.load(std::memory_order_acquire); t >= 0) {
        const TerminalUndo& u = terminal_undo[t];
        if (u.fd >= 0) {
            fcntl(u.fd, F_SETFL, u.flags);
            write_all(u.fd, u.bytes, u.size);
        }
        if (u.has_mode)
            tcsetattr(u.tty, TCSANOW, &u.mode);
    }
    if (int r = remove_at.load(std::memory_order_acquire); r >= 0)
        unlinkat(remove_undo[r].dir, remove_undo[r].name, 0);
}

// Gives back what was published and ends the process by `sig`, with its default action.
[[noreturn]] void end_now(int sig, bool fault)
{
    int saved = errno;
    undo();
    if (!fault && done.load())
        _exit(0);
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    errno = saved;
    raise(sig);
    _exit(128 + sig);
}

// The first signal is noted and the grace time starts; its end (SIGALRM) ends the program.
void note(int sig)
{
    int first = 0;
    if (asked.compare_exchange_strong(first, sig)) {
        alarm(grace_seconds);
        return;
    }
    if (sig == SIGALRM)
        end_now(first, false);
}

void fault(int sig) { end_now(sig, true); }

}

EndSignals::EndSignals(BrokenPipe pipe)
{
    asked = 0;
    done = false;
    for (int sig : asking)
        taken_.take(sig, note, SA_RESTART);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        taken_.take(sig, note, SA_RESTART);
#endif
    taken_.take(SIGPIPE, pipe == BrokenPipe::ends ? note : SIG_IGN, SA_RESTART);
    for (int sig : faults)
        taken_.take(sig, fault);
    taken_.take(SIGXFSZ, SIG_IGN);
}

// The actions themselves are put back by taken_'s destructor, after this.
EndSignals::~EndSignals()
{
    alarm(0);
    terminal_at = -1;
    remove_at = -1;
}

int requested() { return done.load() ? 0 : asked.load(); }

void on_end_terminal(int fd, int flags, std::string_view reset, int tty, const termios* mode)
{
    if (fd < 0 && !mode) {
        terminal_at = -1;
        return;
    }
    publish(terminal_undo, terminal_at, [&](TerminalUndo& u) {
        u.fd = fd;
        u.flags = flags;
        u.size = std::min(reset.size(), sizeof u.bytes);
        if (u.size)
            std::memcpy(u.bytes, reset.data(), u.size);
        u.tty = tty;
        u.has_mode = mode != nullptr;
        if (mode)
            u.mode = *mode;
    });
}

void on_end_remove(int dir, std::string_view name)
{
    if (name.empty() || name.size() >= sizeof RemoveUndo::name) {
        remove_at = -1;
        return;
    }
    publish(remove_undo, remove_at, [&](RemoveUndo& u) {
        u.dir = dir;
        std::memcpy(u.name, name.data(), name.size());
        u.name[name.size()] = '\0';
    });
}

void end_at_once(int status, std::string_view message)
{
    undo();
    write_all(STDERR_FILENO, message.data(), message.size());
    _exit(status);
}

SignalsHeld::SignalsHeld()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

void succeeded() { done = true; }

}

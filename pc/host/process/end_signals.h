// SPDX-License-Identifier: MIT
// The program's one signal policy, which every screen and the recorder answer to. Every signal
// whose default action ends a process ends this one, with status 128 + the signal:
// - those that ask for an end (Ctrl-C, SIGTERM, SIGHUP, Ctrl-\, SIGUSR1 and 2, the timers, a
//   broken pipe, a CPU limit, SIGIO, SIGPWR, the real-time signals) are only noted: the program
//   ends at its next check through its ordinary way out, every destructor giving back what it
//   took. A program that has not ended a second later (waiting inside a library) is ended by
//   the handler, as a fault ends it;
// - a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) and SIGABRT end it at once: the
//   handler gives back what was published here (the terminal's reset bytes, mode and file
//   flags; a temporary file to remove) with async-signal-safe calls only, and raises the signal
//   again with its default action.
// SIGXFSZ is ignored, so that a write beyond `ulimit -f` fails with EFBIG and is reported. A
// signal the parent set to be ignored (nohup, trap '' HUP) stays ignored.
#pragma once

#include "signal_takeover.h"

#include <string_view>
#include <termios.h>

namespace host::process {

enum class BrokenPipe {
    ends,     // a screen's output is gone: nobody sees the demo
    ignored,  // a recording writes nothing to a pipe that matters
};

// The policy, for as long as it lives; the destructor puts back the actions from before.
class EndSignals {
public:
    explicit EndSignals(BrokenPipe pipe = BrokenPipe::ends);
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    SignalTakeover taken_;
};

// The signal that asked the program to end, or 0 (0 as well once its work is done).
int requested();
// The status to end with once a signal has asked for the end, else 0.
inline int end_status()
{
    int sig = requested();
    return sig ? 128 + sig : 0;
}

// What the handler gives back when it ends the program itself, replacing what was given
// before: `reset` written to `fd` once its file status flags are set back to `flags` (fd -1:
// nothing written; at most 16 KiB kept), and `mode` set on `tty` (none if null).
void on_end_terminal(int fd, int flags, std::string_view reset, int tty, const termios* mode);
// The file `name` in the folder `dir` that the handler removes (an empty name: none).
void on_end_remove(int dir, std::string_view name);
// Ends the program at once from any thread, as the handler ends it: what was published is
// given back, `message` written to standard error, and the process exits with `status`. For a
// thread that sees the program cannot go on while the main thread waits inside a library.
[[noreturn]] void end_at_once(int status, std::string_view message);

// While one lives, signals wait on this thread: for steps no signal may come between, such as
// making a file and publishing its name for removal.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// The program's work is done (a recording has its name): a signal from now on ends it with
// status 0.
void succeeded();

}

// SPDX-License-Identifier: MIT
// The signals a terminal program answers besides those that end it (the program's policy,
// process/end_signals.h): Ctrl-Z stops it, a resize lays it out again. Handlers only note
// what came; the screen acts on it.
#pragma once

#include "process/end_signals.h"
#include "process/signal_takeover.h"

#include <string_view>
#include <termios.h>

namespace host::term::signals {

// Installs the handlers; the destructor puts back the ones that were there before.
class Handlers {
public:
    Handlers();
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

private:
    SignalTakeover taken_;
};

// The signal that asks the program to end, or 0.
inline int exit_requested() { return process::requested(); }
bool take_stop();
bool take_resize();

// What the program gives back when a signal ends it at once: the reset bytes written to `fd`
// (whose file status flags are set back to `flags`; fd -1: nothing) and `mode` set on `tty`
// (none if `mode` is null).
inline void on_fatal(int fd, int flags, std::string_view reset, int tty, const termios* mode)
{
    process::on_end_terminal(fd, flags, reset, tty, mode);
}

// Stops the process as Ctrl-Z does by default; once it is continued (fg), Ctrl-Z is noted
// again as before.
void stop_process();

}

// SPDX-License-Identifier: MIT
// The signals a terminal program must answer: Ctrl-C, SIGTERM and SIGHUP end it, Ctrl-Z
// stops it, a resize lays it out again. Handlers only note what came; the screen acts on
// it. Every other signal that would end the process (Ctrl-\, SIGPIPE, SIGUSR1, a crash...)
// first writes a prepared reset string and gives back the terminal's mode and file flags.
// A signal the parent set to be ignored (nohup, trap '' HUP) stays ignored.
#pragma once

#include "process/signal_takeover.h"

#include <string_view>
#include <termios.h>

namespace host::term::signals {

// Installs the handlers; the destructor puts back the ones that were there before.
class Handlers {
public:
    Handlers();
    ~Handlers();
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

private:
    SignalTakeover taken_;
};

// The signal that asks the program to end (SIGINT, SIGTERM, SIGHUP), or 0.
int exit_requested();
bool take_stop();
bool take_resize();

// What a fatal signal writes to `fd` (whose file status flags it sets back to `flags`; fd -1:
// nothing), and which mode it gives back to `tty` (none if `mode` is null). At most 16 KiB are kept.
void on_fatal(int fd, int flags, std::string_view reset, int tty, const termios* mode);

// Stops the process as Ctrl-Z does by default; once it is continued (fg), Ctrl-Z is noted
// again as before.
void stop_process();

}

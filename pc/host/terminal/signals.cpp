// SPDX-License-Identifier: MIT
#include "signals.h"

#include <csignal>

namespace host::term::signals {

namespace {

// The handler only sets these flags; `take_stop` and `take_resize` each read and clear one, so
// repeats before a take count once.
volatile std::sig_atomic_t stop = 0;
volatile std::sig_atomic_t resized = 0;

void note(int sig)
{
    if (sig == SIGTSTP)
        stop = 1;
    else
        resized = 1;
}

}

Handlers::Handlers()
{
    stop = 0;
    resized = 0;
    for (int sig : {SIGTSTP, SIGWINCH})
        taken_.take(sig, note);
}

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

void stop_process()
{
    struct sigaction sa {};
    struct sigaction taken {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, &taken);
    // With the default action set, the process stops here; `note` is put back after it continues.
    raise(SIGTSTP);
    sigaction(SIGTSTP, &taken, nullptr);
}

}

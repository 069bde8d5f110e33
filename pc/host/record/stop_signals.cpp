// SPDX-License-Identifier: MIT
#include "stop_signals.h"

#include "machine/screen.h"

#include <csignal>
#include <utility>

namespace host {

namespace {

// The handler only stores the signal's number; the throw waits for check(), in ordinary code where
// unwinding is defined.
volatile std::sig_atomic_t stop_signal = 0;

void note(int sig) { stop_signal = sig; }

// What each signal does while recording.
const std::pair<int, void (*)(int)> handlers[] = {{SIGINT, note}, {SIGTERM, note}, {SIGHUP, note}, {SIGPIPE, SIG_IGN}};

}

StopSignals::StopSignals()
{
    // Cleared before the handlers go in; afterwards, it could wipe out a signal just noted.
    stop_signal = 0;
    for (auto [sig, handler] : handlers)
        taken_.take(sig, handler);
}

void StopSignals::check()
{
    if (int sig = stop_signal)
        throw Exit{128 + sig};
}

}

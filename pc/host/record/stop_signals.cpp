// SPDX-License-Identifier: MIT
#include "stop_signals.h"

#include "machine/screen.h"

#include <csignal>
#include <iterator>
#include <utility>

namespace host {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

void note(int sig) { stop_signal = sig; }

// What each signal does while recording; one the parent chose to ignore (nohup) stays ignored.
const std::pair<int, void (*)(int)> handlers[] = {{SIGINT, note}, {SIGTERM, note}, {SIGHUP, note}, {SIGPIPE, SIG_IGN}};
struct sigaction previous[std::size(handlers)];

}

StopSignals::StopSignals()
{
    stop_signal = 0;
    for (size_t i = 0; i < std::size(handlers); i++) {
        auto [sig, handler] = handlers[i];
        sigaction(sig, nullptr, &previous[i]);
        if (previous[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

StopSignals::~StopSignals()
{
    for (size_t i = 0; i < std::size(handlers); i++)
        sigaction(handlers[i].first, &previous[i], nullptr);
}

void StopSignals::check()
{
    if (int sig = stop_signal)
        throw Exit{128 + sig};
}

}

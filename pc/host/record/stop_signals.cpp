// SPDX-License-Identifier: MIT
#include "stop_signals.h"

#include "machine/screen.h"

#include <csignal>
#include <iterator>

namespace host {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

constexpr int stops[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(stops) + 1];

void note(int sig) { stop_signal = sig; }

}

StopSignals::StopSignals()
{
    stop_signal = 0;
    int i = 0;
    for (int sig : stops) {
        struct sigaction sa {};
        sa.sa_handler = note;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &previous[i]);
        // A signal the parent chose to ignore (nohup) stays ignored.
        if (previous[i].sa_handler == SIG_IGN)
            sigaction(sig, &previous[i], nullptr);
        i++;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous[i]);
}

StopSignals::~StopSignals()
{
    int i = 0;
    for (int sig : stops)
        sigaction(sig, &previous[i++], nullptr);
    sigaction(SIGPIPE, &previous[i], nullptr);
}

void StopSignals::check()
{
    if (int sig = stop_signal)
        throw Exit{128 + sig};
}

}

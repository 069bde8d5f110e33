// SPDX-License-Identifier: MIT
#include "signal_takeover.h"

namespace host {

bool SignalTakeover::take(int sig, void (*handler)(int), int flags)
{
    struct sigaction now {};
    // The range check keeps the indexing inside `previous_` and `taken_`. A signal that an earlier
    // call set to SIG_IGN is refused here as well.
    if (sig <= 0 || sig >= slots || sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
        return false;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigfillset(&sa.sa_mask);
    if (!taken_[size_t(sig)])
        previous_[sig] = now;
    if (sigaction(sig, &sa, nullptr) != 0)
        return false;
    // Marked only once the handler is in, so the destructor restores no action that was never
    // replaced.
    taken_[size_t(sig)] = true;
    return true;
}

SignalTakeover::~SignalTakeover()
{
    for (int sig = 1; sig < slots; sig++)
        if (taken_[size_t(sig)])
            sigaction(sig, &previous_[sig], nullptr);
}

}

// SPDX-License-Identifier: MIT
// Signals taken over for a while and given back: the one way the program installs its
// handlers. A signal the parent set to be ignored (nohup, trap '' HUP) is left ignored: it is
// not taken, so the user's choice holds.
#pragma once

#include <bitset>
#include <csignal>

namespace host {

class SignalTakeover {
public:
    SignalTakeover() = default;
    // Puts back every signal's action from before it was taken.
    ~SignalTakeover();
    SignalTakeover(const SignalTakeover&) = delete;
    SignalTakeover& operator=(const SignalTakeover&) = delete;

    // Gives `sig` to `handler` (a function, or SIG_IGN) with `flags` (SA_RESTART...) unless it is
    // ignored now; returns whether it did. Every other signal waits while a handler runs. Taking
    // a signal twice keeps the action from before the first time.
    bool take(int sig, void (*handler)(int), int flags = 0);

private:
    static constexpr int slots = NSIG;  // signal numbers 1 to NSIG - 1, the real-time ones too
    struct sigaction previous_[slots] = {};
    std::bitset<slots> taken_;
};

}

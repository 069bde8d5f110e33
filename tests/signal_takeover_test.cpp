// SPDX-License-Identifier: MIT
#include "process/signal_takeover.h"

#include <gtest/gtest.h>

namespace {

// No signal is raised in these tests, so both bodies stay empty: the two functions serve as
// distinct addresses to compare.
void handler(int) {}
void earlier(int) {}

using Action = void (*)(int);

Action action(int sig)
{
    struct sigaction now {};
    // With a null new action, sigaction only reports the current one, so looking changes nothing.
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

void set(int sig, Action a)
{
    // The braces zero sa_flags too; without SA_SIGINFO, sa_handler is the member that counts.
    struct sigaction sa {};
    sa.sa_handler = a;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// What a signal does before, while and after it is taken: an ignored one is left alone.
TEST(SignalTakeover, IgnoredSignalsStayIgnoredAndEverythingIsGivenBack)
{
    // clang-format off
    const struct { int sig; Action before; Action wanted; bool taken; Action during; } cases[] = {
        {SIGUSR1, SIG_DFL, handler, true, handler},
        {SIGUSR2, SIG_IGN, handler, false, SIG_IGN},
        {SIGHUP, earlier, handler, true, handler},
        {SIGPIPE, SIG_DFL, SIG_IGN, true, SIG_IGN},
        {SIGRTMIN + 2, SIG_DFL, handler, true, handler},
        {SIGRTMAX, SIG_IGN, handler, false, SIG_IGN},
    };
    // clang-format on
    for (auto& c : cases)
        set(c.sig, c.before);
    {
        host::SignalTakeover taken;
        for (auto& c : cases) {
            // Refusal hangs on the action before, not the one wanted: SIGPIPE goes from SIG_DFL to
            // SIG_IGN and counts as taken.
            EXPECT_EQ(taken.take(c.sig, c.wanted), c.taken) << c.sig;
            EXPECT_EQ(action(c.sig), c.during) << c.sig;
        }
    }
    for (auto& c : cases) {
        // Checked after the inner scope has destroyed `taken`, and before the reset that keeps
        // `earlier` and SIG_IGN out of later tests.
        EXPECT_EQ(action(c.sig), c.before) << c.sig;
        set(c.sig, SIG_DFL);
    }
}

TEST(SignalTakeover, TakenTwiceGivesBackTheFirstAction)
{
    set(SIGUSR1, earlier);
    {
        host::SignalTakeover taken;
        EXPECT_TRUE(taken.take(SIGUSR1, handler));
        // Were the action saved afresh here, the scope's end would bring back `handler` instead of
        // `earlier`.
        EXPECT_TRUE(taken.take(SIGUSR1, SIG_DFL));
        EXPECT_EQ(action(SIGUSR1), SIG_DFL);
    }
    EXPECT_EQ(action(SIGUSR1), earlier);
    set(SIGUSR1, SIG_DFL);
}

TEST(SignalTakeover, NoSuchSignal)
{
    host::SignalTakeover taken;
    // Signal numbers run from 1 to NSIG - 1, so 0 and NSIG sit just outside either end.
    for (int sig : {0, -1, NSIG, NSIG + 5})
        EXPECT_FALSE(taken.take(sig, handler)) << sig;
}

}

// SPDX-License-Identifier: MIT
// Whether a terminal keeps up, from the frames due and whether each was taken, on times given
// by the test: behind only after two whole seconds of cycling with over a third of them dropped.
#include "terminal/keeping_up.h"

#include <gtest/gtest.h>

namespace {

using host::term::KeepingUp;
using namespace std::chrono_literals;

// A frame every 28.5 ms, as the palette steps come, `taken(i)` telling which were taken.
template <class Taken>
bool behind_after(std::chrono::milliseconds span, Taken taken, KeepingUp k = {})
{
    auto t = KeepingUp::Time{} + 1h;
    for (int i = 0; i * 28.5ms < span; i++)
        k.due(taken(i), t + std::chrono::microseconds(i * 28500));
    return k.behind();
}

TEST(KeepingUp, BehindOnlyAfterTwoSecondsOfAThirdOfTheFramesDropped)
{
    auto one_in_three = [](int i) { return i % 3 == 0; };
    auto all = [](int) { return true; };
    auto half = [](int i) { return i % 2 == 0; };
    EXPECT_FALSE(behind_after(1900ms, one_in_three)) << "not yet two seconds";
    EXPECT_TRUE(behind_after(2100ms, one_in_three));
    EXPECT_FALSE(behind_after(3000ms, all));
    EXPECT_TRUE(behind_after(3000ms, half));
    EXPECT_FALSE(behind_after(3000ms, [](int i) { return i % 4 != 0; })) << "three in four taken";
    EXPECT_TRUE(behind_after(3000ms, [](int) { return false; }));
    // A bad second, a good one, a bad one: a busy machine's moments, not a terminal behind.
    EXPECT_FALSE(behind_after(3100ms, [](int i) { return i * 28.5 / 1000 >= 1 && i * 28.5 / 1000 < 2; }));
}

TEST(KeepingUp, APauseBeginsTheCountAnew)
{
    KeepingUp k;
    auto t = KeepingUp::Time{} + 1h;
    // Dropped frames 0.6 s long, a pause (the still picture), and again: never a second of them.
    for (int run = 0; run < 3; run++) {
        for (int i = 0; i < 21; i++)
            k.due(false, t + i * 28ms);
        t += 2s;
    }
    EXPECT_FALSE(k.behind());
}

TEST(KeepingUp, TooFewFramesTellNothing)
{
    KeepingUp k;
    auto t = KeepingUp::Time{} + 1h;
    for (int i = 0; i < 6; i++)
        k.due(false, t + i * 200ms);
    EXPECT_FALSE(k.behind());
}

}

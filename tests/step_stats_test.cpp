// SPDX-License-Identifier: MIT
// The screens' statistics for --stats, fed frames at chosen times.
#include "stats/step_stats.h"

#include <gtest/gtest.h>

namespace {

TEST(StepStats, IntervalsBetweenCyclingStepsOnly)
{
    using ms = std::chrono::duration<double, std::milli>;
    host::StepStats s;
    auto t = std::chrono::steady_clock::time_point{};
    auto at = [&](double m) { return t + std::chrono::duration_cast<std::chrono::steady_clock::duration>(ms(m)); };
    s.shown({true, true}, at(0));
    // A second at the still picture, then 200 steps 28.54 ms apart but one late by 10 ms.
    double now = 1000;
    for (int i = 0; i < 200; i++, now += 28.54)
        s.shown({.dac = true}, at(i == 100 ? now + 10 : now));
    // A new picture breaks the run: the wait before the next step is no interval either.
    s.shown({.vram = true}, at(now + 500));
    s.shown({.dac = true}, at(now + 2000));
    s.shown({.dac = true}, at(now + 2028.54));
    EXPECT_EQ(s.steps(), 202);
    EXPECT_NEAR(s.mean_ms(), 28.54, 0.01);
    EXPECT_NEAR(s.longest_ms(), 38.54, 0.001);
    EXPECT_NEAR(s.p99_ms(), 28.54, 0.01);
    EXPECT_NE(s.summary().find("202 palette steps shown, 28.54 ms apart"), std::string::npos) << s.summary();
}

// Each count adds up on its own, and the summary names each one.
TEST(StepStats, DropsBytesAndKeysAddUp)
{
    host::StepStats s;
    for (int i = 0; i < 3; i++)
        s.count_dropped_refresh();
    s.wrote(1000);
    s.wrote(234);
    s.count_dropped_keys(2);
    s.count_dropped_keys(5);
    s.describe("palette mode");
    EXPECT_EQ(s.summary(),
              "quoren: 0 palette steps shown, 0.00 ms apart on average, 99th percentile 0.00 ms, "
              "longest 0.00 ms; 3 refreshes dropped; 1234 bytes written; 7 keys dropped (keyboard "
              "queue full); palette mode");
    s.timing("the retrace at 60 Hz (--rate 60)");
    EXPECT_EQ(s.summary(),
              "quoren: 0 palette steps shown, 0.00 ms apart on average, 99th percentile 0.00 ms, "
              "longest 0.00 ms; 3 refreshes dropped; 1234 bytes written; 7 keys dropped (keyboard "
              "queue full); palette mode; the retrace at 60 Hz (--rate 60)");
}

}

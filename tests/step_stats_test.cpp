// SPDX-License-Identifier: MIT
// The screens' statistics for --stats, fed frames at chosen times.
#include "stats/step_stats.h"

#include <gtest/gtest.h>
#include <map>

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

using ms = std::chrono::duration<double, std::milli>;

// A time `m` milliseconds into a fixed timeline.
host::StepStats::Time at(double m)
{
    return host::StepStats::Time{} + std::chrono::duration_cast<std::chrono::steady_clock::duration>(ms(m));
}

// The still picture at 0, then palette steps from 1000 ms, each `period` after the one before
// or `late[i]` instead where given; returns the time of the last.
double cycle(host::StepStats& s, int steps, double period, std::map<int, double> late = {})
{
    s.shown({true, true}, at(0));
    double now = 1000;
    for (int i = 0; i < steps; i++) {
        now += late.count(i) ? late[i] : period;
        s.shown({.dac = true}, at(now));
    }
    return now;
}

// Each count adds up on its own, and the summary names each one.
TEST(StepStats, DropsBytesAndKeysAddUp)
{
    host::StepStats s;
    // Ten steps, nine intervals: eight of 28.54 ms and one of four periods, in which three steps
    // were never shown; (8 x 28.54 + 114.16) / 9 = 38.05.
    cycle(s, 10, 28.54, {{5, 4 * 28.54}});
    s.wrote(1000);
    s.wrote(234);
    s.count_dropped_keys(2);
    s.count_dropped_keys(5);
    s.describe("palette mode");
    EXPECT_EQ(s.summary(),
              "quoren: 10 palette steps shown, 38.05 ms apart on average, 99th percentile 114.16 ms, "
              "longest 114.16 ms; 3 refreshes dropped; 1234 bytes written; 7 keys dropped (keyboard "
              "queue full); palette mode");
    s.timing("the retrace at 60 Hz (--rate 60)");
    EXPECT_EQ(s.summary(),
              "quoren: 10 palette steps shown, 38.05 ms apart on average, 99th percentile 114.16 ms, "
              "longest 114.16 ms; 3 refreshes dropped; 1234 bytes written; 7 keys dropped (keyboard "
              "queue full); palette mode; the retrace at 60 Hz (--rate 60)");
}

// Every step not shown when it was due counts, to the nearest period, at the rate the retrace
// runs; a step a little late, as on a 60 Hz display, is none.
TEST(StepStats, EveryStepNotShownOnTimeIsDropped)
{
    struct {
        double period, gap;
        long dropped;
    } cases[] = {
        {28.536, 114.0, 3}, {28.536, 57.1, 1},  {28.536, 40.0, 0},  {28.536, 33.3, 0},
        {33.333, 66.7, 1},  {33.333, 100.0, 2}, {28.536, 1000, 34},
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.period) + " " + std::to_string(c.gap));
        host::StepStats s;
        s.step_period(c.period);
        cycle(s, 20, c.period, {{10, c.gap}});
        EXPECT_EQ(s.dropped(), c.dropped);
    }
}

// Five seconds minimised while cycling: no interval spans them, nothing in them counts as
// dropped, and the line says how long the window was unseen.
TEST(StepStats, TimeUnseenIsNoInterval)
{
    host::StepStats s;
    double now = cycle(s, 100, 28.54);
    s.sight(true, at(now));
    s.sight(false, at(now + 10));
    s.sight(false, at(now + 2000));
    s.sight(true, at(now + 5010));
    for (int i = 1; i <= 100; i++)
        s.shown({.dac = true}, at(now + 5020 + i * 28.54));
    EXPECT_NEAR(s.longest_ms(), 28.54, 0.001);
    EXPECT_EQ(s.dropped(), 0);
    EXPECT_NEAR(s.unseen_ms(), 5000, 0.001);
    EXPECT_NE(s.summary().find("longest 28.54 ms; 0 refreshes dropped; unseen for 5.00 s; "), std::string::npos)
        << s.summary();
    // Still unseen at the end: up to the end.
    s.sight(false, at(now + 9000));
    s.end(at(now + 10000));
    EXPECT_NEAR(s.unseen_ms(), 6000, 0.001);
}

// A screen that never says whether it is seen (the terminal) says nothing of it.
TEST(StepStats, NoSightNoWord)
{
    host::StepStats s;
    cycle(s, 10, 28.54);
    s.end(at(2000));
    EXPECT_EQ(s.summary().find("unseen"), std::string::npos) << s.summary();
}
}

// SPDX-License-Identifier: MIT
// Live runs keep the VGA's pace: machine time is real time counted in dots of the 25.175 MHz
// clock, and the moment a machine time begins is never early.
#include "fixture.h"
#include "machine/clock.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using Real = host::Clock::Real;

// Dots in a real interval, rounded down.
host::Dots dots_in(Real::duration d)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() * (test::dot_rate / 1000) / 1'000'000;
}

// The clock is read between two readings of real time at each end, so the dots it counts lie
// between the real interval's inner and outer bounds, however the machine is loaded.
TEST(Clock, RealTimeInDots)
{
    host::Clock clock = host::Clock::real();
    for (auto pause : {std::chrono::milliseconds(1), std::chrono::milliseconds(30)}) {
        Real::time_point a0 = Real::now();
        host::Dots start = clock.now();
        Real::time_point a1 = Real::now();
        std::this_thread::sleep_for(pause);
        Real::time_point b0 = Real::now();
        host::Dots end = clock.now();
        Real::time_point b1 = Real::now();
        EXPECT_GE(end - start, dots_in(b0 - a1) - 1);
        EXPECT_LE(end - start, dots_in(b1 - a0) + 1);
    }
}

// One second of machine time is one real second, two frames 28.536 ms; a wake-up at the moment
// given finds the machine time reached.
TEST(Clock, WhenAMachineTimeBegins)
{
    host::Clock clock = host::Clock::real();
    // clang-format off
    struct { host::Dots from, dots; double ns; } cases[] = {
        {0, test::dot_rate, 1e9}, {0, 2 * test::frame, 28'536'246.3}, {12'345, 2 * test::frame, 28'536'246.3},
        {0, 1, 39.72}, {1, 1, 39.72}, {0, test::retrace, 63'555.1},
    };
    // clang-format on
    for (auto c : cases) {
        auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(clock.when(c.from + c.dots) - clock.when(c.from));
        EXPECT_NEAR(double(ns.count()), c.ns, 1.0) << c.from << " + " << c.dots;
    }
    host::Dots target = clock.now() + 2 * test::frame;
    std::this_thread::sleep_until(clock.when(target));
    EXPECT_GE(clock.now(), target);
}

}

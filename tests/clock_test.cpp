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

// One second of machine time is one real second, two frames 28.536 ms. Each moment is the
// exact one rounded up to the nanosecond, so a wake-up is never early, and a wake-up at the
// moment given finds the machine time reached.
TEST(Clock, WhenAMachineTimeBegins)
{
    host::Clock clock = host::Clock::real();
    // clang-format off
    struct { host::Dots dots; int64_t ns; } cases[] = {
        {1, 40}, {2, 80}, {1007, 40'000}, {1008, 40'040}, {test::retrace, 63'556},
        {2 * test::frame, 28'536'247}, {test::dot_rate, 1'000'000'000}, {test::dot_rate + 1, 1'000'000'040},
    };
    // clang-format on
    auto since_start = [&](host::Dots t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(clock.when(t) - clock.when(0)).count();
    };
    for (auto c : cases)
        EXPECT_EQ(since_start(c.dots), c.ns) << c.dots << " dots";
    // Two frames from anywhere: the same time, within the rounding at both ends.
    EXPECT_NEAR(double(since_start(12'345 + 2 * test::frame) - since_start(12'345)), 28'536'246.3, 1.0);
    host::Dots target = clock.now() + 2 * test::frame;
    std::this_thread::sleep_until(clock.when(target));
    EXPECT_GE(clock.now(), target);
}

}

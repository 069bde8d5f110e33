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

// At another rate a frame keeps its dots and lasts 1/rate s: 60 Hz makes a step 1/30 s.
TEST(Clock, AtAnotherRate)
{
    // clang-format off
    struct { host::Rate rate; host::Dots dots; int64_t ns; } cases[] = {
        {host::Rate::hz(60), test::frame, 16'666'667},
        {host::Rate::hz(60), 2 * test::frame, 33'333'334},
        {host::Rate::hz(60), 60 * test::frame, 1'000'000'000},
        {host::Rate::hz(60), test::retrace, 74'240},
        {host::Rate::hz(75), 2 * test::frame, 26'666'667},
        {host::Rate::hz(165, 2), 165 * test::frame, 2'000'000'000},
    };
    // clang-format on
    for (auto c : cases) {
        host::Clock clock = host::Clock::real(c.rate);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::nanoseconds>(clock.when(c.dots) - clock.when(0)).count(),
                  c.ns)
            << c.rate.num << "/" << c.rate.den << " Hz, " << c.dots << " dots";
    }
    host::Clock clock = host::Clock::real(host::Rate::hz(60));
    host::Dots target = clock.now() + 2 * test::frame;
    std::this_thread::sleep_until(clock.when(target));
    EXPECT_GE(clock.now(), target);
}

// A display's refresh divided by the whole number that brings it nearest 70.086 Hz.
TEST(Clock, RateDividingARefresh)
{
    // clang-format off
    struct { int refresh; double hz; } cases[] = {
        {60, 60}, {120, 60}, {144, 72}, {75, 75}, {165, 82.5}, {240, 80}, {50, 50}, {100, 100}, {30, 30}, {85, 85},
        {90, 90}, {200, 66.666666}, {360, 72},
    };
    // clang-format on
    for (auto c : cases)
        EXPECT_NEAR(host::Rate::dividing(c.refresh).hz(), c.hz, 1e-5) << c.refresh << " Hz";
}

}

// SPDX-License-Identifier: MIT
#include "clock.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace host {

namespace {

using Wide = __int128;

constexpr Wide ns_per_second = 1'000'000'000;

}

Rate Rate::dividing(int refresh)
{
    // A refresh far below the VGA's rate would round to 0, so the divisor is kept at 1 or more.
    // For 144 Hz it is 2, giving 72/1; for 165 Hz it is also 2, giving 165/2.
    int n = std::max(1, int(std::lround(refresh / Rate::vga().hz())));
    int common = std::gcd(refresh, n);
    return Rate::hz(refresh / common, n / common);
}

int64_t scaled_seconds(Dots t, Rate rate, int64_t per_second)
{
    // One second of dots scaled to nanoseconds already overflows 64 bits here.
    Wide num = Wide(t) * rate.den * per_second, den = Wide(frame_dots) * rate.num;
    return int64_t((2 * num + den) / (2 * den));
}

// Machine time is the real time since the start, rounded down to a dot of the clock's rate.
Dots Clock::now() const
{
    if (virtual_)
        return now_;
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(real_now() - origin_).count();
    return Dots(Wide(ns) * frame_dots * rate_.num / (ns_per_second * rate_.den));
}

Clock::Real::time_point Clock::when(Dots t) const
{
    Wide num = Wide(t) * ns_per_second * rate_.den, den = Wide(frame_dots) * rate_.num;
    // Rounding up matches the rounding down in now(): at the moment returned, now() has reached t.
    return origin_ + std::chrono::nanoseconds(int64_t((num + den - 1) / den));
}

}

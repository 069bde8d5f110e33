// SPDX-License-Identifier: MIT
#include "clock.h"

#include <algorithm>

namespace host {

Dots Clock::host_now() const
{
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(host_real() - origin_).count();
    return ns / 1'000'000 * 25'175 + ns % 1'000'000 * 25'175 / 1'000'000;
}

bool Clock::reached(Dots t) const { return is_virtual() || host_now() >= t; }

void Clock::arrive(Dots t)
{
    Dots late = is_virtual() ? 0 : std::max<Dots>(host_now() - t, 0);
    now_ = std::max(now_, t + late / frame_dots * frame_dots);
}

Clock::Real::time_point Clock::when(Dots t) const
{
    int64_t us = t / 25'175 * 1000;
    int64_t ns = (t % 25'175 * 1'000'000 + 25'174) / 25'175;
    return origin_ + std::chrono::nanoseconds(us * 1000 + ns);
}

}

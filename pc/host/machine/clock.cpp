// SPDX-License-Identifier: MIT
#include "clock.h"

namespace host {

Dots Clock::now() const
{
    if (virtual_)
        return now_;
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(real_now() - origin_).count();
    return ns / 1'000'000 * 25'175 + ns % 1'000'000 * 25'175 / 1'000'000;
}

Clock::Real::time_point Clock::when(Dots t) const
{
    int64_t us = t / 25'175 * 1000;
    int64_t ns = (t % 25'175 * 1'000'000 + 25'174) / 25'175;
    return origin_ + std::chrono::nanoseconds(us * 1000 + ns);
}

}

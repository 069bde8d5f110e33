// SPDX-License-Identifier: MIT
#include "frame_clock.h"

#include <emscripten.h>

namespace web {

namespace {

EM_ASYNC_JS(int, page_refresh, (), { return await quoren.refresh(); });
EM_JS(double, page_frames, (), { return quoren.frames; });
EM_ASYNC_JS(void, page_next_frame, (), { await quoren.nextFrame(); });

}

int FrameClock::measured_refresh()
{
    int refresh = page_refresh();
    return refresh > 0 ? refresh : 60;
}

FrameClock::FrameClock(int refresh) : refresh_(refresh), first_(int64_t(page_frames())) {}

// Rounded up to the nanosecond, so that a frame's time reaches the machine time it stands for.
host::Clock::Real::time_point FrameClock::now()
{
    auto frames = int64_t(page_frames()) - first_;
    return host::Clock::Real::time_point(std::chrono::nanoseconds((frames * 1'000'000'000 + refresh_ - 1) / refresh_));
}

void FrameClock::next_frame() { page_next_frame(); }

}

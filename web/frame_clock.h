// SPDX-License-Identifier: MIT
// The display's frames as the machine's real time, for ?rate=display: time moves only at a
// frame (requestAnimationFrame), by exactly one refresh, so that with the retrace at the
// refresh divided by a whole number every retrace, and every palette step, lasts the same
// number of frames however late the browser runs a frame.
#pragma once

#include "machine/clock.h"

namespace web {

class FrameClock : public host::Clock::Source {
public:
    // Waits for the page to measure the display's refresh, in whole hertz (60 where it
    // measures none).
    static int measured_refresh();
    // Time 0 is the frame now: a clock made from it at once starts there exactly.
    explicit FrameClock(int refresh);

    int refresh() const { return refresh_; }
    host::Clock::Real::time_point now() override;
    // Sleeps until the display's next frame.
    static void next_frame();

private:
    int refresh_;
    int64_t first_;  // the page's count of frames at time 0
};

}

// SPDX-License-Identifier: MIT
#include "progress.h"

#include <cstdio>
#include <string>

namespace host {

// Redraws one line in place, estimating the time left from the average pace since construction;
// `drawn_` keeps its zero value until the first draw, which tells the destructor whether there is
// a line to wipe.
Progress::Progress(long total, bool shown) : total_(total), shown_(shown) {}

Progress::~Progress()
{
    if (shown_ && drawn_ != Clock::time_point{})
        std::fputs("\r\033[K", stderr);
}

void Progress::done(long frames)
{
    Clock::time_point now = Clock::now();
    if (!shown_ || frames <= 0 || now - drawn_ < std::chrono::milliseconds(100))
        return;
    drawn_ = now;
    constexpr int bar = 30;
    // Rounds down: frame 255 of 511 fills 7650 / 511 = 14 cells. `frames` must not pass `total_`,
    // or `bar - filled` goes negative.
    int filled = int(frames * bar / total_);
    double elapsed = std::chrono::duration<double>(now - start_).count();
    double left = elapsed / double(frames) * double(total_ - frames);
    std::fprintf(stderr, "\r[%s%s] frame %ld of %ld, %.0f s left\033[K", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(bar - filled), '.').c_str(), frames, total_, left);
    std::fflush(stderr);
}

}

// SPDX-License-Identifier: MIT
#include "step_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {

// Turns the frames shown into counts and timings of palette steps. shown() measures the gap
// between consecutive steps and feeds the histogram, the total, the longest and the dropped count;
// a frame without a step breaks the chain, as does sight() when the screen is seen again. p99_ms()
// reads the histogram for summary(), and a stretch still unseen enters the figures once end()
// closes it.
void StepStats::shown(Change changed, Time now)
{
    bool step = changed.step();
    if (step) {
        ++steps_;
        if (last_was_step_) {
            double ms = std::chrono::duration<double, std::milli>(now - last_).count();
            // The cap comes before the cast: 150 ms would be bin 15000 and goes into the last one,
            // 10000.
            ++histogram_[size_t(std::min(double(bins), ms / bin_ms))];
            ++intervals_;
            total_ms_ += ms;
            longest_ms_ = std::max(longest_ms_, ms);
            dropped_ += std::max(0L, std::lround(ms / period_ms_) - 1);
        }
        last_ = now;
    }
    last_was_step_ = step;
}

void StepStats::sight(bool seen, Time now)
{
    watched_ = true;
    if (!seen && !unseen_) {
        unseen_ = true;
        unseen_since_ = now;
    } else if (seen && unseen_) {
        unseen_ = false;
        unseen_ms_ += std::chrono::duration<double, std::milli>(now - unseen_since_).count();
        // What follows is no interval from the step before.
        last_was_step_ = false;
    }
}

double StepStats::p99_ms() const
{
    // With 150 intervals the rank is 148, so the search stops at the bin holding the 149th
    // shortest.
    long rank = long(double(intervals_) * 0.99), seen = 0;
    for (int i = 0; i <= bins && intervals_; i++) {
        seen += histogram_[size_t(i)];
        if (seen > rank)
            return i == bins ? longest_ms_ : std::min(longest_ms_, (i + 0.5) * bin_ms);
    }
    return 0;
}

std::string StepStats::summary() const
{
    char line[256];
    std::snprintf(line, sizeof line,
                  "quoren: %ld palette steps shown, %.2f ms apart on average, 99th percentile %.2f ms, "
                  "longest %.2f ms; %ld refreshes dropped",
                  steps_, mean_ms(), p99_ms(), longest_ms_, dropped_);
    std::string said = line;
    if (watched_) {
        std::snprintf(line, sizeof line, "; unseen for %.2f s", unseen_ms_ / 1000);
        said += line;
    }
    std::snprintf(line, sizeof line, "; %zu bytes written; %ld keys dropped (keyboard queue full)", bytes_,
                  keys_dropped_);
    said += line;
    for (const std::string* part : {&how_, &rate_})
        if (!part->empty())
            said += "; " + *part;
    return said;
}

}

// SPDX-License-Identifier: MIT
#include "step_stats.h"

#include <algorithm>
#include <cstdio>

namespace host {

void StepStats::shown(Change changed, Time now)
{
    bool step = changed.step();
    if (step) {
        ++steps_;
        if (last_was_step_) {
            double ms = std::chrono::duration<double, std::milli>(now - last_).count();
            ++histogram_[size_t(std::min(double(bins), ms / bin_ms))];
            ++intervals_;
            total_ms_ += ms;
            longest_ms_ = std::max(longest_ms_, ms);
        }
        last_ = now;
    }
    last_was_step_ = step;
}

double StepStats::p99_ms() const
{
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
                  "longest %.2f ms; %ld refreshes dropped; %zu bytes written; %ld keys dropped (keyboard queue full)",
                  steps_, mean_ms(), p99_ms(), longest_ms_, dropped_, bytes_, keys_dropped_);
    std::string said = line;
    for (const std::string* part : {&how_, &rate_})
        if (!part->empty())
            said += "; " + *part;
    return said;
}

}

/*
 * Turns the recorded step times into a one-line report: the gaps between neighbouring steps are
 * averaged and sorted, and with fewer than two steps they print as zero.
 */
#include "step_stats.h"

#include <algorithm>
#include <cstdio>

namespace host {

std::string StepStats::summary() const
{
    std::vector<double> ms;
    for (size_t i = 1; i < steps_.size(); i++)
        ms.push_back(std::chrono::duration<double, std::milli>(steps_[i] - steps_[i - 1]).count());
    double mean = 0, p99 = 0, longest = 0;
    if (!ms.empty()) {
        for (double m : ms)
            mean += m;
        mean /= double(ms.size());
        std::sort(ms.begin(), ms.end());
        // With 200 intervals this picks index 198, the second longest; with 50 it picks 49, the
        // longest itself.
        p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
        longest = ms.back();
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "quoren: %zu palette steps shown, %.2f ms apart on average, 99th percentile %.2f ms, "
                  "longest %.2f ms; %ld refreshes dropped; %zu bytes written",
                  steps_.size(), mean, p99, longest, dropped_, bytes_);
    return line;
}

}

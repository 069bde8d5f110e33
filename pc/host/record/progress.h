// SPDX-License-Identifier: MIT
// A progress bar on standard error while a recording encodes: frame n of N and the time
// left, redrawn in place a few times a second and wiped at the end.
#pragma once

#include <chrono>

namespace host {

class Progress {
public:
    // Shows nothing unless `shown`.
    Progress(long total, bool shown);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void done(long frames);

private:
    using Clock = std::chrono::steady_clock;

    long total_;
    bool shown_;
    Clock::time_point start_ = Clock::now(), drawn_{};
};

}

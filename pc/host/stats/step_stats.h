// SPDX-License-Identifier: MIT
// How evenly a live screen showed the palette steps, for --stats: the steps counted from the
// frames shown, the intervals between consecutive steps kept in a fixed histogram.
#pragma once

#include "machine/screen.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class StepStats {
public:
    using Time = std::chrono::steady_clock::time_point;

    // A frame the screen showed at `now`. Only a step that follows a step is an interval:
    // the still picture's wait for a key is none. An interval of n step periods (to the
    // nearest) while the screen was seen left n - 1 steps unshown: each counts as dropped.
    void shown(Change changed, Time now);
    // Whether anyone can see the screen from `now` on. Time unseen is no interval, and the
    // steps not shown meanwhile were seen late by no one: none counts as dropped.
    void sight(bool seen, Time now);
    // The run ended at `now`: time still unseen counts up to then.
    void end(Time now)
    {
        if (unseen_)
            sight(true, now);
    }
    // The palette steps come every `ms` milliseconds (two retraces at the rate chosen).
    void step_period(double ms) { period_ms_ = ms; }
    // Adds bytes written to the screen.
    void wrote(size_t bytes) { bytes_ += bytes; }
    // Adds keys the keyboard queue had no room for.
    void count_dropped_keys(long n) { keys_dropped_ += n; }
    // How the screen shows the frames (the terminal's colour mode), for the summary.
    void describe(std::string how) { how_ = std::move(how); }
    // How fast the retrace ran, and why at that rate, for the summary.
    void timing(std::string rate) { rate_ = std::move(rate); }

    long steps() const { return steps_; }
    long dropped() const { return dropped_; }
    double unseen_ms() const { return unseen_ms_; }
    double mean_ms() const { return intervals_ ? total_ms_ / double(intervals_) : 0; }
    // The interval below which 99% of them fall, to the histogram's resolution.
    double p99_ms() const;
    double longest_ms() const { return longest_ms_; }
    // One line: steps shown, the mean, 99th-percentile and longest interval, steps dropped,
    // how long the screen was unseen (where it knows), bytes, keys lost, how the screen showed
    // them and the retrace's rate.
    std::string summary() const;

private:
    static constexpr double bin_ms = 0.01;
    static constexpr int bins = 10'000;  // 0 to 100 ms; longer intervals share the last bin

    std::array<uint32_t, bins + 1> histogram_{};
    long steps_ = 0, intervals_ = 0, dropped_ = 0, keys_dropped_ = 0;
    double total_ms_ = 0, longest_ms_ = 0;
    double period_ms_ = 2e3 * 359'200 / 25'175'000;  // two retraces of the VGA's 70.086 Hz
    bool last_was_step_ = false;
    Time last_{};
    bool watched_ = false, unseen_ = false;  // the screen tells when it is seen, and is not now
    Time unseen_since_{};
    double unseen_ms_ = 0;
    size_t bytes_ = 0;
    std::string how_;
    std::string rate_;
};

}

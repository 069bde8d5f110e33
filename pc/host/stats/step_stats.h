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
    // the still picture's wait for a key is none.
    void shown(Change changed, Time now);
    // Counts one refresh the screen let go (it was still busy with the one before).
    void count_dropped_refresh() { ++dropped_; }
    // Adds bytes written to the screen.
    void wrote(size_t bytes) { bytes_ += bytes; }
    // Adds keys the keyboard queue had no room for.
    void count_dropped_keys(long n) { keys_dropped_ += n; }
    // How the screen shows the frames (the terminal's colour mode), for the summary.
    void describe(std::string how) { how_ = std::move(how); }
    // How fast the retrace ran, and why at that rate, for the summary.
    void timing(std::string rate) { rate_ = std::move(rate); }

    long steps() const { return steps_; }
    double mean_ms() const { return intervals_ ? total_ms_ / double(intervals_) : 0; }
    // The interval below which 99% of them fall, to the histogram's resolution.
    double p99_ms() const;
    double longest_ms() const { return longest_ms_; }
    // One line: steps shown, the mean, 99th-percentile and longest interval, drops, bytes, keys
    // lost, how the screen showed them and the retrace's rate.
    std::string summary() const;

private:
    static constexpr double bin_ms = 0.01;
    static constexpr int bins = 10'000;  // 0 to 100 ms; longer intervals share the last bin

    std::array<uint32_t, bins + 1> histogram_{};
    long steps_ = 0, intervals_ = 0, dropped_ = 0, keys_dropped_ = 0;
    double total_ms_ = 0, longest_ms_ = 0;
    bool last_was_step_ = false;
    Time last_{};
    size_t bytes_ = 0;
    std::string how_;
    std::string rate_;
};

}

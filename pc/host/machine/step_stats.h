// How evenly a live screen showed the palette steps, for --stats.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace host {

class StepStats {
public:
    using Time = std::chrono::steady_clock::time_point;

    void step(Time t) { steps_.push_back(t); }
    void dropped() { ++dropped_; }
    void wrote(size_t bytes) { bytes_ += bytes; }

    // One line: steps shown, the mean, 99th-percentile and longest interval, drops, bytes.
    std::string summary() const;

private:
    std::vector<Time> steps_;
    long dropped_ = 0;
    size_t bytes_ = 0;
};

}

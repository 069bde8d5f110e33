// How evenly a live screen showed the palette steps, for --stats.
#pragma once

#include "vga.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace host {

// Tells which of the frames a screen shows bring a palette step: each new DAC once the demo
// has read its second key (before that, new DACs are the mode set and the palette's load).
class StepWatch {
public:
    void read(long n) { cycling_ = cycling_ || n >= 2; }
    bool step(const Dac& dac)
    {
        if (dac == dac_)
            return false;
        dac_ = dac;
        return cycling_;
    }

private:
    bool cycling_ = false;
    Dac dac_{};
};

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

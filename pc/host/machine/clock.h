// SPDX-License-Identifier: MIT
// Machine time, counted in dots of the VGA's 25.175 MHz clock: 800 x 449 dots a frame
// (70.086 Hz), the vertical retrace the first two lines (1600 dots, 63.6 us) of each. At
// another rate the frame keeps its dots and only their length in seconds changes.
#pragma once

#include <chrono>
#include <cstdint>

namespace host {

using Dots = int64_t;

inline constexpr Dots dot_rate = 25'175'000;
inline constexpr Dots frame_dots = 800 * 449;
inline constexpr Dots retrace_dots = 2 * 800;

inline bool in_retrace(Dots t) { return t % frame_dots < retrace_dots; }

// The first moment after t at which the retrace bit changes.
inline Dots next_edge(Dots t)
{
    Dots start = t - t % frame_dots;
    return in_retrace(t) ? start + retrace_dots : start + frame_dots;
}

// How fast the emulated retrace runs: num / den frames a second. The VGA's own is
// 25,175,000 / 359,200 (70.086 Hz); a display's or a user's is a whole number of hertz, or a
// display's refresh divided by a whole number.
struct Rate {
    int64_t num = dot_rate, den = frame_dots;

    static constexpr Rate vga() { return {}; }
    static constexpr Rate hz(int64_t n, int64_t d = 1) { return {n, d}; }
    // The rate nearest the VGA's that divides a display's refresh (in hertz) evenly, so that
    // every retrace lasts the same whole number of refreshes.
    static Rate dividing(int refresh);
    double hz() const { return double(num) / double(den); }
    bool operator==(const Rate&) const = default;
};

// Machine time t at `rate` as a fraction of a second scaled by `per_second`, rounded to the
// nearest: seconds x per_second.
int64_t scaled_seconds(Dots t, Rate rate, int64_t per_second);

// Real time (steady, sleeping) for live runs, or virtual time that moves only when the
// machine jumps it to the next moment it waits for.
class Clock {
public:
    using Real = std::chrono::steady_clock;
    // Where real time comes from, for a test that keeps its own instead of the steady clock's.
    struct Source {
        virtual Real::time_point now() = 0;

    protected:
        ~Source() = default;
    };

    static Clock real(Rate rate = Rate::vga(), Source* source = nullptr) { return Clock(false, rate, source); }
    static Clock virtual_time(Rate rate = Rate::vga()) { return Clock(true, rate, nullptr); }

    bool is_virtual() const { return virtual_; }
    Rate rate() const { return rate_; }
    Dots now() const;
    void jump(Dots t)
    {
        if (virtual_ && t > now_)
            now_ = t;
    }
    // The real moment at which machine time t begins (rounded up, so a wake-up is never early).
    Real::time_point when(Dots t) const;

private:
    Clock(bool v, Rate rate, Source* source) : virtual_(v), rate_(rate), source_(source), origin_(real_now()) {}
    Real::time_point real_now() const { return source_ ? source_->now() : Real::now(); }

    bool virtual_;
    Rate rate_;
    Source* source_;  // none: the steady clock
    Real::time_point origin_;
    Dots now_ = 0;
};

}

// SPDX-License-Identifier: MIT
// Machine time, counted in dots of the VGA's 25.175 MHz clock: 800 x 449 dots a frame
// (70.086 Hz), the vertical retrace the first two lines (1600 dots, 63.6 us) of each.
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

inline double to_seconds(Dots t) { return double(t) / double(dot_rate); }

// Machine time moves only when the machine waits: it jumps to the moment waited for. On
// virtual time (tests, recording) that is all; on real time (live runs) the host's clock
// must reach that moment first, and the machine sleeps until it does.
//
// So the machine answers as it would on virtual time however late the host wakes (some
// 50 us natively, a millisecond or more in a browser whose clock reads in steps of 100 us,
// either longer than the 63.6 us retrace): what the demo does after a wait happens at the
// moment it waited for, as on the hardware. A host a frame or more late (a stall) has
// missed whole frames: the machine skips them rather than hurry through them.
class Clock {
public:
    using Real = std::chrono::steady_clock;
    // The host's time, for a test that keeps its own instead of the steady clock's.
    struct Host {
        virtual Real::time_point now() = 0;

    protected:
        ~Host() = default;
    };

    static Clock real(Host* host = nullptr) { return Clock(false, host); }
    static Clock virtual_time() { return Clock(true, nullptr); }

    bool is_virtual() const { return virtual_; }
    Dots now() const { return now_; }
    // Whether the host's clock has reached machine time t (on virtual time, always).
    bool reached(Dots t) const;
    // The machine has waited for t, which the host has reached: machine time is t, or on
    // real time the latest moment a whole number of frames after t that the host has passed.
    void arrive(Dots t);
    // The real moment at which the host reaches machine time t (rounded up, so a wake-up is
    // never early).
    Real::time_point when(Dots t) const;

private:
    Clock(bool v, Host* host) : virtual_(v), host_(host), origin_(host_real()) {}
    Real::time_point host_real() const { return host_ ? host_->now() : Real::now(); }
    Dots host_now() const;

    bool virtual_;
    Host* host_;  // none: the steady clock
    Real::time_point origin_;
    Dots now_ = 0;
};

}

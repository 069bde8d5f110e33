// SPDX-License-Identifier: MIT
// The emulated PC: the parts of a PC with a VGA that the demo uses, and nothing else.
// Its platform calls return at the same machine times as the hardware's would; waiting
// costs no CPU, since a poll that would see nothing new sleeps until the next edge.
#pragma once

#include "clock.h"
#include "keyboard.h"
#include "screen.h"
#include "vga.h"

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace host {

// Thrown when the demo waits for a key on the virtual clock and the screen gave none, though
// it was shown the frame due.
struct NoKey : std::runtime_error {
    NoKey() : std::runtime_error("the demo waits for a key and none can come") {}
};

class Machine {
public:
    Machine(Clock clock, Screen& screen);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Runs the demo on this machine.
    void run();

    const Vga& vga() const { return vga_; }
    Dots now() const { return time_; }
    long stores() const { return stores_; }
    // How many times the demo asked whether a key is waiting.
    long keyhits() const { return keyhits_; }
    Keyboard& keys() { return keys_; }
    // See every port write and every video-memory store, for tests of what the demo tells
    // the hardware.
    std::function<void(uint16_t, uint8_t)> on_out;
    std::function<void(uint16_t, uint8_t)> on_store;

    // The platform calls.
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t v);
    void video(uint16_t ax);
    uint8_t getkey();
    uint8_t keyhit();
    void vpoke(uint16_t offs, uint8_t v);
    void print(const char* s);

    // The one machine the platform calls reach.
    static Machine& current();

private:
    void pass_edges();
    void sleep_until(Dots t, bool key_ends = false);
    void rest(Dots t);
    void wait_for_key();

    Clock clock_;
    Dots time_ = 0;  // the machine's time, which moves only when it waits
    Screen& screen_;
    Vga vga_;
    Keyboard keys_;
    Change changed_;        // since the last frame the screen was shown
    Dots shown_edge_ = 0;   // the last edge at which the screen was served
    Dots catch_up_ = 0;     // frames up to this time were slept through on purpose
    int last_status_ = -1;  // the last value read from 3DAh
    int repeats_ = 0;       // how many reads before this one gave that value too
    long stores_ = 0;
    long keyhits_ = 0;
};

}

// What shows the machine to a person (or a file), and where its keys come from.
// A screen knows nothing of the demo: it sees console text, mode switches and frames.
#pragma once

#include "clock.h"
#include "keyboard.h"
#include "vga.h"

#include <string_view>

namespace host {

// Thrown by a screen to end the program at once (Ctrl-C, a closed window): every
// destructor on the way out gives back what it took, and the process exits with `status`.
struct Exit {
    int status;
};

class Screen {
public:
    virtual ~Screen() = default;

    virtual void print(std::string_view text) = 0;
    virtual void mode(Mode m) = 0;
    // A frame that differs from the last one handed over, at an edge of the retrace clock.
    virtual void show(const Vga& vga, Dots t) = 0;
    // Real time only: serve the screen and gather keys until a new key arrives or the deadline passes.
    virtual void wait(Keyboard& keys, Clock::Real::time_point deadline) = 0;
    // Gather keys that have arrived, without waiting.
    virtual void poll(Keyboard& keys) = 0;

    // Hooks for screens that act at the demo's key calls (the recorder): the n-th read
    // (counted from 1) before it takes a character, the n-th key test before it answers.
    virtual void before_read(long, const Vga&, Keyboard&) {}
    virtual void before_test(long, const Vga&, Keyboard&) {}
};

}

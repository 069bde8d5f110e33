// SPDX-License-Identifier: MIT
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

// What changed since the last frame a screen was shown.
struct Change {
    bool dac = false, vram = false;
    // A palette step: new colours on an unchanged picture.
    bool step() const { return dac && !vram; }
};

class Screen {
public:
    using Time = Clock::Real::time_point;

    virtual ~Screen() = default;

    virtual void print(std::string_view text) = 0;
    virtual void mode(Mode m) = 0;
    // The frame at an edge of the retrace clock (machine time t), when something changed.
    virtual void show(const Vga& vga, Change changed, Dots t) = 0;
    // Gathers keys that have arrived and serves the screen, without waiting.
    virtual void poll(Keyboard& keys) = 0;
    // Sleeps until input may have arrived or `until` comes, whichever is first. Input on
    // descriptor `also` (another screen's: a window's display connection) ends it too.
    virtual void idle(Time until, int also = -1) = 0;
    // Whether anyone can see what is shown (not so of a minimised or covered window). While
    // nobody can, the machine wakes only a few times a second and catches up on return.
    virtual bool seen() const { return true; }
};

}

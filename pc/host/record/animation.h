// SPDX-License-Identifier: MIT
// Where a recording's frames go: each frame with the moment it starts, in dots of the machine's
// clock (a frame is 800 x 449 of them at any rate) from the start of the recording, so an
// encoder derives every frame's duration from the machine's own times and the clock's rate.
#pragma once

#include "machine/clock.h"
#include "machine/vga.h"

namespace host {

class Animation {
public:
    virtual ~Animation() = default;
    // Adds a frame that starts at `start`; frames come in order of their start.
    virtual void add(const Vga& frame, Dots start) = 0;
    // The last frame ends at `end`: writes what is left and puts the file in place.
    virtual void finish(Dots end) = 0;
};

}

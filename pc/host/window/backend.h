// SPDX-License-Identifier: MIT
// What puts the picture into the window: the window's own surface, an SDL renderer, or an
// OpenGL palette shader. The window screen hands each the picture as colour indices.
#pragma once

#include "machine/vga.h"

#include <cstdint>

namespace host::window {

struct Picture {
    const uint8_t* indices;  // w x h, row by row
    int w, h;
    const Colours8* colours;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Shows the picture in the largest 4:3 box of the window, on black; `fresh` when its
    // indices (or its size) differ from the last picture drawn.
    virtual void draw(const Picture& picture, bool fresh) = 0;
    // The window's size may have changed: the next draw lays the picture out anew.
    virtual void resized() = 0;
    // The window lost what it showed (uncovered): shows it again.
    virtual void exposed() = 0;
    // The display is gone: nothing is given back to it.
    virtual void abandon() {}
    // Whether the window system shows what is drawn (on Wayland, where no client is told it is
    // minimised or on a hidden workspace, the compositor's frame callbacks say so).
    virtual bool shown() { return true; }
};

}

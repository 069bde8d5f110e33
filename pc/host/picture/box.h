// SPDX-License-Identifier: MIT
// Where the picture goes on a screen of pixels: the largest 4:3 box that fits, centred, and
// the whole factor by which the frame is first enlarged with nearest sampling before linear
// filtering takes it to the box, so pixels stay sharp yet even.
#pragma once

#include "machine/vga.h"

namespace host::picture {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct Box {
    Rect rect;   // in the screen's real pixels
    int factor;  // the sharp enlargement, at least 1
};

// With `integer`, only whole multiples of the 4:3 size of the frame (320 x 240) are used.
Box fit(int width, int height, bool integer, int source_width = host::width, int source_height = host::height);

}

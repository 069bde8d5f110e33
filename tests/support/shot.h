// SPDX-License-Identifier: MIT
// A picture read back from a screen (an X window, a Wayland output), and how far it is from
// the frame the demo shows.
#pragma once

#include "fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace test {

struct Shot {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // 0xRRGGBB, row by row
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    bool operator==(const Shot&) const = default;
};

// Where the picture is in a shot.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The picture's box in a window of w x h: 4:3, as large as fits (with `integer`, a whole
// multiple of 320 x 240), centred.
inline Rect box_in(int w, int h, bool integer = false)
{
    int bw = std::min(w, h * 4 / 3), bh = bw * 3 / 4;
    if (integer) {
        int k = std::max(1, std::min(w / 320, h / 240));
        bw = 320 * k;
        bh = 240 * k;
    }
    return {(w - bw) / 2, (h - bh) / 2, bw, bh};
}

// How many frame pixels, each at its centre in `box`, are more than `tolerance` in a component
// off the colour `dac` gives them, counted up to `enough`. A shot too small for the box (the
// window went away meanwhile) has every pixel wrong.
inline int wrong_pixels(const Shot& s, Rect box, const host::Dac& dac, int tolerance = 0, int enough = host::pixels)
{
    if (s.w < box.x + box.w || s.h < box.y + box.h)
        return host::pixels;
    host::Colours8 colours = shown(dac);
    int wrong = 0;
    for (int y = 0; y < 200 && wrong < enough; y++)
        for (int x = 0; x < 320 && wrong < enough; x++) {
            uint32_t got = s.at(box.x + int((x + 0.5) * box.w / 320), box.y + int((y + 0.5) * box.h / 200));
            uint32_t want = colours[size_t(index_at(x, y))].xrgb();
            bool off = false;
            for (int shift : {0, 8, 16})
                off |= std::abs(int(got >> shift & 0xff) - int(want >> shift & 0xff)) > tolerance;
            wrong += off;
        }
    return wrong;
}

// Whether every frame pixel is as `dac` shows it: stops at the first that is not, so that a
// search through the palette's steps stays quick in a slow (sanitized) build.
inline bool shows(const Shot& s, Rect box, const host::Dac& dac, int tolerance = 0)
{
    return wrong_pixels(s, box, dac, tolerance, 1) == 0;
}

}

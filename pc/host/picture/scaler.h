// SPDX-License-Identifier: MIT
// Sharp scaling: an image enlarged by a whole factor with nearest sampling, then filtered
// linearly to the final size, done in one pass over precomputed taps. Pixels stay sharp
// yet even, and the colour at the centre of every source pixel is exact.
#pragma once

#include "machine/vga.h"

#include <cstdint>
#include <vector>

namespace host::picture {

// Where one output pixel (a column or a row) takes its colour from: source pixels a and b,
// b weighing `w` of 256.
struct Tap {
    int a, b;
    uint32_t w;
    bool operator==(const Tap&) const = default;
};

// The taps of `size` output pixels from `source` pixels enlarged `factor` times.
std::vector<Tap> taps(int source, int size, int factor);

class Scaler {
public:
    // A source of sw x sh pixels shown at w x h, first enlarged `factor` times.
    void layout(int sw, int sh, int w, int h, int factor);
    // Writes the w x h image of 0xFFRRGGBB pixels; `pitch` counts pixels from one row of
    // `out` to the next.
    void scale(const uint32_t* source, uint32_t* out, int pitch);
    // The same from colour indices and the colours they stand for.
    void scale(const uint8_t* indices, const Colours8& colours, uint32_t* out, int pitch);

    int width() const { return int(cols_.size()); }
    int height() const { return int(rows_.size()); }

private:
    int sw_ = 0, sh_ = 0;
    std::vector<Tap> cols_, rows_;
    std::vector<uint32_t> wide_;    // each source row already scaled to the final width
    std::vector<uint32_t> source_;  // the indices' colours, for the second form
};

}

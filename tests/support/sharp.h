// SPDX-License-Identifier: MIT
// Sharp scaling worked out plainly, pixel by pixel: the picture enlarged a whole factor with
// nearest sampling, then filtered to the final size. The reference the scalers and every
// screen or video that shows them are checked against.
#pragma once

#include "machine/vga.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace test {

// Output pixel i of `size` taken from `source` pixels enlarged `factor` times: the two source
// pixels and the second one's weight in 256ths, as the nearest-then-linear enlargement gives.
struct Sample {
    int a, b, w;
};

inline Sample sample(int i, int source, int size, int factor)
{
    int big = source * factor;
    double u = std::clamp((i + 0.5) * big / size - 0.5, 0.0, double(big - 1));
    int m = int(u);
    int a = m / factor, b = std::min(m + 1, big - 1) / factor;
    return {a, b, a == b ? 0 : int(std::lround((u - m) * 256))};
}

inline int mix(int p, int q, int w) { return (p * (256 - w) + q * w) >> 8; }

// Across first, each row of the source to the final width, then down; 0xffRRGGBB.
inline std::vector<uint32_t> sharp(const std::vector<uint8_t>& src, int sw, int sh, const host::Colours8& c, int w,
                                   int h, int factor)
{
    using host::Colour8;
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++) {
        Sample sy = sample(y, sh, h, factor);
        for (int x = 0; x < w; x++) {
            Sample sx = sample(x, sw, w, factor);
            auto across = [&](int row, uint8_t Colour8::*ch) {
                const uint8_t* r = &src[size_t(row) * size_t(sw)];
                return mix(c[r[sx.a]].*ch, c[r[sx.b]].*ch, sx.w);
            };
            auto down = [&](uint8_t Colour8::*ch) { return mix(across(sy.a, ch), across(sy.b, ch), sy.w); };
            out[size_t(y) * size_t(w) + size_t(x)] = 0xff000000u | uint32_t(down(&Colour8::r)) << 16 |
                                                     uint32_t(down(&Colour8::g)) << 8 | uint32_t(down(&Colour8::b));
        }
    }
    return out;
}

}

// SPDX-License-Identifier: MIT
#include "scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host::picture {

namespace {

// Blends red and blue in one multiplication. A component times 256 is at most 0xFF00, so blue
// cannot carry into red 16 bits above, and the masks drop the fractions. `w` must be 0 to 256.
inline uint32_t blend(uint32_t p, uint32_t q, uint32_t w)
{
    uint32_t rb = ((p & 0xff00ff) * (256 - w) + (q & 0xff00ff) * w) >> 8 & 0xff00ff;
    uint32_t g = ((p & 0x00ff00) * (256 - w) + (q & 0x00ff00) * w) >> 8 & 0x00ff00;
    return 0xff000000u | rb | g;
}

}

std::vector<Tap> taps(int source, int size, int factor)
{
    std::vector<Tap> t;
    int big = source * factor;
    for (int i = 0; i < size; i++) {
        // Maps the output pixel's centre into the enlarged image, clamped at the edges. For 320
        // pixels at factor 4 shown at 1440, output 4 gives u = 3.5: a = 0, b = 1, w = 128.
        double u = std::clamp((i + 0.5) * big / size - 0.5, 0.0, double(big - 1));
        int m = int(u);
        int a = m / factor, b = std::min(m + 1, big - 1) / factor;
        // Both neighbours often lie in the same source pixel; weight 0 then lets scale() copy
        // instead of blend.
        uint32_t w = a == b ? 0 : uint32_t(std::lround((u - m) * 256));
        t.push_back({a, b, w});
    }
    return t;
}

void Scaler::layout(int sw, int sh, int w, int h, int factor)
{
    sw_ = sw;
    sh_ = sh;
    cols_ = taps(sw, w, factor);
    rows_ = taps(sh, h, factor);
    wide_.resize(size_t(sh) * size_t(w));
}

void Scaler::scale(const uint8_t* indices, const Colours8& colours, uint32_t* out, int pitch)
{
    uint32_t table[dac_entries];
    for (int i = 0; i < dac_entries; i++)
        table[i] = colours[size_t(i)].xrgb();
    source_.resize(size_t(sw_) * size_t(sh_));
    for (size_t i = 0; i < source_.size(); i++)
        source_[i] = table[indices[i]];
    scale(source_.data(), out, pitch);
}

void Scaler::scale(const uint32_t* source, uint32_t* out, int pitch)
{
    size_t w = cols_.size();
    // Scaling across first means each source row is widened once, however many output rows draw on
    // it.
    for (int y = 0; y < sh_; y++) {
        const uint32_t* src = source + size_t(y) * size_t(sw_);
        uint32_t* row = &wide_[size_t(y) * w];
        for (size_t x = 0; x < w; x++) {
            const Tap& t = cols_[x];
            row[x] = t.w ? blend(src[t.a], src[t.b], t.w) : src[t.a];
        }
    }
    for (size_t y = 0; y < rows_.size(); y++) {
        const Tap& t = rows_[y];
        const uint32_t* a = &wide_[size_t(t.a) * w];
        uint32_t* dst = out + y * size_t(pitch);
        // Weight 0 means the output row is one widened row unchanged.
        if (!t.w) {
            std::memcpy(dst, a, w * 4);
            continue;
        }
        const uint32_t* b = &wide_[size_t(t.b) * w];
        for (size_t x = 0; x < w; x++)
            dst[x] = blend(a[x], b[x], t.w);
    }
}

}

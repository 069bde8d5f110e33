// SPDX-License-Identifier: MIT
#include "yuv_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {

namespace {

// Y, Cb and Cr of an 8-bit R'G'B' colour by BT.709, in the 16-235 and 16-240 ranges.
std::array<uint8_t, 3> bt709(const Colour8& c)
{
    double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    auto byte = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    return {byte(16 + y * 219 / 255), byte(128 + (c.b - y) / 1.8556 * 224 / 255),
            byte(128 + (c.r - y) / 1.5748 * 224 / 255)};
}

inline uint8_t blend(uint32_t p, uint32_t q, uint32_t w) { return uint8_t((p * (256 - w) + q * w) >> 8); }

}

YuvScaler::YuvScaler(int width, int height, int factor)
    : width_(width),
      height_(height),
      cols_(picture::taps(host::width, width, factor)),
      rows_(picture::taps(host::height, height, factor))
{
    for (auto& w : wide_)
        w.resize(size_t(host::height) * size_t(width));
    for (auto& p : pair_)
        p.resize(size_t(width));
}

void YuvScaler::blend_row(int component, int y, uint8_t* out) const
{
    const picture::Tap& t = rows_[size_t(y)];
    const uint8_t* a = &wide_[component][size_t(t.a) * size_t(width_)];
    if (!t.w) {
        std::memcpy(out, a, size_t(width_));
        return;
    }
    const uint8_t* b = &wide_[component][size_t(t.b) * size_t(width_)];
    for (int x = 0; x < width_; x++)
        out[x] = blend(a[x], b[x], t.w);
}

void YuvScaler::scale(const uint8_t* vram, const Colours8& colours, uint8_t* const planes[3], const int pitches[3])
{
    std::array<uint8_t, 3> table[dac_entries];
    for (int i = 0; i < dac_entries; i++)
        table[i] = bt709(colours[size_t(i)]);
    for (int y = 0; y < host::height; y++) {
        const uint8_t* src = vram + size_t(y) * host::width;
        for (int c = 0; c < 3; c++) {
            uint8_t* row = &wide_[c][size_t(y) * size_t(width_)];
            for (int x = 0; x < width_; x++) {
                const picture::Tap& t = cols_[size_t(x)];
                uint8_t p = table[src[t.a]][size_t(c)];
                row[x] = t.w ? blend(p, table[src[t.b]][size_t(c)], t.w) : p;
            }
        }
    }
    for (int y = 0; y < height_; y++)
        blend_row(0, y, planes[0] + size_t(y) * size_t(pitches[0]));
    for (int c = 1; c < 3; c++)
        for (int y = 0; y < height_ / 2; y++) {
            blend_row(c, 2 * y, pair_[0].data());
            blend_row(c, 2 * y + 1, pair_[1].data());
            uint8_t* out = planes[c] + size_t(y) * size_t(pitches[c]);
            const uint8_t *p = pair_[0].data(), *q = pair_[1].data();
            for (int x = 0; x < width_ / 2; x++)
                out[x] = uint8_t((p[2 * x] + p[2 * x + 1] + q[2 * x] + q[2 * x + 1] + 2) >> 2);
        }
}

}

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
    // The weights add up to 1, so a grey has y equal to its r, g and b and both chroma bytes come
    // out at 128. White gives 16 + 219 = 235.
    double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    auto byte = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    // The divisors are twice 1 - 0.0722 and twice 1 - 0.2126, which bring each colour difference
    // into -127.5 to 127.5. Pure blue has y = 18.4, so Cb is 128 + 127.5 * 224 / 255 = 240.
    return {byte(16 + y * 219 / 255), byte(128 + (c.b - y) / 1.8556 * 224 / 255),
            byte(128 + (c.r - y) / 1.5748 * 224 / 255)};
}

// w is q's share out of 256 and must not exceed it, or 256 - w wraps. The 32-bit product also has
// room for the chroma sums, which are wider than a byte.
inline uint32_t blend(uint32_t p, uint32_t q, uint32_t w) { return (p * (256 - w) + q * w) >> 8; }

inline uint32_t at(const uint8_t* row, const picture::Tap& t)
{
    return t.w ? blend(row[t.a], row[t.b], t.w) : row[t.a];
}

// Output row y of a component, from its rows at the final width (or half of it).
template <class T>
void vertical(const std::vector<T>& wide, size_t w, const picture::Tap& t, T* out)
{
    const T* a = &wide[size_t(t.a) * w];
    // With no weight on the second row, the row is copied as it is and t.b is not used.
    if (!t.w) {
        std::memcpy(out, a, w * sizeof(T));
        return;
    }
    const T* b = &wide[size_t(t.b) * w];
    for (size_t x = 0; x < w; x++)
        out[x] = T(blend(a[x], b[x], t.w));
}

}

YuvScaler::YuvScaler(int width, int height, int factor)
    : width_(width),
      height_(height),
      cols_(picture::taps(host::width, width, factor)),
      rows_(picture::taps(host::height, height, factor))
{
    // The buffers keep the frame's height, as scale() widens the rows first and blends them
    // downwards afterwards.
    luma_.resize(size_t(host::height) * size_t(width));
    for (auto& c : chroma_)
        c.resize(size_t(host::height) * size_t(width / 2));
    for (auto& p : pair_)
        p.resize(size_t(width / 2));
    // The index list is filled only when no column needs blending. scale() takes an empty list as
    // the sign that it must blend across.
    if (std::all_of(cols_.begin(), cols_.end(), [](const picture::Tap& t) { return t.w == 0; }))
        for (const picture::Tap& t : cols_)
            columns_.push_back(uint16_t(t.a));
}

// Each frame row at the final width first: luma per pixel, and each chroma component as the
// sum of the two pixels a chroma sample covers across; then the rows down.
void YuvScaler::scale(const uint8_t* vram, const Colours8& colours, uint8_t* const planes[3], const int pitches[3])
{
    uint8_t table[3][dac_entries];
    for (int i = 0; i < dac_entries; i++) {
        std::array<uint8_t, 3> yuv = bt709(colours[size_t(i)]);
        for (int c = 0; c < 3; c++)
            table[c][i] = yuv[size_t(c)];
    }
    const size_t w = size_t(width_), half = w / 2;
    uint8_t row[3][host::width];
    for (int y = 0; y < host::height; y++) {
        const uint8_t* src = vram + size_t(y) * host::width;
        for (int c = 0; c < 3; c++)
            for (int x = 0; x < host::width; x++)
                row[c][x] = table[c][src[x]];
        uint8_t* l = &luma_[size_t(y) * w];
        uint16_t *cb = &chroma_[0][size_t(y) * half], *cr = &chroma_[1][size_t(y) * half];
        // Blending is done on converted components, not on palette indices, since values between
        // two indices mean nothing as colours.
        if (columns_.empty()) {
            for (size_t x = 0; x < w; x++)
                l[x] = uint8_t(at(row[0], cols_[x]));
            // The two pixels are added but not halved: the sum can pass 255, hence 16 bits, and
            // the division waits for the last step.
            for (size_t x = 0; x < half; x++) {
                cb[x] = uint16_t(at(row[1], cols_[2 * x]) + at(row[1], cols_[2 * x + 1]));
                cr[x] = uint16_t(at(row[2], cols_[2 * x]) + at(row[2], cols_[2 * x + 1]));
            }
            continue;
        }
        const uint16_t* from = columns_.data();
        for (size_t x = 0; x < w; x++)
            l[x] = row[0][from[x]];
        for (size_t x = 0; x < half; x++) {
            cb[x] = uint16_t(row[1][from[2 * x]] + row[1][from[2 * x + 1]]);
            cr[x] = uint16_t(row[2][from[2 * x]] + row[2][from[2 * x + 1]]);
        }
    }
    for (int y = 0; y < height_; y++)
        vertical(luma_, w, rows_[size_t(y)], planes[0] + size_t(y) * size_t(pitches[0]));
    for (int c = 0; c < 2; c++)
        for (int y = 0; y < height_ / 2; y++) {
            // Output chroma row y covers luma rows 2y and 2y + 1, so row 3 is made from rows 6 and
            // 7.
            vertical(chroma_[c], half, rows_[size_t(2 * y)], pair_[0].data());
            vertical(chroma_[c], half, rows_[size_t(2 * y + 1)], pair_[1].data());
            uint8_t* __restrict out = planes[c + 1] + size_t(y) * size_t(pitches[c + 1]);
            const uint16_t* __restrict p = pair_[0].data(), * __restrict q = pair_[1].data();
            // Each of p and q already holds two pixels, so this is the mean of four, the 2
            // rounding it to nearest: sums 401 and 402 give 805 >> 2 = 201.
            for (size_t x = 0; x < half; x++)
                out[x] = uint8_t((p[x] + q[x] + 2) >> 2);
        }
}

}

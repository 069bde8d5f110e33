// SPDX-License-Identifier: MIT
// The frame sharp-scaled as the window shows it, straight into BT.709 YUV 4:2:0 (limited
// range) for the video encoders: each colour of the palette converted once, then blended
// with the same taps as picture::Scaler, each chroma sample the mean of its 2 x 2 pixels.
#pragma once

#include "machine/vga.h"
#include "picture/scaler.h"

#include <cstdint>
#include <vector>

namespace host {

class YuvScaler {
public:
    // The 320 x 200 frame at width x height (both even), first enlarged `factor` times.
    YuvScaler(int width, int height, int factor);
    // Writes the three planes (Y, then Cb and Cr at half the size each way).
    void scale(const uint8_t* vram, const Colours8& colours, uint8_t* const planes[3], const int pitches[3]);

private:
    void blend_row(int component, int y, uint8_t* out) const;

    int width_, height_;
    std::vector<picture::Tap> cols_, rows_;
    std::vector<uint8_t> wide_[3];  // Y, Cb, Cr of each frame row already at the final width
    std::vector<uint8_t> pair_[2];  // two output rows of a chroma component, before they are halved
};

}

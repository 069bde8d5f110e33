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
    int width_, height_;
    std::vector<picture::Tap> cols_, rows_;
    std::vector<uint16_t> columns_;    // where every column is one frame column (a whole factor across)
    std::vector<uint8_t> luma_;        // each frame row's Y at the final width
    std::vector<uint16_t> chroma_[2];  // and its Cb and Cr, each sample the sum of two pixels across
    std::vector<uint16_t> pair_[2];    // two output rows of a chroma component, before they are halved
};

}

// SPDX-License-Identifier: MIT
// Sharp scaling from colour indices, with the same pixels as Scaler. While the layout and the
// picture stay the same, every output pixel shows a fixed blend of at most four source pixels
// with fixed weights, and a picture has only some thousands of distinct blends: a palette
// step works out each blend once, then looks one up per output pixel. A picture that has
// just changed (one being painted changes at every frame) is scaled directly instead, and
// its blends are found at the first frame that shows it again.
#pragma once

#include "machine/vga.h"
#include "scaler.h"

#include <cstdint>
#include <span>
#include <vector>

namespace host::picture {

// Where 32-bit pixels keep their 8-bit components, and the bits set in every one (alpha).
struct PixelFormat {
    int r_shift = 16, g_shift = 8, b_shift = 0;
    uint32_t fill = 0xff000000u;

    uint32_t pack(uint32_t r, uint32_t g, uint32_t b) const
    {
        return fill | r << r_shift | g << g_shift | b << b_shift;
    }
    bool operator==(const PixelFormat&) const = default;
};

class IndexedScaler {
public:
    // A source of sw x sh indices shown at w x h, first enlarged `factor` times.
    void layout(int sw, int sh, int w, int h, int factor);
    // New indices, sw x sh: needed after layout() and whenever they change.
    void picture(const uint8_t* indices);
    // Writes the w x h image; `pitch` counts pixels from one row of `out` to the next.
    void scale(const Colours8& colours, uint32_t* out, int pitch, PixelFormat format = {});

    int width() const { return int(cols_.size()); }
    int height() const { return int(rows_.size()); }
    // How many distinct blends the picture has, once they are known.
    size_t blends() const { return blends_.size(); }

private:
    // The upper row's two source pixels p and q, the lower row's r and s, and the weights of
    // the right one (wx) and of the lower row (wy), each of 256.
    struct Blend {
        uint8_t p, q, r, s;
        uint16_t wx, wy;
    };
    // Beyond this many blends (a picture of noise) the direct way is the quicker.
    static constexpr size_t most_blends = 65536;
    // Rows whose runs of one blend are this long on average are filled run by run.
    static constexpr size_t min_run = 6;

    struct Run {
        uint16_t id, length;
    };
    bool find_blends();
    void find_runs();
    void scale_directly(const Colours8& colours, uint32_t* out, int pitch, PixelFormat format);

    int sw_ = 0, sh_ = 0;
    std::vector<Tap> cols_, rows_;
    std::vector<uint8_t> indices_;
    bool changed_ = true;  // the picture changed since the last frame
    bool known_ = false;   // blends_ and ids_ are the picture's
    bool too_many_ = false;
    Scaler direct_;
    std::vector<Blend> blends_;
    std::vector<uint16_t> ids_;       // each output pixel's blend
    std::vector<Run> runs_;           // and the same in runs along each row
    std::vector<uint32_t> row_runs_;  // where each row's runs begin (none: looked up pixel by pixel)
    std::vector<uint32_t> colours_;   // each blend's colour at this step
};

}

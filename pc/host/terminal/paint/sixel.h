// SPDX-License-Identifier: MIT
// The frame as a sixel image, for terminals that draw them. The pixels are encoded once; each
// palette step sends the same body again after new colour definitions, so only those are rebuilt.
#pragma once

#include "machine/vga.h"

#include <bitset>
#include <string>
#include <string_view>

namespace host::term {

// Black pixels right of and below the picture, so that the image ends where a cell does: some
// terminals (mlterm) show the rest of a cell that an image covers in part in their own
// background colour. They take a colour register beyond the DAC's 256.
struct Margin {
    int right = 0, bottom = 0;
};
inline constexpr int margin_register = dac_entries;

class SixelImage {
public:
    // The frame `vram` enlarged with nearest sampling to `width` x `height` pixels, and the margin.
    void pixels(const uint8_t* vram, int width, int height, Margin margin = {});
    // The whole image: the definitions of the entries the picture shows, in `dac`, then the body.
    void write(const Dac& dac, std::string& out) const;

    std::string_view body() const { return body_; }
    int width() const { return width_; }  // with the margin
    int height() const { return height_; }

private:
    std::string body_;
    std::bitset<dac_entries + 1> used_;  // the DAC's entries, and the margin's register
    int width_ = 0, height_ = 0;
};

// A sixel colour component: percent of full scale, from a 6-bit DAC value.
constexpr int sixel_percent(uint8_t v) { return (v * 100 + 31) / 63; }

}

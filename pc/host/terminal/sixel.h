// SPDX-License-Identifier: MIT
// The frame as a sixel image, for terminals that draw them. The pixels are encoded once; each
// palette step sends the same body again after new colour definitions, so only those are rebuilt.
#pragma once

#include "machine/vga.h"

#include <bitset>
#include <string>
#include <string_view>

namespace host::term {

class SixelImage {
public:
    // The frame `vram` enlarged with nearest sampling to `width` x `height` pixels.
    void pixels(const uint8_t* vram, int width, int height);
    // The whole image: the definitions of the entries the picture shows, in `dac`, then the body.
    void write(const Dac& dac, std::string& out) const;

    std::string_view body() const { return body_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::string body_;
    std::bitset<dac_entries> used_;
    int width_ = 0, height_ = 0;
};

// A sixel colour component: percent of full scale, from a 6-bit DAC value.
constexpr int sixel_percent(uint8_t v) { return (v * 100 + 31) / 63; }

}

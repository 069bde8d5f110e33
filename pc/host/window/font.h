// SPDX-License-Identifier: MIT
// The console font of the window's text console: an 8 x 16 bitmap font in PSF format
// (version 1 or 2, gzip-compressed or not), its glyphs looked up by Unicode through the
// font's own table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host::window {

class Font {
public:
    // Throws std::runtime_error naming the file and what is wrong with it: it cannot be read,
    // is no PSF font, has glyphs of another size, or is cut short.
    explicit Font(const std::string& file);
    // The 16 rows of the glyph for a code page 437 character, the leftmost pixel the top bit.
    const uint8_t* glyph(uint8_t cp437) const { return &glyphs_[size_t(map_[cp437]) * 16]; }

private:
    std::vector<uint8_t> glyphs_;
    std::array<uint16_t, 256> map_{};
};

// Where the console font is looked for: $QUOREN_FONT, then Debian's console fonts.
std::string find_font();

}

// SPDX-License-Identifier: MIT
// The text console in a window, for a demo started with no terminal: 80 x 25 characters of
// an 8 x 16 console font, light grey on black, as a VGA's text mode shows them.
#pragma once

#include "font.h"
#include "machine/vga.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host::window {

class Console {
public:
    static constexpr int cols = 80, rows = 25, width = cols * 8, height = rows * 16;

    // Writes text as a DOS console does: "\n" starts a new line, the screen scrolls.
    void write(std::string_view text);
    // The screen as width x height colour indices: 0 the background, 1 the text.
    void render(const Font& font, std::vector<uint8_t>& pixels) const;
    // What those indices show: black and light grey.
    static Colours8 colours()
    {
        Colours8 c{};
        c[1] = {0xaa, 0xaa, 0xaa};
        return c;
    }

private:
    std::array<uint8_t, cols* rows> cells_ = [] {
        std::array<uint8_t, cols * rows> a;
        a.fill(' ');
        return a;
    }();
    int x_ = 0, y_ = 0;
};

}

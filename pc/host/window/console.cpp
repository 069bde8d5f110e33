// SPDX-License-Identifier: MIT
#include "console.h"

#include <algorithm>

namespace host::window {

void Console::write(std::string_view text)
{
    for (char c : text) {
        if (c == '\n') {
            x_ = 0;
            y_++;
        } else if (c == '\r') {
            x_ = 0;
        } else {
            cells_[size_t(y_ * cols + x_)] = uint8_t(c);
            // Wraps as soon as the last column is filled, so a newline right after a full row
            // leaves an empty one.
            if (++x_ == cols) {
                x_ = 0;
                y_++;
            }
        }
        // One character moves y_ down by at most one row, so a single scroll brings it back in
        // range before the next cell is written.
        if (y_ == rows) {
            std::copy(cells_.begin() + cols, cells_.end(), cells_.begin());
            std::fill(cells_.end() - cols, cells_.end(), ' ');
            y_--;
        }
    }
}

void Console::render(const Font& font, std::vector<uint8_t>& pixels) const
{
    pixels.assign(size_t(width) * height, 0);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            const uint8_t* g = font.glyph(cells_[size_t(r * cols + c)]);
            // Bit 7 is the leftmost pixel: the cell at row 1, column 2 starts at pixel row 16,
            // column 16.
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 8; x++)
                    if (g[y] & (0x80 >> x))
                        pixels[size_t((r * 16 + y) * width + c * 8 + x)] = 1;
        }
}

}

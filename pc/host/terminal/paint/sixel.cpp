// SPDX-License-Identifier: MIT
#include "sixel.h"

#include "picture/nearest.h"

#include <vector>

namespace host::term {

namespace {

// A run of one sixel character, repeated with "!N" where that is shorter.
void run(std::string& out, char c, int n)
{
    if (n > 3) {
        out += '!';
        out += std::to_string(n);
        out += c;
    } else {
        out.append(size_t(n), c);
    }
}

}

void SixelImage::pixels(const uint8_t* vram, int width, int height, Margin margin)
{
    width_ = width + margin.right;
    height_ = height + margin.bottom;
    body_.clear();
    used_.reset();
    NearestRows rows(width, height);
    // Colour indices, with the margin's register after the DAC's.
    std::vector<uint16_t> band(size_t(width_) * 6, uint16_t(margin_register));
    std::vector<uint8_t> bits(static_cast<size_t>(width_));
    for (int top = 0; top < height_; top += 6) {
        int n = std::min(6, height_ - top);
        std::bitset<dac_entries + 1> here;
        for (int k = 0; k < n; k++) {
            uint16_t* line = &band[size_t(k * width_)];
            std::fill_n(line, width_, uint16_t(margin_register));
            if (top + k < height) {
                const uint8_t* r = rows.row(vram, top + k);
                std::copy(r, r + width, line);
            }
            for (int x = 0; x < width_; x++)
                here.set(line[x]);
        }
        used_ |= here;
        // Each colour of the band in its own pass over the band, back to its start ("$").
        bool first = true;
        for (int c = 0; c <= dac_entries; c++) {
            if (!here[size_t(c)])
                continue;
            int last = 0;  // one past the last column this colour shows in
            for (int x = 0; x < width_; x++) {
                uint8_t b = 0;
                for (int k = 0; k < n; k++)
                    b |= uint8_t((band[size_t(k * width_ + x)] == c) << k);
                bits[size_t(x)] = b;
                if (b)
                    last = x + 1;
            }
            if (!first)
                body_ += '$';
            first = false;
            body_ += '#';
            body_ += std::to_string(c);
            for (int x = 0; x < last;) {
                int e = x;
                while (e < last && bits[size_t(e)] == bits[size_t(x)])
                    e++;
                run(body_, char('?' + bits[size_t(x)]), e - x);
                x = e;
            }
        }
        if (top + 6 < height_)
            body_ += '-';
    }
}

void SixelImage::write(const Dac& dac, std::string& out) const
{
    // Square pixels, the image's size stated, and pixels not drawn left as they are.
    out += "\x1bP0;1;0q\"1;1;" + std::to_string(width_) + ";" + std::to_string(height_);
    if (used_[margin_register])
        out += "#" + std::to_string(margin_register) + ";2;0;0;0";
    for (int c = 0; c < dac_entries; c++) {
        if (!used_[size_t(c)])
            continue;
        Colour6 v = dac[size_t(c)];
        out += '#' + std::to_string(c) + ";2;" + std::to_string(sixel_percent(v.r)) + ";" +
               std::to_string(sixel_percent(v.g)) + ";" + std::to_string(sixel_percent(v.b));
    }
    out += body_;
    out += "\x1b\\";
}

}

// SPDX-License-Identifier: MIT
#include "console.h"

#include "keys/keys.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <zlib.h>

namespace host::window {

namespace {

std::vector<uint8_t> read_all(const std::string& file)
{
    gzFile f = gzopen(file.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot read the console font " + file);
    std::vector<uint8_t> data;
    uint8_t buf[8192];
    for (int n; (n = gzread(f, buf, sizeof buf)) > 0;)
        data.insert(data.end(), buf, buf + n);
    gzclose(f);
    return data;
}

}

Font::Font(const std::string& file)
{
    std::vector<uint8_t> d = read_all(file);
    auto bad = [&] { return std::runtime_error("the console font " + file + " is not an 8 x 16 PSF font"); };
    size_t count, size, header;
    std::vector<std::pair<char32_t, uint16_t>> table;  // code point, glyph
    auto u32 = [&](size_t at) {
        return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
    };
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        count = d[2] & 1 ? 512 : 256;
        size = d[3];
        header = 4;
        if (size != 16 || d.size() < header + count * 16)
            throw bad();
        for (size_t at = header + count * size, g = 0; d[2] & 2 && at + 1 < d.size() && g < count; at += 2) {
            uint16_t u = uint16_t(d[at] | d[at + 1] << 8);
            if (u == 0xffff)
                g++;
            else if (u != 0xfffe)
                table.push_back({u, uint16_t(g)});
        }
    } else if (d.size() >= 32 && u32(0) == 0x864ab572) {
        header = u32(8);
        count = u32(16);
        size = u32(20);
        if (size != 16 || u32(24) != 16 || u32(28) != 8 || d.size() < header + count * 16)
            throw bad();
        // Unicode entries in UTF-8, each glyph's list ended by FFh.
        for (size_t at = header + count * size, g = 0; u32(12) & 1 && at < d.size() && g < count;) {
            if (d[at] == 0xff) {
                g++;
                at++;
                continue;
            }
            int extra = d[at] < 0x80 ? 0 : d[at] < 0xe0 ? 1 : d[at] < 0xf0 ? 2 : 3;
            char32_t u = d[at] & (extra ? 0x3f >> extra : 0x7f);
            for (int i = 1; i <= extra && at + size_t(i) < d.size(); i++)
                u = u << 6 | (d[at + size_t(i)] & 0x3f);
            table.push_back({u, uint16_t(g)});
            at += size_t(extra) + 1;
        }
    } else {
        throw bad();
    }
    glyphs_.assign(d.begin() + long(header), d.begin() + long(header + count * 16));
    for (int c = 0; c < 256; c++) {
        char32_t u = keys::unicode(uint8_t(c));
        map_[size_t(c)] = uint16_t(c < int(count) && table.empty() ? c : 0);
        for (auto [code, g] : table)
            if (code == u) {
                map_[size_t(c)] = g;
                break;
            }
    }
}

std::string find_font()
{
    if (const char* f = std::getenv("QUOREN_FONT"))
        return f;
    for (const char* f : {"/usr/share/consolefonts/Lat15-VGA16.psf.gz", "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
                          "/usr/share/consolefonts/default8x16.psf.gz"})
        if (std::filesystem::exists(f))
            return f;
    throw std::runtime_error("no 8 x 16 console font found: install Debian's console-setup-linux or set QUOREN_FONT");
}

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
            if (++x_ == cols) {
                x_ = 0;
                y_++;
            }
        }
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
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 8; x++)
                    if (g[y] & (0x80 >> x))
                        pixels[size_t((r * 16 + y) * width + c * 8 + x)] = 1;
        }
}

}

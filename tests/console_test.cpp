// SPDX-License-Identifier: MIT
// The window's text console: text laid out as a DOS console lays it out (new lines, carriage
// returns, wrapping at 80 columns, scrolling after 25 rows) and drawn glyph by glyph, the
// leftmost pixel a glyph row's top bit, light grey on black as a VGA's text mode shows it.
#include "fixture.h"
#include "temp_dir.h"
#include "window/console.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

// A row of the glyph for character c: rows that tell characters apart, none its own mirror.
uint8_t glyph_row(int c, int y) { return uint8_t((c * 37 + y * 11) | 0x80) & uint8_t(~1); }

// A PSF1 font of 256 glyphs of 8 x 16 with no Unicode table: glyph n is character n.
std::string font_file(const test::TempDir& dir)
{
    std::string file = dir / "test.psf";
    std::ofstream f(file, std::ios::binary);
    f << '\x36' << '\x04' << '\x00' << '\x10';
    for (int c = 0; c < 256; c++)
        for (int y = 0; y < 16; y++)
            f << char(glyph_row(c, y));
    return file;
}

TEST(Console, TextLaidOutAndDrawnAsOnAVga)
{
    std::string line_of_85(85, 'x'), thirty_lines;
    for (int n = 0; n < 30; n++)
        thirty_lines += "line " + std::to_string(n) + "\n";
    std::vector<std::string> after_thirty;
    for (int n = 6; n < 30; n++)
        after_thirty.push_back("line " + std::to_string(n));
    // clang-format off
    struct { const char* what; std::string text; std::vector<std::string> rows; } cases[] = {
        {"new lines and a carriage return", "ab\ncd\re", {"ab", "ed"}},
        {"a line past the last column wraps", line_of_85, {std::string(80, 'x'), std::string(5, 'x')}},
        {"30 lines scroll the first six away, the cursor on the empty last row", thirty_lines, after_thirty},
        {"every character has a glyph of its own", "\x01\xb0\xdb\xff", {"\x01\xb0\xdb\xff"}},
    };
    // clang-format on
    test::TempDir dir;
    host::window::Font font(font_file(dir));
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::window::Console console;
        console.write(c.text);
        std::vector<uint8_t> px;
        console.render(font, px);
        ASSERT_EQ(px.size(), size_t(640 * 400));
        int wrong = 0, first = -1;
        for (int Y = 0; Y < 400; Y++)
            for (int X = 0; X < 640; X++) {
                size_t row = size_t(Y / 16), col = size_t(X / 8);
                int ch = row < c.rows.size() && col < c.rows[row].size() ? uint8_t(c.rows[row][col]) : ' ';
                int lit = glyph_row(ch, Y % 16) >> (7 - X % 8) & 1;
                if (px[size_t(Y * 640 + X)] != lit && wrong++ == 0)
                    first = Y * 640 + X;
            }
        EXPECT_EQ(wrong, 0) << "first at " << first % 640 << ", " << first / 640;
    }
    host::Colours8 colours = host::window::Console::colours();
    EXPECT_EQ(colours[0], (host::Colour8{0, 0, 0}));
    EXPECT_EQ(colours[1], (host::Colour8{test::eight(42), test::eight(42), test::eight(42)}));
}

}

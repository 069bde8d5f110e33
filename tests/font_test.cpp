// SPDX-License-Identifier: MIT
#include "window/font.h"

#include "temp_dir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A version 2 header for `count` glyphs of width x height, with a Unicode table if `table`.
Bytes psf2_header(uint32_t count, uint32_t width, uint32_t height, bool table)
{
    Bytes b;
    for (uint32_t v : {0x864ab572u, 0u, 32u, table ? 1u : 0u, count, height * ((width + 7) / 8), height, width})
        put32(b, v);
    return b;
}

// A glyph whose every row is `row`: different glyphs are told apart at a glance.
Bytes plain_glyph(uint8_t row) { return Bytes(16, row); }

// A glyph that shows its number in its first two rows, for fonts of more than 256 glyphs.
Bytes numbered_glyph(int g)
{
    Bytes b(16, 0);
    b[0] = uint8_t(g);
    b[1] = uint8_t(g >> 8);
    return b;
}

void write(const std::string& file, const Bytes& bytes)
{
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void write_gzip(const std::string& file, const Bytes& bytes)
{
    gzFile f = gzopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    gzwrite(f, bytes.data(), unsigned(bytes.size()));
    gzclose(f);
}

Bytes glyph_of(const host::window::Font& font, uint8_t c)
{
    const uint8_t* g = font.glyph(c);
    return Bytes(g, g + 16);
}

// Pictures of glyphs, one string a row, '#' a pixel that is set.
Bytes bitmap(const std::vector<std::string>& rows)
{
    Bytes b;
    for (const std::string& r : rows) {
        uint8_t v = 0;
        for (size_t x = 0; x < 8; x++)
            v |= r[x] == '#' ? uint8_t(0x80 >> x) : 0;
        b.push_back(v);
    }
    return b;
}

TEST(Font, FaultsAreNamedWithTheFile)
{
    test::TempDir dir;
    Bytes psf1_16 = {0x36, 0x04, 0x00, 16};
    for (int g = 0; g < 256; g++) {
        Bytes glyph = plain_glyph(uint8_t(g));
        psf1_16.insert(psf1_16.end(), glyph.begin(), glyph.end());
    }
    Bytes psf2_9x16 = psf2_header(1, 9, 16, false);
    psf2_9x16.resize(psf2_9x16.size() + 32);
    Bytes psf2_cut = psf2_header(4, 8, 16, false);
    psf2_cut.resize(psf2_cut.size() + 3 * 16 + 15);
    Bytes psf2_none = psf2_header(0, 8, 16, false);
    Bytes psf2_odd = psf2_header(1, 8, 16, false);
    psf2_odd[20] = 17;  // 17 bytes a glyph, for 16 rows of one byte
    Bytes psf2_long_header = psf2_header(1, 8, 16, false);
    psf2_long_header[11] = 0x40;  // a header of 1 GiB and 32 bytes
    Bytes psf2_many = psf2_header(65537, 8, 16, false);
    Bytes psf1_14 = {0x36, 0x04, 0x00, 14};
    psf1_14.resize(4 + 256 * 14);
    Bytes psf1_cut(psf1_16.begin(), psf1_16.end() - 1);

    // clang-format off
    const struct { const char* name; Bytes bytes; bool gzip; std::string problem; } cases[] = {
        {"empty.psf", {}, false, "is not a PSF font"},
        {"text.psf", {'h', 'e', 'l', 'l', 'o', '\n'}, false, "is not a PSF font"},
        {"psf1-header.psf", {0x36, 0x04, 0x00}, false, "is cut short (its header is incomplete)"},
        {"psf1-8x14.psf", psf1_14, false, "has glyphs of 8 x 14 pixels; the console needs 8 x 16"},
        {"psf1-cut.psf", psf1_cut, false, "is cut short (256 glyphs need 4100 bytes, it has 4099)"},
        {"psf2-header.psf", Bytes(psf2_cut.begin(), psf2_cut.begin() + 20), false,
         "is cut short (its header is incomplete)"},
        {"psf2-9x16.psf", psf2_9x16, false, "has glyphs of 9 x 16 pixels; the console needs 8 x 16"},
        {"psf2-odd.psf", psf2_odd, false, "is not a PSF font (its header does not add up)"},
        {"psf2-none.psf", psf2_none, false, "has 0 glyphs"},
        {"psf2-long-header.psf", psf2_long_header, false, "is not a PSF font (its header does not add up)"},
        {"psf2-many.psf", psf2_many, false, "has 65537 glyphs"},
        {"psf2-cut.psf", psf2_cut, false, "is cut short (4 glyphs need 96 bytes, it has 95)"},
        {"psf2-cut.psf.gz", psf2_cut, true, "is cut short (4 glyphs need 96 bytes, it has 95)"},
    };
    // clang-format on
    for (auto& c : cases) {
        std::string file = dir / c.name;
        c.gzip ? write_gzip(file, c.bytes) : write(file, c.bytes);
        try {
            host::window::Font font(file);
            ADD_FAILURE() << c.name << " was read as a font";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "the console font " + file + " " + c.problem);
        }
    }
    write(dir / "good.psf", psf1_16);
    EXPECT_EQ(glyph_of(host::window::Font(dir / "good.psf"), 0x41), plain_glyph(0x41));
}

TEST(Font, CompressedDataCutShortOrMissingFile)
{
    test::TempDir dir;
    Bytes font = psf2_header(256, 8, 16, false);
    for (int g = 0; g < 256; g++)
        for (int row = 0; row < 16; row++)
            font.push_back(uint8_t(g * 7 + row * 13));  // varied, so the compressed data is long
    write_gzip(dir / "whole.psf.gz", font);
    FILE* f = std::fopen((dir / "whole.psf.gz").c_str(), "rb");
    ASSERT_TRUE(f);
    Bytes gz(65536);
    gz.resize(std::fread(gz.data(), 1, gz.size(), f));
    std::fclose(f);
    gz.resize(gz.size() / 2);
    write(dir / "half.psf.gz", gz);
    try {
        host::window::Font cut(dir / "half.psf.gz");
        ADD_FAILURE() << "half a compressed font was read as a font";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(),
                  "the console font " + dir / "half.psf.gz" + " is cut short (its compressed data ends early)");
    }
    // The name as a terminal can show it: its control characters written out.
    try {
        host::window::Font none(dir / "no\x1b]0;x\x07.psf.gz");
        ADD_FAILURE() << "a missing file was read as a font";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), "cannot read the console font " + dir.path.string() +
                                "/no\\x1b]0;x\\x07.psf.gz: No such file or directory");
    }
}

// A version 2 font's table names each glyph's code points in UTF-8; combining sequences
// (after FEh) are no single character; a font without a table is code page 437 in order.
TEST(Font, GlyphsByTheFontsOwnTable)
{
    test::TempDir dir;
    Bytes font = psf2_header(4, 8, 16, true);
    for (uint8_t row : {0x00, 0x11, 0x22, 0x33}) {
        Bytes glyph = plain_glyph(row);
        font.insert(font.end(), glyph.begin(), glyph.end());
    }
    // glyph 0: '?'; glyph 1: 'A', then a sequence that also starts with 'e'; glyph 2: 'é'
    // (U+00E9), U+2588 (full block); glyph 3: 'e' and an overlong form of 'B' (no 'B').
    // clang-format off
    Bytes table = {'?', 0xff,
                   'A', 0xfe, 'e', 0xcc, 0x81, 0xff,
                   0xc3, 0xa9, 0xe2, 0x96, 0x88, 0xff,
                   'e', 0xc1, 0x82, 0xff};
    // clang-format on
    font.insert(font.end(), table.begin(), table.end());
    write_gzip(dir / "table.psf.gz", font);
    host::window::Font f(dir / "table.psf.gz");
    // clang-format off
    const struct { uint8_t cp437, row; } cases[] = {
        {'?', 0x00}, {'A', 0x11}, {0x82, 0x22}, {0xdb, 0x22}, {'e', 0x33}, {'B', 0x00}, {'Z', 0x00},
    };
    // clang-format on
    for (auto c : cases)
        EXPECT_EQ(glyph_of(f, c.cp437), plain_glyph(c.row)) << int(c.cp437);
}

// A version 1 font's table is the same in UCS-2 (FFFFh ends a glyph's list, FFFEh starts its
// sequences); with 512 glyphs it names glyphs past the first 256.
TEST(Font, Version1Table)
{
    test::TempDir dir;
    Bytes font = {0x36, 0x04, 0x03, 16};
    for (int g = 0; g < 512; g++) {
        Bytes glyph = numbered_glyph(g);
        font.insert(font.end(), glyph.begin(), glyph.end());
    }
    auto put16 = [&](uint16_t u) {
        font.push_back(uint8_t(u));
        font.push_back(uint8_t(u >> 8));
    };
    // glyph 0: 'A', then the sequence "B" + U+0301; glyph 1: 'B'; glyph 300: U+00E9; the rest none.
    for (int g = 0; g < 512; g++) {
        if (g == 0)
            for (uint16_t u : {0x41, 0xfffe, 0x42, 0x301})
                put16(u);
        if (g == 1)
            put16(0x42);
        if (g == 300)
            put16(0xe9);
        put16(0xffff);
    }
    write(dir / "v1.psf", font);
    host::window::Font f(dir / "v1.psf");
    // clang-format off
    const struct { uint8_t cp437; int glyph; } cases[] = {{'A', 0}, {'B', 1}, {0x82, 300}, {'C', 0}};
    // clang-format on
    for (auto c : cases)
        EXPECT_EQ(glyph_of(f, c.cp437), numbered_glyph(c.glyph)) << int(c.cp437);
}

// Debian's own VGA font (console-setup-linux): its glyphs are the VGA's, looked up through
// its table ('é' is not at the same place in it as in code page 437).
TEST(Font, DebiansVgaFont)
{
    host::window::Font f("/usr/share/consolefonts/Lat15-VGA16.psf.gz");
    // clang-format off
    EXPECT_EQ(glyph_of(f, 'A'), bitmap({
        "........",
        "........",
        "...#....",
        "..###...",
        ".##.##..",
        "##...##.",
        "##...##.",
        "#######.",
        "##...##.",
        "##...##.",
        "##...##.",
        "##...##.",
        "........",
        "........",
        "........",
        "........"}));
    EXPECT_EQ(glyph_of(f, 0x82), bitmap({
        "........",
        "........",
        "....##..",
        "...##...",
        "........",
        ".#####..",
        "##...##.",
        "#######.",
        "##......",
        "##......",
        "##...##.",
        ".#####..",
        "........",
        "........",
        "........",
        "........"}));
    // clang-format on
    EXPECT_EQ(glyph_of(f, 0xdb), Bytes(16, 0xff));  // the full block
}

}

// SPDX-License-Identifier: MIT
// The terminal's images, driven through a pseudo-terminal with the protocol forced: each image
// read back and compared with the frame enlarged and with the step of the rotation it shows;
// between steps only the colours change; at the end the image is taken away.
#include "fixture.h"
#include "image_decode.h"
#include "images.h"
#include "pty_session.h"
#include "temp_dir.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace {

const std::string exe = QUOREN_EXE;

// The frame pixel an image of w x h shows at (x, y): the one under that pixel's centre.
int frame_at(int w, int h, int x, int y)
{
    return test::index_at(int(std::floor((x + 0.5) * 320 / w)), int(std::floor((y + 0.5) * 200 / h)));
}

// Percent (sixel) against 8 bits: within half a percent, and the half unit of 8 bits rounded.
bool have_matches(const std::array<int, 3>& percent, host::Colour8 c)
{
    int want[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; i++)
        if (std::abs(percent[size_t(i)] * 255 - want[i] * 100) > 128 + 50)
            return false;
    return true;
}

bool have_matches(const std::array<uint8_t, 3>& rgb, host::Colour8 c) { return rgb == std::array{c.r, c.g, c.b}; }

// The first step of the rotation whose colours are those of every entry `have` holds, or -1.
template <class Have>
long step_of(const Have& have)
{
    for (long k = 0; k < 511; k++) {
        host::Colours8 c = test::colours_after(k);
        bool all = true;
        for (auto& [n, rgb] : have)
            all = all && have_matches(rgb, c[size_t(n)]);
        if (all)
            return k;
    }
    return -1;
}

// 80 x 24 cells of 10 x 20 pixels, as the terminal tells: up to the still picture and cycling.
std::string run(const std::string& protocol, std::string_view image_start)
{
    test::Pty t({exe, "--colors", protocol}, {.attributes = true, .cell_width = 10, .cell_height = 20}, 80, 24);
    EXPECT_TRUE(t.read_until([](const std::string& s) { return s.find("continue...\r\n") != std::string::npos; }));
    t.type("ab");
    EXPECT_TRUE(t.read_for(std::string(image_start)));
    t.drain(1.0);
    t.type("c");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_TRUE(test::same_mode(t.before, t.now()));
    return t.out;
}

TEST(TerminalImages, SixelShowsTheFrameAndEachStepOnlyItsColours)
{
    std::string out = run("sixel", "\x1bP0;1;0q");
    // The box: 23 rows free of 24 (460 pixels) and 800 across: 613 x 459.
    std::vector<test::Sixel> images;
    for (size_t at = out.find("\x1bP0;1;0q"); at != std::string::npos; at = out.find("\x1bP0;1;0q", at + 1)) {
        size_t end = out.find("\x1b\\", at);
        ASSERT_NE(end, std::string::npos);
        // The image the last key cut short, ended where it stood: the last one, and no whole frame.
        if (!std::string_view(out).substr(end + 2).starts_with("\x1b[c")) {
            EXPECT_EQ(out.find("\x1bP0;1;0q", at + 1), std::string::npos) << "an image cut short before the end";
            break;
        }
        images.push_back(test::decode_sixel(std::string_view(out).substr(at, end + 2 - at)));
        ASSERT_EQ(images.back().error, "") << "image " << images.size();
    }
    ASSERT_GE(images.size(), 20u);
    const test::Sixel& first = images[0];
    ASSERT_EQ(first.w, 613);
    ASSERT_EQ(first.h, 459);
    int wrong = 0;
    for (int y = 0; y < first.h; y++)
        for (int x = 0; x < first.w; x++)
            wrong += first.px[size_t(y * first.w + x)] != frame_at(first.w, first.h, x, y);
    EXPECT_EQ(wrong, 0);
    long last = -1;
    for (size_t i = 0; i < images.size(); i++) {
        EXPECT_EQ(images[i].body, first.body) << "image " << i << "'s pixels differ from the first's";
        long k = step_of(images[i].registers);
        EXPECT_GT(k, last) << "image " << i;
        last = k;
    }
    EXPECT_GT(last, 20);
    // Drawn at the box's first cell: 9 cells of 10 pixels (of 18 spare) to its left.
    EXPECT_NE(out.find("\x1b[1;10H\x1bP0;1;0q"), std::string::npos);
}

TEST(TerminalImages, KittyShowsTheFrameAndEachStepOnlyItsPalette)
{
    std::string out = run("kitty", "\x1b_Ga=T");
    test::TempDir dir;
    // All 24 rows (480 pixels) and 800 across: 640 x 480, 8 cells of 10 pixels to its left.
    EXPECT_NE(out.find("\x1b[1;9H\x1b_Ga=T"), std::string::npos);
    std::vector<test::Png> images;
    std::string first_pixels;
    for (size_t at = out.find("\x1b_Ga=T"); at != std::string::npos; at = out.find("\x1b_Ga=T", at + 1)) {
        size_t end = out.find("\x1b_Gm=0;", at);
        // The image the last key cut short, ended by an empty last chunk: the last one.
        if (out.find("\x1b_Gq=2,m=0;", at) < end) {
            EXPECT_EQ(out.find("\x1b_Ga=T", at + 1), std::string::npos) << "an image cut short before the end";
            break;
        }
        ASSERT_NE(end, std::string::npos);
        end = out.find("\x1b\\", end);
        std::string error;
        std::vector<test::Escape> e = test::escapes(std::string_view(out).substr(at, end + 2 - at), error);
        ASSERT_EQ(error, "");
        std::string png;
        for (const test::Escape& x : e)
            png += test::unbase64(x.payload);
        // After the signature, the header and the palette (8 + 25 + 780 bytes), the pixels.
        if (first_pixels.empty())
            first_pixels = png.substr(813);
        EXPECT_EQ(png.substr(813), first_pixels) << "image " << images.size() << "'s pixels differ";
        std::ofstream(dir / "image.png", std::ios::binary) << png;
        images.push_back(test::read_png(dir / "image.png"));
        ASSERT_TRUE(images.back().ok);
    }
    ASSERT_GE(images.size(), 20u);
    const test::Png& first = images[0];
    ASSERT_EQ(first.width, 640u);
    ASSERT_EQ(first.height, 480u);
    int wrong = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            wrong += first.pixels[size_t(y * 640 + x)] != frame_at(640, 480, x, y);
    EXPECT_EQ(wrong, 0);
    long last = -1;
    for (size_t i = 0; i < images.size(); i++) {
        std::map<int, std::array<uint8_t, 3>> palette;
        for (int n = 0; n < 256; n++)
            palette[n] = images[i].palette[size_t(n)];
        long k = step_of(palette);
        EXPECT_GT(k, last) << "image " << i;
        last = k;
    }
    EXPECT_GT(last, 20);
    // Taken away at the end, after the last image.
    EXPECT_GT(out.rfind("\x1b_Ga=d,d=I"), out.rfind("\x1b_Ga=T"));
}

}

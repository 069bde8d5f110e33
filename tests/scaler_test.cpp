// SPDX-License-Identifier: MIT
// Sharp scaling from colour indices against a plain reference worked out pixel by pixel: the
// 4:3 box's size at common window sizes, odd ones and downscaling, for the demo's picture, for
// noise (every blend distinct) and for the two-colour console; and the same as a video's YUV.
#include "fixture.h"
#include "picture/box.h"
#include "picture/indexed_scaler.h"
#include "picture/scaler.h"
#include "record/yuv_scaler.h"
#include "sharp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

using host::Colour8;
using host::Colours8;

struct Source {
    const char* name;
    int w, h;
    std::vector<uint8_t> indices;
    Colours8 colours;
};

std::vector<Source> sources()
{
    std::mt19937 rng(7);
    Colours8 noise_colours;
    for (auto& c : noise_colours)
        c = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    std::vector<uint8_t> noise(host::pixels);
    for (auto& i : noise)
        i = uint8_t(rng());
    std::vector<uint8_t> console(640 * 400);
    for (size_t i = 0; i < console.size(); i++)
        console[i] = (i * 7 / 3 + i / 640) % 5 == 0;
    Colours8 grey{};
    grey[1] = {170, 170, 170};
    return {{"the demo's picture", 320, 200, test::picture(), test::colours_after(37)},
            {"noise", 320, 200, noise, noise_colours},
            {"the console", 640, 400, console, grey}};
}

TEST(IndexedScaler, SamePixelsAsTheReferenceAndTheColourScaler)
{
    // Window sizes: the default, fullscreen at 1080p, 1440p and 4K (long runs of one blend
    // along a row), odd ones, one too small.
    // clang-format off
    struct { int w, h; bool integer; } windows[] = {
        {960, 720, false}, {1920, 1080, false}, {2560, 1440, false}, {3840, 2160, false}, {1001, 757, false},
        {1366, 768, false}, {300, 200, false}, {1000, 800, true},
    };
    // clang-format on
    for (const Source& s : sources())
        for (auto win : windows) {
            host::picture::Box box = host::picture::fit(win.w, win.h, win.integer, s.w, s.h);
            int w = box.rect.w, h = box.rect.h;
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(w) + " x " + std::to_string(h));
            std::vector<uint32_t> want = test::sharp(s.indices, s.w, s.h, s.colours, w, h, box.factor);

            host::picture::IndexedScaler fast;
            fast.layout(s.w, s.h, w, h, box.factor);
            fast.picture(s.indices.data());
            // The first frame of a picture is scaled directly, the next from its blends. Into a
            // wider buffer, so that a wrong pitch shows.
            for (const char* way : {"directly", "from blends"}) {
                int pitch = w + 3;
                std::vector<uint32_t> got(size_t(pitch) * size_t(h), 0x12345678u);
                fast.scale(s.colours, got.data(), pitch);
                int wrong = 0, first = -1;
                for (int y = 0; y < h; y++)
                    for (int x = 0; x < w; x++)
                        if (got[size_t(y) * size_t(pitch) + size_t(x)] != want[size_t(y) * size_t(w) + size_t(x)] &&
                            wrong++ == 0)
                            first = y * w + x;
                EXPECT_EQ(wrong, 0) << way << ", first at " << first % std::max(w, 1) << ", " << first / std::max(w, 1);
                for (int y = 0; y < h; y++)
                    ASSERT_EQ(got[size_t(y) * size_t(pitch) + size_t(w)], 0x12345678u) << way << " wrote past the row";
            }

            host::picture::Scaler plain;
            plain.layout(s.w, s.h, w, h, box.factor);
            std::vector<uint32_t> old(size_t(w) * size_t(h));
            plain.scale(s.indices.data(), s.colours, old.data(), w);
            EXPECT_TRUE(old == want) << "the colour scaler differs from the reference";
        }
}

TEST(IndexedScaler, FollowsPaletteStepsPictureChangesAndPixelFormats)
{
    host::picture::Box box = host::picture::fit(960, 720, false);
    host::picture::IndexedScaler fast;
    fast.layout(320, 200, 960, 720, box.factor);
    std::vector<uint8_t> pic = test::picture();
    fast.picture(pic.data());
    std::vector<uint32_t> got(960 * 720);
    for (long k : {0L, 1L, 255L, 510L}) {
        Colours8 c = test::colours_after(k);
        fast.scale(c, got.data(), 960);
        EXPECT_TRUE(got == test::sharp(pic, 320, 200, c, 960, 720, 3)) << "step " << k;
    }
    EXPECT_GT(fast.blends(), 1000u);
    EXPECT_LT(fast.blends(), 20000u);
    // A changed picture, told: the new blends.
    std::reverse(pic.begin(), pic.end());
    fast.picture(pic.data());
    Colours8 c = test::colours_after(5);
    std::vector<uint32_t> want = test::sharp(pic, 320, 200, c, 960, 720, 3);
    for (int frame = 0; frame < 2; frame++) {
        fast.scale(c, got.data(), 960);
        EXPECT_TRUE(got == want) << "frame " << frame;
    }
    // Red and blue swapped, no alpha: the same colours, packed otherwise, both ways.
    for (int frame = 0; frame < 2; frame++) {
        if (frame == 0)
            fast.picture(pic.data());
        fast.scale(c, got.data(), 960, {.r_shift = 0, .g_shift = 8, .b_shift = 16, .fill = 0});
        int wrong = 0;
        for (size_t i = 0; i < got.size(); i++)
            wrong += got[i] != ((want[i] & 0xff) << 16 | (want[i] & 0xff00) | (want[i] >> 16 & 0xff));
        EXPECT_EQ(wrong, 0) << "frame " << frame;
    }
}

}

namespace {

// BT.709 from 8-bit R'G'B', limited range, unrounded.
std::array<double, 3> bt709(uint32_t xrgb)
{
    double r = xrgb >> 16 & 0xff, g = xrgb >> 8 & 0xff, b = xrgb & 0xff;
    double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {16 + y * 219 / 255, 128 + (b - y) / 1.8556 * 224 / 255, 128 + (r - y) / 1.5748 * 224 / 255};
}

}

// The video's frames: the sharp picture in BT.709 YUV 4:2:0, each chroma sample the mean of
// its 2 x 2 pixels, within two levels of the reference's own colours converted exactly.
TEST(YuvScaler, TheSharpPictureInBt709)
{
    for (const Source& s : sources()) {
        if (s.w != host::width)
            continue;
        for (auto [w, h] : {std::pair{960, 720}, {320, 240}, {1280, 960}, {1000, 750}}) {
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(w) + " x " + std::to_string(h));
            int factor = host::picture::fit(w, h, false).factor;
            std::vector<uint32_t> want = test::sharp(s.indices, s.w, s.h, s.colours, w, h, factor);
            std::vector<uint8_t> y(size_t(w * h)), cb(size_t(w * h / 4)), cr(size_t(w * h / 4));
            uint8_t* planes[] = {y.data(), cb.data(), cr.data()};
            const int pitches[] = {w, w / 2, w / 2};
            host::YuvScaler scaler(w, h, factor);
            scaler.scale(s.indices.data(), s.colours, planes, pitches);
            double worst[3] = {};
            for (int j = 0; j < h; j++)
                for (int i = 0; i < w; i++) {
                    auto at = [&](int di, int dj) { return bt709(want[size_t((j + dj) * w + i + di)]); };
                    worst[0] = std::max(worst[0], std::abs(y[size_t(j * w + i)] - at(0, 0)[0]));
                    if (i % 2 || j % 2)
                        continue;
                    for (int c = 1; c < 3; c++) {
                        double mean = (at(0, 0)[c] + at(1, 0)[c] + at(0, 1)[c] + at(1, 1)[c]) / 4;
                        uint8_t got = (c == 1 ? cb : cr)[size_t(j / 2 * w / 2 + i / 2)];
                        worst[c] = std::max(worst[c], std::abs(got - mean));
                    }
                }
            EXPECT_LE(worst[0], 2.0);
            EXPECT_LE(worst[1], 2.0);
            EXPECT_LE(worst[2], 2.0);
        }
    }
}

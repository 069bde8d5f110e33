// SPDX-License-Identifier: MIT
// The window screen's parts: its key table, its box, and its picture pipeline on SDL's
// dummy video driver, where reading the renderer's pixels back is exact.
#include "fixture.h"
#include "picture/box.h"
#include "sharp.h"
#include "window/keymap.h"
#include "window/window_screen.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// A key that types a character gives nothing here when pressed alone or with right Alt, because
// its character comes from chars_of_text instead. Ctrl with a letter gives the letter's place in
// the alphabet, so z gives 1ah. Keys with no character give a zero byte and then a code, which is
// why those strings need the s suffix: a plain literal would end at the zero.
TEST(WindowKeys, Table)
{
    // clang-format off
    struct { SDL_Keycode key; Uint16 mod; std::string chars; } cases[] = {
        {SDLK_RETURN, 0, "\r"}, {SDLK_KP_ENTER, 0, "\r"}, {SDLK_ESCAPE, 0, "\x1b"}, {SDLK_BACKSPACE, 0, "\b"},
        {SDLK_TAB, 0, "\t"}, {SDLK_a, KMOD_LCTRL, "\x01"}, {SDLK_z, KMOD_RCTRL, "\x1a"},
        {SDLK_q, KMOD_LALT, "\0\x10"s}, {SDLK_m, KMOD_LALT, "\0\x32"s}, {SDLK_a, 0, ""}, {SDLK_a, KMOD_RALT, ""},
        {SDLK_HOME, 0, "\0\x47"s}, {SDLK_UP, 0, "\0\x48"s}, {SDLK_PAGEUP, 0, "\0\x49"s}, {SDLK_LEFT, 0, "\0\x4b"s},
        {SDLK_RIGHT, 0, "\0\x4d"s}, {SDLK_END, 0, "\0\x4f"s}, {SDLK_DOWN, 0, "\0\x50"s}, {SDLK_PAGEDOWN, 0, "\0\x51"s},
        {SDLK_INSERT, 0, "\0\x52"s}, {SDLK_DELETE, 0, "\0\x53"s}, {SDLK_F1, 0, "\0\x3b"s}, {SDLK_F10, 0, "\0\x44"s},
        {SDLK_F11, 0, "\0\x85"s}, {SDLK_F12, 0, "\0\x86"s}, {SDLK_LSHIFT, KMOD_LSHIFT, ""}, {SDLK_LCTRL, KMOD_LCTRL, ""},
    };
    // clang-format on
    for (auto& c : cases)
        EXPECT_EQ(host::window::chars_of(c.key, c.mod), c.chars) << SDL_GetKeyName(c.key) << " mod " << c.mod;
    // One byte per character, in code page 437: U+00E9 becomes 82h, and the euro sign, which that
    // page lacks, becomes a question mark.
    EXPECT_EQ(host::window::chars_of_text("a\xc3\xa9\xe2\x82\xac", 0), "a\x82?");
    EXPECT_EQ(host::window::chars_of_text("@", KMOD_RALT), "@");
    // Ctrl+A has already given 01h through chars_of, so its text must give nothing or one press
    // would count twice.
    EXPECT_EQ(host::window::chars_of_text("a", KMOD_LCTRL), "");
}

// Sizes round down: in 300 x 200 the height allows a width of 266, and 266 * 3 / 4 gives 199. The
// factor is the whole part of width / 320, at least 1, so 1440 gives 4. With integer set the box
// is a multiple of 320 x 240 and never smaller than that, so a 200 x 100 window gets negative
// offsets, (200 - 320) / 2 = -60.
TEST(WindowBox, FourToThreeCentredWithASharpFactor)
{
    // clang-format off
    struct { int w, h; bool integer; SDL_Rect rect; int factor; } cases[] = {
        {960, 720, false, {0, 0, 960, 720}, 3},     {1920, 1080, false, {240, 0, 1440, 1080}, 4},
        {800, 1000, false, {0, 200, 800, 600}, 2},  {300, 200, false, {17, 0, 266, 199}, 1},
        {1000, 800, true, {20, 40, 960, 720}, 3},   {200, 100, true, {-60, -70, 320, 240}, 1},
    };
    // clang-format on
    for (auto& c : cases) {
        host::picture::Box b = host::picture::fit(c.w, c.h, c.integer);
        EXPECT_EQ(b.rect.x, c.rect.x) << c.w << "x" << c.h;
        EXPECT_EQ(b.rect.y, c.rect.y) << c.w << "x" << c.h;
        EXPECT_EQ(b.rect.w, c.rect.w) << c.w << "x" << c.h;
        EXPECT_EQ(b.rect.h, c.rect.h) << c.w << "x" << c.h;
        EXPECT_EQ(b.factor, c.factor) << c.w << "x" << c.h;
    }
}

// The window's pixels, 0xRRGGBB, read back from its surface.
std::vector<uint32_t> read_back(SDL_Window* window, int& w, int& h)
{
    // The surface belongs to the window and a resize invalidates it, so it is fetched on each call
    // and not freed here.
    SDL_Surface* s = SDL_GetWindowSurface(window);
    w = s->w;
    h = s->h;
    std::vector<uint32_t> px(size_t(w) * h);
    SDL_ConvertPixels(w, h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4);
    // The top byte is alpha, which says nothing about the colour shown.
    for (auto& p : px)
        p &= 0xffffff;
    return px;
}

// The box holds exactly the frame scaled sharply.
void expect_scaled(const std::vector<uint32_t>& px, int w, SDL_Rect box, int factor, const host::Vga& vga)
{
    std::vector<uint8_t> frame(vga.vram.begin(), vga.vram.begin() + host::pixels);
    std::vector<uint32_t> want = test::sharp(frame, 320, 200, test::shown(vga.dac), box.w, box.h, factor);
    int wrong = 0;
    // `px` is indexed by window position and `want` by position in the box. Nothing checks the
    // bounds, so callers assert the window's size first.
    for (int y = 0; y < box.h; y++)
        for (int x = 0; x < box.w; x++)
            wrong += px[size_t(box.y + y) * w + size_t(box.x + x)] != (want[size_t(y) * box.w + size_t(x)] & 0xffffff);
    EXPECT_EQ(wrong, 0);
}

// Compares the window with the frame at the centre of every frame pixel in the box.
void expect_picture(const std::vector<uint32_t>& px, int w, SDL_Rect box, const host::Vga& vga)
{
    host::Colours8 colours = test::shown(vga.dac);
    int wrong = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            // With a 960 x 720 box, frame pixel 0, 0 is read at 1, 1. Centres stay clear of the
            // edges, where scaling by 3.6 down the height may blend neighbours.
            int X = box.x + int((x + 0.5) * box.w / 320), Y = box.y + int((y + 0.5) * box.h / 200);
            wrong += px[size_t(Y) * w + X] != (colours[vga.vram[size_t(y) * 320 + x]].xrgb() & 0xffffff);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(WindowPipeline, FrameAtFourToThreeOnBlack)
{
    // SDL reads this when its video starts, so it must be set before the screen is made.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    test::Pc pc;
    host::Vga vga;
    vga.mode = host::Mode::graphics;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            vga.vram[size_t(y) * 320 + x] = uint8_t(test::index_at(x, y));
    vga.dac = test::dac_after(0);

    host::StepStats stats;
    host::window::WindowScreen screen({}, nullptr, stats);
    EXPECT_EQ(screen.renderer(), "software");
    screen.mode(host::Mode::graphics);
    screen.show(vga, {true, true}, 0);
    int w, h;
    auto px = read_back(screen.window(), w, h);
    ASSERT_EQ(w, 960);
    ASSERT_EQ(h, 720);
    expect_picture(px, w, {0, 0, 960, 720}, vga);
    expect_scaled(px, w, {0, 0, 960, 720}, 3, vga);

    // Later steps, in a wider window and then in a tall one: the box centred, black around it.
    // clang-format off
    struct { int w, h; SDL_Rect box; int factor; } windows[] = {
        {1200, 720, {120, 0, 960, 720}, 3}, {1001, 1500, {0, 375, 1001, 750}, 3}, {1920, 1080, {240, 0, 1440, 1080}, 4}};
    // clang-format on
    long k = 100;
    // The 1001 x 1500 window rounds too: 1001 * 3 / 4 gives 750, leaving 375 rows above and below.
    for (auto win : windows) {
        SCOPED_TRACE(std::to_string(win.w) + " x " + std::to_string(win.h));
        SDL_SetWindowSize(screen.window(), win.w, win.h);
        // The frame in vram stays the same and just the palette moves on, through steps 100 to 105
        // over the three sizes, so a picture left from an earlier step would not match.
        for (int step = 0; step < 2; step++) {
            vga.dac = test::dac_after(k++);
            screen.show(vga, {.dac = true}, 0);
        }
        px = read_back(screen.window(), w, h);
        ASSERT_EQ(w, win.w);
        ASSERT_EQ(h, win.h);
        expect_picture(px, w, win.box, vga);
        expect_scaled(px, w, win.box, win.factor, vga);
        int lit = 0;
        // The box's right and bottom edges are exclusive: at 1200 wide, columns 0 to 119 and 1080
        // to 1199 must be black.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                lit += (x < win.box.x || x >= win.box.x + win.box.w || y < win.box.y || y >= win.box.y + win.box.h) &&
                       px[size_t(y) * w + x] != 0;
        EXPECT_EQ(lit, 0) << "pixels not black around the box";
    }
}

}

// SPDX-License-Identifier: MIT
#include "display.h"
#include "fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(Display, PutpixelStoresAtRowTimesWidthPlusColumn)
{
    test::Pc pc;
    quoren::setmode(0x13);
    // clang-format off
    struct { int16_t x, y; int8_t color; uint16_t offs; uint8_t stored; } cases[] = {
        {0, 0, 7, 0, 7}, {319, 199, 7, 63999, 7}, {5, 1, 7, 325, 7}, {0, 103, -1, 32960, 255}, {319, 102, -128, 32959, 128}};
    // clang-format on
    for (auto c : cases) {
        // Row 103 starts at 103 * 320 = 32960, past the 32767 an int16_t can hold, so the offset
        // must be unsigned. Colours are signed on the way in but stored as bytes: -1 becomes 255
        // and -128 stays 128.
        quoren::putpixel(c.x, c.y, c.color);
        EXPECT_EQ(pc.machine.vga().vram[c.offs], c.stored) << c.x << "," << c.y;
    }
}

TEST(Display, SetpalSendsExactlyTheFirst768Bytes)
{
    test::Pc pc;
    int8_t pal[1536];
    // The second half runs downwards from 63, so bytes taken from it would not match the rising
    // values expected below.
    for (int i = 0; i < 1536; i++)
        pal[i] = int8_t(i < 768 ? i % 64 : 63 - i % 64);
    std::vector<std::pair<uint16_t, uint8_t>> sent;
    pc.machine.on_out = [&](uint16_t port, uint8_t v) { sent.push_back({port, v}); };
    quoren::setpal(pal);
    // One write of the start index to 3c8h, then 768 colour bytes to 3c9h: 256 entries of three.
    ASSERT_EQ(sent.size(), 769u);
    EXPECT_EQ(sent[0], (std::pair<uint16_t, uint8_t>{0x3c8, 0}));
    for (int i = 0; i < 768; i++)
        ASSERT_EQ(sent[1 + i], (std::pair<uint16_t, uint8_t>{0x3c9, uint8_t(i % 64)})) << "byte " << i;
}

TEST(Display, WtsyncReturnsAtTheStartOfARetrace)
{
    test::Pc pc;
    // The machine starts at the beginning of a retrace: that one is let go.
    quoren::wtsync();
    // Leaving the retrace at time 0 and waiting for the next one takes exactly one frame.
    EXPECT_EQ(pc.machine.now(), test::frame);
    quoren::wtsync();
    EXPECT_EQ(pc.machine.now(), 2 * test::frame);
    // Entered with the bit clear, it returns as the bit sets.
    while (pc::inb(0x3da) & 8) {
    }
    EXPECT_EQ(pc.machine.now(), 2 * test::frame + test::retrace);
    quoren::wtsync();
    EXPECT_EQ(pc.machine.now(), 3 * test::frame);
}

TEST(Display, ModeSetClearsTheScreenAndGoesBackToText)
{
    test::Pc pc;
    quoren::setmode(0x13);
    quoren::putpixel(10, 10, 99);
    quoren::setmode(3);
    EXPECT_EQ(pc.machine.vga().mode, host::Mode::text);
    quoren::setmode(0x13);
    EXPECT_EQ(pc.machine.vga().mode, host::Mode::graphics);
    // Pixel (10, 10) lies at 10 * 320 + 10 = 3210, and the 99 put there before the mode changes
    // must be gone.
    EXPECT_EQ(pc.machine.vga().vram[3210], 0);
    EXPECT_EQ(pc.machine.vga().dac[0], host::Colour6{});
    quoren::setmode(0x0112);  // another BIOS function: ignored
    EXPECT_EQ(pc.machine.vga().mode, host::Mode::graphics);
    // Three changes for four calls: the ignored one leaves no entry.
    EXPECT_EQ(pc.screen.modes, (std::vector{host::Mode::graphics, host::Mode::text, host::Mode::graphics}));
}

}

// SPDX-License-Identifier: MIT
#include "fixture.h"
#include "palette.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using Rgb = std::array<int, 3>;

// An entry is three consecutive bytes, red, green and blue, so n runs from 0 to 511 in the 1536
// bytes; nothing checks it.
Rgb entry(const int8_t* pal, int n) { return {pal[3 * n], pal[3 * n + 1], pal[3 * n + 2]}; }

// The constructor's body runs once pc is made: coolpal gets only the array, yet it also loads the
// DAC that the tests read from pc.
struct Built {
    test::Pc pc;
    int8_t pal[1536];
    Built() { quoren::coolpal(pal); }
};

TEST(Palette, EveryEntryFollowsItsRamp)
{
    Built b;
    for (int n = 0; n < 512; n++)
        ASSERT_EQ(entry(b.pal, n), test::ramp(n)) << "entry " << n;
}

TEST(Palette, Samples)
{
    Built b;
    // clang-format off
    struct { int n; Rgb c; } samples[] = {
        {0, {0, 0, 0}},     {1, {1, 1, 1}},     {24, {24, 24, 24}}, {63, {63, 63, 63}}, {64, {63, 63, 63}},
        {65, {63, 63, 62}}, {127, {63, 63, 0}}, {128, {63, 63, 0}}, {129, {62, 62, 1}}, {130, {61, 61, 1}},
        {191, {0, 0, 32}},  {192, {0, 0, 32}},  {193, {0, 1, 31}},  {232, {0, 40, 12}}, {255, {0, 63, 0}},
        {256, {0, 63, 0}},  {257, {1, 62, 0}},  {319, {32, 0, 0}},  {320, {32, 0, 0}},  {321, {33, 0, 1}},
        {383, {63, 0, 32}}, {384, {63, 0, 32}}, {385, {62, 1, 33}}, {447, {0, 32, 63}}, {448, {0, 32, 63}},
        {449, {0, 31, 62}}, {511, {0, 0, 0}}};
    // clang-format on
    for (auto [n, c] : samples)
        EXPECT_EQ(entry(b.pal, n), c) << "entry " << n;
}

TEST(Palette, ShapeOfTheWhole)
{
    Built b;
    std::set<Rgb> distinct;
    for (int n = 0; n < 512; n++) {
        distinct.insert(entry(b.pal, n));
        for (int c = 0; c < 3; c++)
            ASSERT_TRUE(b.pal[3 * n + c] >= 0 && b.pal[3 * n + c] <= 63);
    }
    // The 31 pairs below, the seven joins between ramps (63 and 64, 127 and 128, up to 447 and
    // 448) and entries 0 and 511 are 39 repeats, which leave 473; two more colours recur
    // elsewhere.
    EXPECT_EQ(distinct.size(), 471u);
    for (int n = 321; n <= 381; n += 2)
        EXPECT_EQ(entry(b.pal, n), entry(b.pal, n + 1)) << "pair at " << n;
}

// A 6-bit DAC value shown in 8 bits: round(v x 255 / 63), so 63 is full white. The test's own
// conversion, checked here at the ends and around the middle, is the one every screen's
// expected colours are worked out with.
TEST(Palette, SixBitsShownInEight)
{
    // clang-format off
    struct { int v; uint8_t eight; } cases[] = {{0, 0}, {1, 4}, {31, 125}, {32, 130}, {62, 251}, {63, 255}};
    // clang-format on
    for (auto c : cases) {
        // 32 gives 129.52 and 62 gives 250.95, so a conversion that cut off the fraction would
        // fail here with 129 and 250.
        EXPECT_EQ(test::eight(c.v), c.eight) << c.v;
        EXPECT_EQ(host::to8(uint8_t(c.v)), c.eight) << c.v;
    }
    // The three channels run differently, so that a swapped pair would show; the entries from 64
    // on stay black.
    host::Dac dac{};
    for (int v = 0; v < 64; v++)
        dac[size_t(v)] = {uint8_t(v), uint8_t(63 - v), uint8_t(v / 2)};
    EXPECT_EQ(host::colours8(dac), test::shown(dac));
}

TEST(Palette, DacHoldsTheFirstHalf)
{
    Built b;
    EXPECT_EQ(b.pc.machine.vga().dac, test::dac_after(0));
}

TEST(Rotation, OneStep)
{
    Built b;
    // Entry 0 is outside the range and stays black. Each of the others takes its neighbour's
    // colour from above, and 511 takes the 1, 1, 1 that entry 1 held.
    quoren::rotpal(b.pal, 1, 511);
    EXPECT_EQ(entry(b.pal, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(entry(b.pal, 1), (Rgb{2, 2, 2}));
    EXPECT_EQ(entry(b.pal, 62), (Rgb{63, 63, 63}));
    EXPECT_EQ(entry(b.pal, 510), (Rgb{0, 0, 0}));
    EXPECT_EQ(entry(b.pal, 511), (Rgb{1, 1, 1}));
    EXPECT_EQ(b.pc.machine.vga().dac, test::dac_after(1));
}

TEST(Rotation, FullRingReturnsToTheStart)
{
    Built b;
    int8_t start[1536];
    std::copy(std::begin(b.pal), std::end(b.pal), start);
    for (int k = 1; k <= 511; k++) {
        quoren::rotpal(b.pal, 1, 511);
        ASSERT_EQ(b.pc.machine.vga().dac, test::dac_after(k)) << "after " << k << " steps";
    }
    // The DAC holds only entries 0 to 255, so the upper half of the ring is checked here, on the
    // array itself.
    EXPECT_TRUE(std::equal(std::begin(b.pal), std::end(b.pal), start));
}

TEST(Rotation, TouchesOnlyItsRangeAndStillWaitsAndUploads)
{
    test::Pc pc;
    struct {
        int16_t first, last;
    } cases[] = {{7, 7}, {0, 511}, {10, 20}, {300, 511}};
    for (auto [first, last] : cases) {
        int8_t pal[1536], before[1536];
        // Values stay within 0 to 63, and neighbouring entries differ by 21 modulo 64 in each
        // channel, so an entry moved to the wrong neighbour is noticed.
        for (int i = 0; i < 1536; i++)
            pal[i] = before[i] = int8_t(i * 7 % 64);
        int writes = 0;
        // The hook refers to this turn's counter, so it has to be set anew before each rotpal.
        // Only the data port counts: 256 entries of three bytes make 768.
        pc.machine.on_out = [&](uint16_t port, uint8_t) { writes += port == 0x3c9; };
        host::Dots t = pc.machine.now();
        quoren::rotpal(pal, first, last);
        EXPECT_GT(pc.machine.now(), t) << "no retrace wait";
        EXPECT_EQ(writes, 768);
        for (int n = 0; n < 512; n++) {
            // For 10..20, entry 10 takes 11, 19 takes 20, 20 takes the old 10, and 9 and 21 keep
            // theirs. For 7..7 the entry takes its own colour.
            int from = n < first || n > last ? n : n == last ? first : n + 1;
            ASSERT_EQ(entry(pal, n), entry(before, from)) << first << ".." << last << " entry " << n;
        }
    }
}

}

// SPDX-License-Identifier: MIT
#include "fixture.h"
#include "pattern.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Draws on a fresh machine as it is constructed; at() then reads video memory as rows of 320
// bytes, without checking x or y.
struct Painted {
    test::Pc pc;
    Painted() { quoren::draw(); }
    int at(int x, int y) const { return pc.machine.vga().vram[y * 320 + x]; }
};

TEST(Pattern, EveryPixel)
{
    Painted p;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(p.at(x, y), test::index_at(x, y)) << "pixel " << x << "," << y;
}

TEST(Pattern, Samples)
{
    // Half-way along either edge the index has fallen by 53, to 179, but in the middle by 105 and
    // not 106: rounding the two falls separately would give 126.
    Painted p;
    struct {
        int x, y, col;
    } samples[] = {{0, 0, 232},   {1, 0, 231},     {160, 0, 179}, {0, 100, 179},
                   {319, 0, 128}, {160, 100, 127}, {319, 199, 24}};
    for (auto [x, y, col] : samples)
        EXPECT_EQ(p.at(x, y), col) << "pixel " << x << "," << y;
}

TEST(Pattern, RangeAndSlopes)
{
    Painted p;
    std::set<int> seen;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            seen.insert(p.at(x, y));
            if (x > 0) {
                ASSERT_LE(p.at(x, y), p.at(x - 1, y));
            }
            if (y > 0) {
                ASSERT_LE(p.at(x, y), p.at(x, y - 1));
            }
            if (x || y) {
                ASSERT_NE(p.at(x, y), 232);
            }
        }
    // With 24 the least and 232 the greatest, 209 different values mean that no index between them
    // is left out.
    EXPECT_EQ(seen.size(), 232u - 24u + 1u);
    EXPECT_EQ(*seen.begin(), 24);
    EXPECT_EQ(*seen.rbegin(), 232);
}

TEST(Pattern, PaintsColumnByColumnOnePixelEach)
{
    // Not Painted, whose constructor would draw before the hook could be set.
    test::Pc pc;
    std::vector<uint16_t> order;
    pc.machine.on_store = [&](uint16_t offs, uint8_t) { order.push_back(offs); };
    quoren::draw();
    // With the order checked below (0, 320, 640, up to 63680, then 1), the exact count also rules
    // out a pixel stored twice.
    ASSERT_EQ(order.size(), 64000u);
    size_t i = 0;
    for (int x = 0; x < 320; x++)
        for (int y = 0; y < 200; y++, i++)
            ASSERT_EQ(order[i], y * 320 + x) << "store " << i;
}

}

// SPDX-License-Identifier: MIT
// The terminal's colours in 256-colour mode: each cell takes the entry of xterm's palette
// nearest to the colour it shows.
#include "fixture.h"
#include "terminal/paint/painter.h"
#include "xterm256.h"

#include <gtest/gtest.h>

namespace {

void expect_nearest(host::Colour8 c)
{
    int n = host::term::nearest256(c.r, c.g, c.b);
    ASSERT_GE(n, 16) << "the first sixteen differ between terminals";
    EXPECT_EQ(test::distance2(c, test::xterm256(n)), test::distance2(c, test::xterm256(test::nearest_xterm256(c))))
        << int(c.r) << "," << int(c.g) << "," << int(c.b) << " took " << n;
}

TEST(TerminalColours, NearestOfXterms256)
{
    // Every colour of every step of the rotation, and a grid over the whole cube.
    for (long k = 0; k < 511; k++)
        for (host::Colour8 c : test::colours_after(k))
            expect_nearest(c);
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15)
                expect_nearest({uint8_t(r), uint8_t(g), uint8_t(b)});
}

}

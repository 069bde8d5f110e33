// SPDX-License-Identifier: MIT
// The smallest terminal the screen asks for is the smallest that shows the picture: it fits,
// and a cell less either way does not.
#include "terminal/paint/image_painter.h"
#include "terminal/paint/layout.h"

#include <gtest/gtest.h>

namespace {

using host::term::Protocol;

TEST(Layout, TheSmallestTerminalAskedForIsTheSmallestThatFits)
{
    // Cells twice as tall as wide hold a 4:3 box of 32 x 12.
    EXPECT_EQ(host::term::smallest_terminal(2.0).cols, 32);
    EXPECT_EQ(host::term::smallest_terminal(2.0).rows, 12);
    EXPECT_FALSE(host::term::lay_out(20, 6).fits()) << "a picture too small to see";
    for (double shape : {0.0, 1.0, 1.5, 2.0, 2.4, 3.0}) {
        SCOPED_TRACE(shape);
        host::term::Cells need = host::term::smallest_terminal(shape);
        EXPECT_TRUE(host::term::lay_out(need.cols, need.rows, shape).fits());
        EXPECT_TRUE(host::term::lay_out(need.cols, 1000, shape).fits());
        EXPECT_TRUE(host::term::lay_out(2000, need.rows, shape).fits());
        EXPECT_FALSE(host::term::lay_out(need.cols - 1, 1000, shape).fits());
        EXPECT_FALSE(host::term::lay_out(2000, need.rows - 1, shape).fits());
    }
}

TEST(Layout, TheSmallestTerminalForAnImageIsTheSmallestThatFits)
{
    // Half the frame's size at least: 20 x 6 cells of 8 x 16 pixels are too few.
    EXPECT_FALSE(host::term::lay_out_image(Protocol::kitty, 20, 6, 8, 16).fits());
    for (Protocol p : {Protocol::sixel, Protocol::kitty})
        for (auto [cw, ch] : {std::pair{10, 20}, {7, 16}, {6, 13}, {9, 17}}) {
            SCOPED_TRACE(std::to_string(cw) + " x " + std::to_string(ch) +
                         (p == Protocol::sixel ? " sixel" : " kitty"));
            host::term::Cells need = host::term::smallest_image_terminal(p, cw, ch);
            EXPECT_TRUE(host::term::lay_out_image(p, need.cols, need.rows, cw, ch).fits());
            EXPECT_FALSE(host::term::lay_out_image(p, need.cols - 1, 1000, cw, ch).fits());
            EXPECT_FALSE(host::term::lay_out_image(p, 2000, need.rows - 1, cw, ch).fits());
        }
}

}

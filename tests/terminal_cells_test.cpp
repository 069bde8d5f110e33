// SPDX-License-Identifier: MIT
// Finding a terminal's grid of cells in two pictures of its window: the rectangle that changed.
#include "x11/terminal_cells.h"

#include <gtest/gtest.h>

namespace {

using host::x11::changed_rect;
using host::x11::Rect;

TEST(WindowCells, TheGridIsTheRectangleThatChanged)
{
    // Width and height differ, so mixing up x and y would show; the pixel at (59, 39) is the last
    // one, index 39 * 60 + 59 = 2399.
    constexpr int w = 60, h = 40;
    struct Case {
        const char* what;
        std::vector<Rect> painted;  // rectangles of pixels changed
        // Restored pixels leave a hole in the painted area: 12 of 1500 still gives the whole
        // rectangle, 200 of 1500 gives none.
        std::vector<Rect> kept;     // then pixels left as they were
        std::optional<Rect> grid;
    };
    const Case cases[] = {
        {"nothing changed", {}, {}, std::nullopt},
        {"one rectangle", {{3, 5, 50, 30}}, {}, Rect{3, 5, 50, 30}},
        {"the whole window", {{0, 0, 60, 40}}, {}, Rect{0, 0, 60, 40}},
        {"one pixel", {{59, 39, 1, 1}}, {}, Rect{59, 39, 1, 1}},
        {"a cursor's outline left inside", {{3, 5, 50, 30}}, {{10, 10, 1, 12}}, Rect{3, 5, 50, 30}},
        {"two rectangles apart", {{0, 0, 10, 10}, {40, 20, 10, 10}}, {}, std::nullopt},
        {"a large hole", {{3, 5, 50, 30}}, {{10, 10, 20, 10}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two colours differ in each channel, so a painted pixel counts as changed whichever
        // channel is compared.
        std::vector<uint32_t> before(w * h, 0x102030), after = before;
        for (Rect r : c.painted)
            for (int y = r.y; y < r.y + r.h; y++)
                for (int x = r.x; x < r.x + r.w; x++)
                    after[size_t(y * w + x)] = 0x080808;
        // Has to follow the painting, which would otherwise cover the restored pixels again.
        for (Rect r : c.kept)
            for (int y = r.y; y < r.y + r.h; y++)
                for (int x = r.x; x < r.x + r.w; x++)
                    after[size_t(y * w + x)] = before[size_t(y * w + x)];
        EXPECT_EQ(changed_rect(before, after, w, h), c.grid);
    }
}

TEST(WindowCells, PicturesOfAnotherSizeTellNothing)
{
    std::vector<uint32_t> a(100, 0), b(99, 1);
    // Every pixel compared would differ, so the empty result comes from `b` being one short of 10
    // * 10.
    EXPECT_EQ(changed_rect(a, b, 10, 10), std::nullopt);
    EXPECT_EQ(changed_rect(a, a, 0, 100), std::nullopt);
}

}

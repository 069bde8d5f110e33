// SPDX-License-Identifier: MIT
#include "layout.h"

#include "machine/vga.h"

#include <algorithm>
#include <cmath>

namespace host::term {

namespace {

// The largest 4:3 box in cols x rows cells.
Cells box(int cols, int rows, double cell_shape)
{
    // The shape is a cell's height over its width; one that is zero or negative counts as 2.
    double cell = cell_shape > 0 ? cell_shape : 2.0;
    int w = cols, h = int(std::lround(w * 3.0 / 4.0 / cell));
    // Too tall a box is sized from the rows instead: 80 x 24 cells of shape 2 would need 30 rows,
    // so it becomes 64 x 24.
    if (h > rows) {
        h = rows;
        w = std::min(cols, int(std::lround(h * 4.0 / 3.0 * cell)));
    }
    return {w, h};
}

bool worth_showing(Cells b) { return b.cols >= min_width && b.rows >= min_height; }

}

Cells smallest_terminal(double cell_shape)
{
    // Each side on its own, the other without limit.
    constexpr int plenty = 100'000;
    Cells need{min_width, min_height};
    while (need.cols < max_cols && !worth_showing(box(need.cols, plenty, cell_shape)))
        need.cols++;
    while (need.rows < max_rows && !worth_showing(box(plenty, need.rows, cell_shape)))
        need.rows++;
    return need;
}

Layout lay_out(int cols, int rows, double cell_shape, int rows_a_cell)
{
    Layout l;
    l.cols = cols;
    l.rows = rows;
    auto [w, h] = box(cols, rows, cell_shape);
    // A box too small leaves the size at its initial value and both sample lists without entries.
    if (!worth_showing({w, h}))
        return l;
    l.width = w;
    l.height = h;
    l.left = (cols - w) / 2;
    l.top = (rows - h) / 2;
    // Samples are taken at cell centres: with 80 columns over 320 pixels, the first is 2 and the
    // last 318.
    for (int i = 0; i < w; i++)
        l.xs.push_back((2 * i + 1) * width / (2 * w));
    for (int j = 0; j < rows_a_cell * h; j++)
        l.ys.push_back((2 * j + 1) * height / (2 * rows_a_cell * h));
    return l;
}

}

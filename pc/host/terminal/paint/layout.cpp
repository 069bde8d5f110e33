// SPDX-License-Identifier: MIT
#include "layout.h"

#include "machine/vga.h"

#include <algorithm>
#include <cmath>

namespace host::term {

Layout lay_out(int cols, int rows, double cell_shape, int rows_a_cell)
{
    Layout l;
    l.cols = cols;
    l.rows = rows;
    double cell = cell_shape > 0 ? cell_shape : 2.0;
    int w = cols, h = int(std::lround(w * 3.0 / 4.0 / cell));
    if (h > rows) {
        h = rows;
        w = std::min(cols, int(std::lround(h * 4.0 / 3.0 * cell)));
    }
    if (w < min_width || h < min_height)
        return l;
    l.width = w;
    l.height = h;
    l.left = (cols - w) / 2;
    l.top = (rows - h) / 2;
    for (int i = 0; i < w; i++)
        l.xs.push_back((2 * i + 1) * width / (2 * w));
    for (int j = 0; j < rows_a_cell * h; j++)
        l.ys.push_back((2 * j + 1) * height / (2 * rows_a_cell * h));
    return l;
}

}

// SPDX-License-Identifier: MIT
// Where the picture goes in a terminal: the largest box of cells at the display's 4:3,
// centred, each cell two pixels stacked (the upper one its foreground, the lower its background)
// or, where the terminal cannot show the half block, one pixel (its background).
#pragma once

#include <vector>

namespace host::term {

struct Layout {
    int cols = 0, rows = 0;     // the terminal's size
    int left = 0, top = 0;      // the box's first cell, from 0
    int width = 0, height = 0;  // the box, in cells
    std::vector<int> xs;        // the frame's column shown in each cell column
    std::vector<int> ys;        // the frame's row shown in each pixel row of cells (one or two per cell)

    bool fits() const { return width > 0; }
};

// `cell_shape`: how much taller than wide a cell is; 0 where nothing says, and cells are taken
// as twice as tall as wide.
Layout lay_out(int cols, int rows, double cell_shape = 0, int rows_a_cell = 2);

// The smallest box worth showing: a tenth of the frame's width, in cells of two pixels.
inline constexpr int min_width = 32, min_height = 12;

// A terminal's size in cells.
struct Cells {
    int cols = 0, rows = 0;
};
// The smallest terminal whose box is worth showing, for cells of `cell_shape` (as lay_out takes it).
Cells smallest_terminal(double cell_shape = 0);
// The largest terminal drawn: beyond it one step would be megabytes, and its cells memory to match.
inline constexpr int max_cols = 2000, max_rows = 1000;

}

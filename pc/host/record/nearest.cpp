// SPDX-License-Identifier: MIT
#include "nearest.h"

#include <algorithm>

namespace host {

// Output row y samples the frame at its centre, so the rows that show twice are spread
// evenly over the picture, not gathered at one end.
NearestRows::NearestRows(PictureSize size) : factor_(size.width / host::width), line_(size_t(size.width))
{
    for (int y = 0; y < size.height; y++)
        rows_.push_back(int((2 * int64_t(y) + 1) * host::height / (2 * int64_t(size.height))));
}

const uint8_t* NearestRows::row(const uint8_t* vram, int y)
{
    const uint8_t* src = vram + size_t(rows_[size_t(y)]) * host::width;
    if (factor_ == 1)
        return src;
    for (int x = 0; x < host::width; x++)
        std::fill_n(&line_[size_t(x * factor_)], factor_, src[x]);
    return line_.data();
}

}

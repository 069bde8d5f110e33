// SPDX-License-Identifier: MIT
#include "nearest.h"

#include <algorithm>

namespace host {

namespace {

// Output position i of n samples the frame at its centre, so the pixels that show once more
// than others are spread evenly over the picture, not gathered at one end.
int source_of(int i, int n, int frame) { return int((2 * int64_t(i) + 1) * frame / (2 * int64_t(n))); }

}

NearestRows::NearestRows(int width, int height)
    : factor_(width % host::width == 0 ? width / host::width : 0), line_(size_t(width))
{
    for (int y = 0; y < height; y++)
        rows_.push_back(source_of(y, height, host::height));
    if (factor_ == 0)
        for (int x = 0; x < width; x++)
            cols_.push_back(source_of(x, width, host::width));
}

const uint8_t* NearestRows::row(const uint8_t* vram, int y)
{
    const uint8_t* src = vram + size_t(rows_[size_t(y)]) * host::width;
    if (factor_ == 1)
        return src;
    if (factor_ == 0)
        std::transform(cols_.begin(), cols_.end(), line_.begin(), [src](int x) { return src[x]; });
    else
        for (int x = 0; x < host::width; x++)
            std::fill_n(&line_[size_t(x * factor_)], factor_, src[x]);
    return line_.data();
}

}

// SPDX-License-Identifier: MIT
// Colour indices enlarged with nearest sampling, so an indexed picture stays indexed: each
// pixel repeated as evenly as possible across and down to the size asked for (a whole number
// of times across where the width is a multiple of the frame's), never blended.
#pragma once

#include "machine/vga.h"

#include <cstdint>
#include <vector>

namespace host {

class NearestRows {
public:
    NearestRows(int width, int height);

    int width() const { return int(line_.size()); }
    int height() const { return int(rows_.size()); }
    // Output row y of the frame `vram`, valid until the next call.
    const uint8_t* row(const uint8_t* vram, int y);

private:
    int factor_;             // the whole number of times each pixel repeats across; 0: not whole
    std::vector<int> rows_;  // the frame row each output row shows
    std::vector<int> cols_;  // the frame column each output column shows, where the factor is not whole
    std::vector<uint8_t> line_;
};

}

// SPDX-License-Identifier: MIT
// Colour indices enlarged with nearest sampling, so an indexed picture stays indexed: each
// pixel repeated a whole number of times across, and the rows repeated as evenly as possible
// down to the height asked for.
#pragma once

#include "format.h"
#include "machine/vga.h"

#include <cstdint>
#include <vector>

namespace host {

class NearestRows {
public:
    explicit NearestRows(PictureSize size);

    int height() const { return int(rows_.size()); }
    // Output row y of the frame `vram`, valid until the next call.
    const uint8_t* row(const uint8_t* vram, int y);

private:
    int factor_;
    std::vector<int> rows_;  // the frame row each output row shows
    std::vector<uint8_t> line_;
};

}

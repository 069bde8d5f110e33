// SPDX-License-Identifier: MIT
#include "pattern.h"
#include "display.h"

namespace quoren {

// Column by column, each top to bottom: the sum of a cosine of the column and one of the
// row, scaled into 24 to 232 and truncated. The factors 0.5 and 2 cancel exactly.
void draw()
{
    for (int16_t x = 0; x < 320; x++) {
        for (int16_t y = 0; y < 200; y++) {
            double cx = pc::cosine(x * 0.5f * 2.0f * 3.1416 / 320.0f);
            double cy = pc::cosine(y * 0.5f * 2.0f * 3.1416 / 200.0f);
            int32_t v = (int32_t)((cx + cy) * 52.0f + 128.0f);
            int8_t col = (int8_t)v;
            putpixel(x, y, col);
        }
    }
}

}

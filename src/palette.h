// SPDX-License-Identifier: MIT
// The 512-entry ramp palette and its rotation. A palette is 1536 bytes: red, green, blue per entry.
#pragma once
#include <stdint.h>

namespace quoren {

void coolpal(int8_t* pal);
void rotpal(int8_t* pal, int16_t first, int16_t last);

}

// SPDX-License-Identifier: MIT
// The four calls that touch the display adapter.
#pragma once
#include "platform.h"

namespace quoren {

void setmode(int16_t mode);
void putpixel(int16_t x, int16_t y, int8_t color);
void setpal(const int8_t* pal);
void wtsync();

}

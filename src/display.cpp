// SPDX-License-Identifier: MIT
#include "display.h"

namespace quoren {

void setmode(int16_t mode) { pc::video(mode); }

void putpixel(int16_t x, int16_t y, int8_t color)
{
    uint16_t offs = y * 320 + x;
    pc::vpoke(offs, color);
}

void setpal(const int8_t* pal)
{
    pc::outb(0x3c8, 0);
    for (int16_t i = 0; i < 768; i++)
        pc::outb(0x3c9, pal[i]);
}

// Returns at the start of a retrace: a retrace already under way is let go first.
void wtsync()
{
    while (pc::inb(0x3da) & 8) {
    }
    while (!(pc::inb(0x3da) & 8)) {
    }
}

}

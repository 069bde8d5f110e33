// SPDX-License-Identifier: MIT
#include "palette.h"
#include "display.h"

namespace quoren {

static void up(int16_t& c)
{
    if (c < 63)
        c++;
}

static void down(int16_t& c)
{
    if (c > 0)
        c--;
}

// Eight ramps of 64 entries walk one running colour from black through white, yellow,
// dark blue, green, dark red, rose and azure back to black.
void coolpal(int8_t* pal)
{
    int16_t r = 0, g = 0, b = 0, col = 0;
    for (int16_t ramp = 0; ramp < 8; ramp++) {
        for (int16_t i = 0; i < 64; i++) {
            pal[col] = r;
            pal[col + 1] = g;
            pal[col + 2] = b;
            col += 3;
            bool even = i % 2 == 0;
            // clang-format off
            switch (ramp) {
            case 0: up(r); up(g); up(b); break;
            case 1: down(b); break;
            case 2: down(r); down(g); if (even) up(b); break;
            case 3: up(g); if (even) down(b); break;
            case 4: if (even) up(r); down(g); break;
            case 5: if (even) up(r); if (even) up(b); break;
            case 6: if (even) up(b); if (even) up(g); down(r); break;
            case 7: down(b); if (even) down(g); break;
            }
            // clang-format on
        }
    }
    setpal(pal);
}

// Moves entries first+1..last one place down, entry first to last, then shows the result
// at the next retrace.
void rotpal(int8_t* pal, int16_t first, int16_t last)
{
    int8_t r = pal[3 * first], g = pal[3 * first + 1], b = pal[3 * first + 2];
    for (int16_t i = 3 * first; i < 3 * last; i++)
        pal[i] = pal[i + 3];
    pal[3 * last] = r;
    pal[3 * last + 1] = g;
    pal[3 * last + 2] = b;
    wtsync();
    setpal(pal);
}

}

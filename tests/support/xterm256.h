// SPDX-License-Identifier: MIT
// The colours of xterm's 256-colour palette above the first sixteen, as nearly every terminal
// that has them shows them: a 6 x 6 x 6 cube (entries 16 to 231), then 24 greys (232 to 255).
#pragma once

#include "machine/vga.h"

namespace test {

inline host::Colour8 of256(int n, const int (&level)[6])
{
    if (n >= 232) {
        auto v = uint8_t(8 + 10 * (n - 232));
        return {v, v, v};
    }
    n -= 16;
    return {uint8_t(level[n / 36]), uint8_t(level[n / 6 % 6]), uint8_t(level[n % 6])};
}

inline int distance2(host::Colour8 a, host::Colour8 b)
{
    auto d = [](int p, int q) { return (p - q) * (p - q); };
    return d(a.r, b.r) + d(a.g, b.g) + d(a.b, b.b);
}

inline constexpr int xterm_levels[] = {0, 95, 135, 175, 215, 255};
// Eterm's cube has other levels, n x 255 / 6; its greys are xterm's.
inline constexpr int eterm_levels[] = {0, 42, 85, 127, 170, 212};

inline host::Colour8 xterm256(int n) { return of256(n, xterm_levels); }
inline host::Colour8 eterm256(int n) { return of256(n, eterm_levels); }

// The entry of 16 to 255 whose colour is nearest to c, the lowest of equals.
inline int nearest256(host::Colour8 c, const int (&level)[6])
{
    int best = 16;
    for (int n = 17; n < 256; n++)
        if (distance2(c, of256(n, level)) < distance2(c, of256(best, level)))
            best = n;
    return best;
}
inline int nearest_xterm256(host::Colour8 c) { return nearest256(c, xterm_levels); }

}

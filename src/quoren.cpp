// SPDX-License-Identifier: MIT
#include "quoren.h"
#include "display.h"
#include "palette.h"
#include "pattern.h"

namespace quoren {

void main()
{
    int8_t pal[1536];
    pc::print("quoren, by the quoren developers\n");
    pc::print("Program  ==>  QUOREN\n");
    pc::print("Press any key to continue...\n");
    pc::getkey();
    setmode(0x13);
    coolpal(pal);
    draw();
    pc::getkey();
    do {
        rotpal(pal, 1, 511);
        wtsync();
    } while (!pc::keyhit());
    // An extended key is two characters: take both, or the scan code would reach the shell.
    if (pc::getkey() == 0)
        pc::getkey();
    setmode(3);
}

}

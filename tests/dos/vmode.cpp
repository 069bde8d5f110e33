// SPDX-License-Identifier: MIT
// Prints the current video mode (int 10h, AH = 0Fh) in hex.
#include "text.h"

namespace quoren {

void main()
{
    uint16_t ax = 0x0f00;
    asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp" : "+a"(ax) : : "bx", "cx", "dx", "si", "di", "memory", "cc");
    print_hex(uint8_t(ax));
    pc::print("\n");
}

}

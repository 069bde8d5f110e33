// SPDX-License-Identifier: MIT
// Prints, in hex, every character still waiting at the keyboard, or "none".
#include "text.h"

namespace quoren {

void main()
{
    bool any = false;
    while (pc::keyhit()) {
        print_hex(pc::getkey());
        any = true;
    }
    pc::print(any ? "\n" : "none\n");
}

}

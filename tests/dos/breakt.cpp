// SPDX-License-Identifier: MIT
// Sets mode 13h and raises a break, as DOS does on Ctrl-C at a key call: the start-up
// code's handler must put text mode back before the program ends.
#include "platform.h"

namespace quoren {

void main()
{
    pc::video(0x13);
    asm volatile("int $0x23" : : : "memory");
    pc::print("the break returned\n");
}

}

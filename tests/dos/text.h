// SPDX-License-Identifier: MIT
// Small output helpers for the DOS test programs.
#pragma once
#include "platform.h"

inline void print_hex(uint8_t v)
{
    char s[4] = {"0123456789ABCDEF"[v >> 4], "0123456789ABCDEF"[v & 15], ' ', 0};
    pc::print(s);
}

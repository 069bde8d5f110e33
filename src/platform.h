// SPDX-License-Identifier: MIT
// The PC as the demo sees it. Each target defines these calls: the emulated PC on the
// host and the web, inline assembly on DOS. Nothing else of the machine is reachable.
#pragma once
#include <stdint.h>

namespace pc {
uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);
void video(uint16_t ax);               // int 10h, the whole AX
uint8_t getkey();                      // int 21h 07h: read a character, no echo, wait for it
uint8_t keyhit();                      // int 21h 0Bh: FFh if a character waits, else 0
void vpoke(uint16_t offs, uint8_t v);  // one byte into segment A000h
void print(const char* s);             // text to standard output
double cosine(double a);
}

// SPDX-License-Identifier: MIT
// The platform calls of the host: each goes to the one emulated PC.
#include "machine.h"
#include "platform.h"

#include <cmath>

namespace pc {

uint8_t inb(uint16_t port) { return host::Machine::current().in(port); }
void outb(uint16_t port, uint8_t value) { host::Machine::current().out(port, value); }
void video(uint16_t ax) { host::Machine::current().video(ax); }
uint8_t getkey() { return host::Machine::current().getkey(); }
uint8_t keyhit() { return host::Machine::current().keyhit(); }
void vpoke(uint16_t offs, uint8_t v) { host::Machine::current().vpoke(offs, v); }
void print(const char* s) { host::Machine::current().print(s); }
double cosine(double a) { return std::cos(a); }

}

// SPDX-License-Identifier: MIT
// The platform calls on a real PC under DOS, as inline assembly.
#include "platform.h"

namespace pc {

uint8_t inb(uint16_t port)
{
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

void outb(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

// Some video BIOSes do not keep BP, so it is saved around the call.
void video(uint16_t ax)
{
    asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp" : "+a"(ax) : : "bx", "cx", "dx", "si", "di", "memory", "cc");
}

static uint8_t dos(uint16_t ax)
{
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return uint8_t(ax);
}

uint8_t getkey() { return dos(0x0700); }
uint8_t keyhit() { return dos(0x0b00); }

// ES is put back at once: the compiler's own string instructions take ES = DS.
void vpoke(uint16_t offs, uint8_t v)
{
    uint32_t o = offs;
    asm volatile(
        "pushw %%es\n\t"
        "movw $0xa000, %%dx\n\t"
        "movw %%dx, %%es\n\t"
        "movb %b1, %%es:(%0)\n\t"
        "popw %%es"
        :
        : "r"(o), "q"(v)
        : "dx", "memory");
}

static void write_out(const char* s, uint16_t n)
{
    uint16_t ax = 0x4000;
    asm volatile("int $0x21" : "+a"(ax) : "b"(1), "c"(n), "d"(s) : "memory", "cc");
}

// Standard output as a DOS C library writes it: each "\n" as CR LF.
void print(const char* s)
{
    while (*s) {
        uint16_t n = 0;
        while (s[n] && s[n] != '\n')
            n++;
        write_out(s, n);
        s += n;
        if (*s == '\n') {
            write_out("\r\n", 2);
            s++;
        }
    }
}

double cosine(double a)
{
    double r;
    asm("fcos" : "=t"(r) : "0"(a));
    return r;
}

}

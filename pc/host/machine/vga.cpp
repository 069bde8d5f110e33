// SPDX-License-Identifier: MIT
#include "vga.h"

namespace host {

namespace {

// The adapter's palette after a mode set: black, the sixteen text colours and a grey ramp.
Dac default_dac()
{
    static constexpr Colour6 text[16] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static constexpr uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    Dac d{};
    // Entries 32 to 255 stay black, from the zeroed `d`.
    for (int i = 0; i < 16; i++) {
        d[size_t(i)] = text[i];
        d[size_t(16 + i)] = {grey[i], grey[i], grey[i]};
    }
    return d;
}

}

// Mode 13h clears video memory and reloads the DAC; 03h keeps both, and any other number changes
// nothing. `write_index` and `component` are left as they were in every case.
void Vga::set_mode(uint8_t m)
{
    if (m == 0x13) {
        mode = Mode::graphics;
        vram.fill(0);
        dac = default_dac();
    } else if (m == 0x03) {
        mode = Mode::text;
    }
}

void Vga::write_dac(uint8_t v)
{
    Colour6& c = dac[write_index];
    (component == 0 ? c.r : component == 1 ? c.g : c.b) = v & 63;
    // Blue completes an entry, so 768 writes from index 0 load the whole DAC. The 8-bit
    // `write_index` wraps from 255 to 0, which keeps it inside the array.
    if (++component == 3) {
        component = 0;
        ++write_index;
    }
}

Colours8 colours8(const Dac& dac)
{
    Colours8 out;
    for (int i = 0; i < dac_entries; i++)
        out[size_t(i)] = to8(dac[size_t(i)]);
    return out;
}

}

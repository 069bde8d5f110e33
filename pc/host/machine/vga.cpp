#include "vga.h"

namespace host {

namespace {

// The adapter's palette after a mode set: black, the sixteen text colours and a grey ramp.
Dac default_dac()
{
    static constexpr uint8_t text[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static constexpr uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    Dac d{};
    for (int i = 0; i < 16; i++)
        for (int c = 0; c < 3; c++) {
            d[3 * i + c] = text[i][c];
            d[3 * (16 + i) + c] = grey[i];
        }
    return d;
}

}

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
    dac[3 * write_index + component] = v & 63;
    if (++component == 3) {
        component = 0;
        ++write_index;
    }
}

std::array<uint32_t, 256> argb(const Dac& dac)
{
    std::array<uint32_t, 256> out;
    for (int i = 0; i < 256; i++)
        out[i] = 0xff000000u | uint32_t(to8(dac[3 * i])) << 16 | uint32_t(to8(dac[3 * i + 1])) << 8 |
                 to8(dac[3 * i + 2]);
    return out;
}

void convert(const Vga& vga, std::span<uint32_t, pixels> out)
{
    auto table = argb(vga.dac);
    for (int i = 0; i < pixels; i++)
        out[i] = table[vga.vram[i]];
}

}

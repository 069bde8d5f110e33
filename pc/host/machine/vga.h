// The adapter's state that the demo can change: video memory, the video mode and the DAC.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace host {

inline constexpr int width = 320;
inline constexpr int height = 200;
inline constexpr int pixels = width * height;

enum class Mode { text, graphics };

// 6-bit red, green and blue for each of 256 entries.
using Dac = std::array<uint8_t, 768>;

struct Vga {
    std::array<uint8_t, 65536> vram{};
    Dac dac{};
    Mode mode = Mode::text;
    uint8_t write_index = 0;
    uint8_t component = 0;  // 0 red, 1 green, 2 blue: the next 3C9h write fills this one

    void set_mode(uint8_t m);
    void write_dac(uint8_t v);
};

// A 6-bit DAC value as 8 bits: the DAC is linear and 63 is full scale.
constexpr uint8_t to8(uint8_t v) { return uint8_t((v * 255 + 31) / 63); }

// 0xFFRRGGBB for each DAC entry.
std::array<uint32_t, 256> argb(const Dac& dac);

// The frame as 0xFFRRGGBB pixels, row by row.
void convert(const Vga& vga, std::span<uint32_t, pixels> out);

}

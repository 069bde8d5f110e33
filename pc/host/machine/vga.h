// SPDX-License-Identifier: MIT
// The adapter's state that the demo can change: video memory, the video mode and the DAC.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

inline constexpr int width = 320;
inline constexpr int height = 200;
inline constexpr int pixels = width * height;
inline constexpr int dac_entries = 256;

enum class Mode { text, graphics };

// One DAC entry: red, green and blue, 6 bits each.
struct Colour6 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Colour6&) const = default;
};

using Dac = std::array<Colour6, dac_entries>;

// A 6-bit DAC value as 8 bits: the DAC's output is linear and 63 is full scale.
constexpr uint8_t to8(uint8_t v) { return uint8_t((v * 255 + 31) / 63); }

struct Colour8 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Colour8&) const = default;
    uint32_t xrgb() const { return 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
};

constexpr Colour8 to8(Colour6 c) { return {to8(c.r), to8(c.g), to8(c.b)}; }

// What each DAC entry shows, in 8 bits a component.
using Colours8 = std::array<Colour8, dac_entries>;
Colours8 colours8(const Dac& dac);

struct Vga {
    std::array<uint8_t, 65536> vram{};
    Dac dac{};
    Mode mode = Mode::text;
    uint8_t write_index = 0;
    uint8_t component = 0;  // 0 red, 1 green, 2 blue: the next 3C9h write fills this one

    void set_mode(uint8_t m);
    void write_dac(uint8_t v);
};

}

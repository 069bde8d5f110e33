// A booted emulated PC on the virtual clock, with a screen that logs what it is handed, and
// the picture and palette worked out independently of the demo's code, in closed form.
#pragma once

#include "machine/machine.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace test {

struct LogScreen : host::Screen {
    std::string text;
    std::vector<host::Mode> modes;
    std::vector<host::Dots> shown;
    std::vector<size_t> queued_at_read;  // keys waiting when each read began
    std::vector<host::Dac> dac_at_test;
    std::vector<host::Dots> time_at_test;
    const host::Machine* machine = nullptr;

    void print(std::string_view t) override { text += t; }
    void mode(host::Mode m) override { modes.push_back(m); }
    void show(const host::Vga&, host::Dots t) override { shown.push_back(t); }
    void wait(host::Keyboard&, host::Clock::Real::time_point) override {}
    void poll(host::Keyboard&) override {}
    void before_read(long, const host::Vga&, host::Keyboard& k) override { queued_at_read.push_back(k.size()); }
    void before_test(long, const host::Vga& v, host::Keyboard&) override
    {
        dac_at_test.push_back(v.dac);
        time_at_test.push_back(machine->now());
    }
};

struct Pc {
    explicit Pc(std::span<const host::ScriptedKey> script = {})
        : machine(host::Clock::virtual_time(), screen, script)
    {
        screen.machine = &machine;
    }
    LogScreen screen;
    host::Machine machine;
};

// Palette entry n (0 to 511) as red, green, blue.
inline std::array<int, 3> ramp(int n)
{
    int k = n % 64, h = (k + 1) / 2;
    switch (n / 64) {
    case 0: return {k, k, k};
    case 1: return {63, 63, 63 - k};
    case 2: return {63 - k, 63 - k, h};
    case 3: return {0, k, 32 - h};
    case 4: return {h, 63 - k, 0};
    case 5: return {std::min(63, 32 + h), 0, h};
    case 6: return {63 - k, h, std::min(63, 32 + h)};
    default: return {0, 32 - h, 63 - k};
    }
}

// The DAC after k palette steps: entry n shows ring entry 1 + (n - 1 + k) mod 511.
inline host::Dac dac_after(long k)
{
    host::Dac d{};
    for (int n = 0; n < 256; n++) {
        auto c = ramp(n == 0 ? 0 : 1 + int((n - 1 + k) % 511));
        for (int i = 0; i < 3; i++)
            d[3 * n + i] = uint8_t(c[i]);
    }
    return d;
}

// The colour index of pixel (x, y).
inline int index_at(int x, int y)
{
    return int(128 + 52 * (std::cos(3.1416 * x / 320) + std::cos(3.1416 * y / 200)));
}

// The whole picture's indices, row by row.
inline std::vector<uint8_t> picture()
{
    std::vector<uint8_t> p;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            p.push_back(uint8_t(index_at(x, y)));
    return p;
}

}

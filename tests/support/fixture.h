// SPDX-License-Identifier: MIT
// A booted emulated PC on the virtual clock, with a screen that logs what it is handed, and
// the picture and palette worked out independently of the demo's code, in closed form.
#pragma once

#include "machine/machine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace test {

// A VGA in mode 13h as the tests know it: a frame is 800 dots by 449 lines of a 25.175 MHz dot
// clock (70.086 Hz), and its vertical retrace is the frame's first two lines.
inline constexpr host::Dots dot_rate = 25'175'000, frame = 800 * 449, retrace = 2 * 800;

// The first edge of the retrace bit after machine time t: the retrace's start or its end.
inline host::Dots edge_after(host::Dots t)
{
    host::Dots start = t - t % frame;
    return t - start < retrace ? start + retrace : start + frame;
}

// Keys given ahead of time, each with the moment it arrives: at start, after the n-th
// store into video memory, or at the n-th key test.
struct ScriptedKey {
    enum class At { start, store, test } at = At::start;
    long n = 0;
    std::string_view chars;
};

struct LogScreen : host::Screen {
    std::string text;
    std::vector<host::Mode> modes;
    std::vector<host::Dots> shown;
    std::vector<host::Change> changes;
    std::vector<host::Dac> dac_shown;
    std::vector<host::Dac> dac_at_test;
    std::vector<host::Dots> time_at_test;
    host::Machine* machine = nullptr;
    std::span<const ScriptedKey> script;
    long tests_seen = 0;

    void arrive(ScriptedKey::At at, long n)
    {
        for (const ScriptedKey& k : script)
            if (k.at == at && k.n == n)
                machine->keys().push(k.chars);
    }
    void print(std::string_view t) override { text += t; }
    void mode(host::Mode m) override { modes.push_back(m); }
    void show(const host::Vga& v, host::Change c, host::Dots t) override
    {
        shown.push_back(t);
        changes.push_back(c);
        dac_shown.push_back(v.dac);
    }
    // A poll with a new key test behind it is that test's: the keys due then arrive first.
    void poll(host::Keyboard&) override
    {
        if (machine->keyhits() == tests_seen)
            return;
        tests_seen = machine->keyhits();
        arrive(ScriptedKey::At::test, tests_seen);
        dac_at_test.push_back(machine->vga().dac);
        time_at_test.push_back(machine->now());
    }
    void idle(Time, int) override {}
};

// The emulated PC on the virtual clock, with keys scripted on its hooks.
struct Pc {
    explicit Pc(std::span<const ScriptedKey> script = {}) : machine(host::Clock::virtual_time(), screen)
    {
        screen.machine = &machine;
        screen.script = script;
        screen.arrive(ScriptedKey::At::start, 0);
        for (const ScriptedKey& k : script)
            typed += k.chars.size();
        machine.on_store = [this](uint16_t, uint8_t) { screen.arrive(ScriptedKey::At::store, ++stores); };
    }
    // The characters the demo has taken from the keyboard.
    size_t read() { return typed - machine.keys().size(); }

    LogScreen screen;
    host::Machine machine;
    size_t typed = 0;
    long stores = 0;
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
        d[size_t(n)] = {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])};
    }
    return d;
}

// A 6-bit DAC value as a screen shows it in 8 bits: 63 is full scale, rounded to the nearest.
inline uint8_t eight(int v) { return uint8_t(std::lround(v * 255.0 / 63.0)); }

// What each entry of `dac` shows, in 8 bits a component.
inline host::Colours8 shown(const host::Dac& dac)
{
    host::Colours8 out{};
    for (size_t n = 0; n < dac.size(); n++)
        out[n] = {eight(dac[n].r), eight(dac[n].g), eight(dac[n].b)};
    return out;
}

// The colours shown after k palette steps.
inline host::Colours8 colours_after(long k) { return shown(dac_after(k)); }

// The same, as the red, green and blue of an image file's palette.
inline std::vector<std::array<uint8_t, 3>> palette_after(long k)
{
    std::vector<std::array<uint8_t, 3>> p;
    for (host::Colour8 c : colours_after(k))
        p.push_back({c.r, c.g, c.b});
    return p;
}

// The colour index of pixel (x, y).
inline int index_at(int x, int y) { return int(128 + 52 * (std::cos(3.1416 * x / 320) + std::cos(3.1416 * y / 200))); }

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

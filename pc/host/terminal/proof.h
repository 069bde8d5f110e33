// SPDX-License-Identifier: MIT
// What a terminal shows, found by asking it and checking its answers: whether it redefines its
// palette as cycling needs (set in the very form used while cycling, then read back, in time),
// its palette as it was, and its cell size in pixels.
#pragma once

#include "keys/term_decoder.h"
#include "painter.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host::term {

struct Answer {
    std::vector<keys::Reply> replies;            // what came before the answer to the device-attributes request
    bool complete = false;                       // that answer came
    std::chrono::steady_clock::duration took{};  // from sending the query to that answer
};
// Sends `query` and then the device-attributes request, which every terminal answers, and
// gathers the answers until that one.
using Ask = std::function<Answer(const std::string& query)>;

struct Findings {
    Colours colours = Colours::xterm256;
    PaletteForm form;
    // Each palette entry as the terminal gave it, rgb:R/G/B; empty: unknown or in another form.
    std::array<std::string, dac_entries> saved;
    bool sync = false;                       // synchronized output (mode 2026)
    bool half_blocks = true;                 // the upper half block shows, one cell wide
    Cube cube = Cube::xterm;                 // the levels of its 256 colours' cube
    double cell_width = 0, cell_height = 0;  // in pixels; 0: unknown
};

// Slower than this to take a palette step and answer (beyond the time its first answer took), a
// terminal cannot cycle at 35 steps a second.
inline constexpr auto palette_budget = std::chrono::milliseconds(100);

// `truecolor`: the environment says the terminal shows 24-bit colour; `utf8_locale`: the locale
// says it takes UTF-8, for a terminal that does not answer where its cursor is. A `forced`
// colour mode is taken as it is.
Findings examine(const Ask& ask, std::optional<Colours> forced, bool truecolor, int cols, int rows,
                 bool utf8_locale = true);

// The terminal's palette back as it was: the saved entries, and a reset (OSC 104) for any unknown.
std::string restore_palette(const Findings& f);

// A colour as a terminal answers it (rgb:R/G/B, 1 to 4 hex digits a component), in 8 bits.
std::optional<Colour8> parse_colour(std::string_view text);

}

// SPDX-License-Identifier: MIT
// What a terminal shows, found by asking it and checking its answers: whether it redefines its
// palette as cycling needs (set in the very form used while cycling, then read back, in time),
// its palette as it was, and its cell size in pixels.
#pragma once

#include "keys/term_decoder.h"
#include "terminal/paint/painter.h"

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
    std::string attributes;                      // its parameters
    std::chrono::steady_clock::duration took{};  // from sending the query to that answer
};
// Sends `query` and then the device-attributes request, which every terminal answers, and
// gathers the answers until that one.
using Ask = std::function<Answer(const std::string& query)>;

struct Findings {
    Colours colours = Colours::xterm256;  // the mode chosen
    Colours cells = Colours::xterm256;    // the best cell mode proven (where an image is chosen, the one after it)
    bool truecolor = false;               // the environment says the terminal shows 24-bit colour
    bool answers = false;                 // it answers the device-attributes request
    std::chrono::steady_clock::duration round_trip{};  // how long its first answer took
    PaletteForm form;
    // Each palette entry as the terminal gave it, rgb:R/G/B; empty: unknown or in another form.
    std::array<std::string, dac_entries> saved;
    bool sync = false;                       // synchronized output (mode 2026)
    int colour_registers = 0;                // sixel's, as the terminal says (0: unknown)
    bool half_blocks = true;                 // the upper half block shows, one cell wide
    Cube cube = Cube::xterm;                 // the levels of its 256 colours' cube
    double cell_width = 0, cell_height = 0;  // in pixels; 0: unknown
    bool tmux = false;                       // tmux, by its secondary attributes
    bool screen = false;                     // GNU screen, by its secondary attributes
    bool through_tmux = false;               // palette mode in the terminal tmux runs in, through tmux
};

// Slower than this to take a palette step and answer (beyond the time its first answer took), a
// terminal cannot cycle at 35 steps a second.
inline constexpr auto palette_budget = std::chrono::milliseconds(100);

// Whether images may be chosen, and the terminal's size in pixels where it tells it (else 0).
struct ImageOptions {
    bool allowed = true;
    int xpixel = 0, ypixel = 0;
};

// `truecolor`: the environment says the terminal shows 24-bit colour; `utf8_locale`: the locale
// says it takes UTF-8, for a terminal that does not answer where its cursor is. A `forced`
// colour mode is taken as it is.
Findings examine(const Ask& ask, std::optional<Colours> forced, bool truecolor, int cols, int rows,
                 bool utf8_locale = true, ImageOptions images = {});

// Inside tmux (its `allow-passthrough` on): whether the terminal it runs in, asked through it,
// shows palette changes as the terminals outside do, and if so `f` takes that terminal's palette,
// form and colours. The queries and their answers pass through `through`.
bool examine_through_tmux(const Ask& through, std::optional<Colours> forced, Findings& f);

// The next cheaper mode the terminal is proven to show after `now` (an image, the palette, 24-bit
// colour, 256 colours, in that order); none after 256 colours.
std::optional<Colours> cheaper(const Findings& f, Colours now);

// The terminal's palette back as it was: the saved entries, and a reset (OSC 104) for any
// unknown; through tmux where the palette is the outer terminal's, unless `wrapped` is false.
std::string restore_palette(const Findings& f, bool wrapped = true);

// A colour as a terminal answers it (rgb:R/G/B, 1 to 4 hex digits a component), in 8 bits.
std::optional<Colour8> parse_colour(std::string_view text);

}

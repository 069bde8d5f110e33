// SPDX-License-Identifier: MIT
// The command line of the quoren executable.
#pragma once

#include "record/format.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ScreenKind { best, terminal, window };
enum class ColourChoice { automatic, cells, palette, truecolor, xterm256, sixel, kitty };

// How fast the emulated retrace runs: the VGA's 70.086 Hz, the display's refresh divided to the
// nearest of it, or a whole number of hertz.
struct RateChoice {
    enum Kind { vga, display, hertz } kind = vga;
    int hz = 0;
};

// A terminal cell's size in pixels, as a user gives it: only its shape counts.
struct CellSize {
    int width = 0, height = 0;
    double shape() const { return double(height) / width; }  // how much taller than wide
};

struct Options {
    bool help = false;
    bool version = false;
    std::optional<std::filesystem::path> record;
    RecordFormat format = RecordFormat::png;  // from the recording's extension
    std::optional<int> scale;
    std::optional<long> passes;
    std::optional<long> frames;
    bool stats = false;
    RateChoice rate;
    ScreenKind screen = ScreenKind::best;
    ColourChoice colours = ColourChoice::automatic;
    std::optional<CellSize> cell_size;
    bool fullscreen = false;
    bool integer = false;
    std::string renderer = "auto";
    // A window to draw in that quoren did not make: the root window (or the screen saver's),
    // or an X window by its id.
    bool root = false;
    std::optional<unsigned long> window_id;

    bool animated() const { return format != RecordFormat::png; }
    bool given_window() const { return root || window_id; }
};

// GNU style: `--opt value` or `--opt=value`, unambiguous abbreviations, `--` ends the options.
// Throws UsageError naming the option or value at fault.
Options parse(const std::vector<std::string>& args);

// An X window's id, in decimal or as 0x and hex digits (`what` names the option or variable).
unsigned long window_id_of(const std::string& value, const std::string& what);

// WIDTHxHEIGHT, each from 1 to 1000 (`what` names the option or variable in the message).
CellSize cell_size_of(const std::string& value, const std::string& what);

// Where the terminal tells no cell size: the one QUOREN_CELL_SIZE gives, if set.
std::optional<CellSize> default_cell_size();

extern const char* const usage;

}

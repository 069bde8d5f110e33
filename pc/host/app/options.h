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

struct Options {
    bool help = false;
    bool version = false;
    std::optional<std::filesystem::path> record;
    RecordFormat format = RecordFormat::png;  // from the recording's extension
    std::optional<int> scale;
    std::optional<long> passes;
    std::optional<long> frames;
    bool stats = false;
    ScreenKind screen = ScreenKind::best;
    ColourChoice colours = ColourChoice::automatic;
    bool fullscreen = false;
    bool integer = false;
    std::string renderer = "auto";

    bool animated() const { return format != RecordFormat::png; }
};

// GNU style: `--opt value` or `--opt=value`, unambiguous abbreviations, `--` ends the options.
// Throws UsageError naming the option or value at fault.
Options parse(const std::vector<std::string>& args);

extern const char* const usage;

}

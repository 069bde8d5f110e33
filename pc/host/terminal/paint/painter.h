// SPDX-License-Identifier: MIT
// Builds the bytes that bring a terminal from what it was last sent to the frame now due:
// only the cells whose colours changed, with colour changes only where the pen must change.
// A cell is an upper half block (two pixels: foreground over background) or, where the
// terminal cannot show that, a space (one pixel: its background).
#pragma once

#include "layout.h"
#include "machine/vga.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host::term {

enum class Colours {
    palette,    // cells hold DAC indices; the terminal's palette is redefined to the DAC
    truecolor,  // cells hold 24-bit colours
    xterm256,   // cells hold the nearest of the standard 256 colours
    sixel,      // no cells: the frame as a sixel image
    kitty,      // no cells: the frame as a PNG in kitty's graphics protocol
};

// The levels of the 6 x 6 x 6 cube that a terminal's colours 16 to 231 hold: xterm's (0, 95,
// 135, 175, 215, 255), as nearly every terminal has them, or Eterm's (n x 255 / 6: 0, 42, 85,
// 127, 170, 212). The greys 232 to 255 are 8 + 10n in both.
enum class Cube { xterm, eterm };

// The nearest of the colours 16 to 255 (the cube and the greys).
uint8_t nearest256(uint8_t r, uint8_t g, uint8_t b, Cube cube = Cube::xterm);

// How palette changes are sent: OSC 4 sequences of a number of entries each, every colour as
// #rrggbb or rgb:rr/gg/bb, ended as the terminal ends its own answers.
struct PaletteForm {
    int per_sequence = 1;           // entries set by one OSC 4
    bool hash = false;              // #rrggbb
    std::string_view end = "\x07";  // BEL, or ESC backslash
    bool through_tmux = false;      // to the terminal tmux runs in, passed through tmux
};

// Bytes for the terminal tmux runs in, passed through tmux (DCS tmux; with each ESC doubled).
std::string through_tmux(std::string_view bytes);

// OSC 4 sequences setting each of `entries` to its colour in `colours`.
void set_palette(std::string& out, std::span<const uint8_t> entries, const Colours8& colours, PaletteForm form);

class Painter {
public:
    explicit Painter(Colours c, PaletteForm form = {}, bool half_blocks = true, Cube cube = Cube::xterm)
        : colours_(c), form_(form), half_blocks_(half_blocks), cube_(cube)
    {
    }

    Colours colours() const { return colours_; }
    // The frame's pixel rows each cell shows.
    int rows_a_cell() const { return half_blocks_ ? 2 : 1; }
    PaletteForm form() const { return form_; }
    // A new layout, or a terminal whose contents are unknown: black everywhere, every cell of the
    // picture to be drawn anew. The bars are written as black cells, since a terminal need not
    // erase in the current background colour.
    void reset(const Layout& l, std::string& out);
    // Palette mode: OSC 4 for the entries that some cell shows and whose colour differs from
    // what the terminal last received. Returns whether any did.
    bool palette(const Dac& dac, std::string& out);
    // The cells that changed. Returns whether any did.
    bool cells(const Vga& vga, std::string& out);

private:
    void pen(std::optional<uint32_t> fg, uint32_t bg, std::string& out);
    void sgr(bool fg, uint32_t c, std::string& out) const;
    void spaces(int row, int col, int n, std::string& out) const;

    Colours colours_;
    PaletteForm form_;
    bool half_blocks_;
    Cube cube_;
    Layout layout_;
    std::vector<uint64_t> sent_;                                  // each cell's foreground and background as last sent
    std::array<std::optional<Colour6>, dac_entries> dac_sent_{};  // palette mode: what the terminal's palette holds
    std::bitset<dac_entries> shown_;                              // palette mode: the entries some cell shows
    std::array<uint32_t, dac_entries> lookup_{};  // DAC index to what a cell holds, for the frame being built
    uint64_t pen_ = ~0ull;  // the terminal's current foreground and background (all ones: unknown)
    bool pen_fg_ = false;   // the foreground in pen_ is known
    int cursor_ = -1;       // the cell the cursor is on (-1: unknown)
};

}

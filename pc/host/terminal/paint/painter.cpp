// SPDX-License-Identifier: MIT
#include "painter.h"

#include <charconv>

namespace host::term {

namespace {

// Turns a frame into the escape sequences that update a terminal, appended to the caller's string.
// reset() comes first: it takes the layout and sizes the record of sent cells that cells()
// compares against. cells() also marks which DAC entries the frame shows, and palette() sends
// changes for those marked entries alone. Pen and cursor are mirrored from the bytes produced, so
// the mirror holds only if those bytes reach the terminal in order, with nothing else moving its
// cursor or changing its colours between.
void number(std::string& out, unsigned n)
{
    char buf[12];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, end);
}

// Two digits even for small values (5 gives "05"); v must be below 256, or the first index runs
// past the table.
void hex2(std::string& out, unsigned v)
{
    static constexpr char digits[] = "0123456789abcdef";
    out.push_back(digits[v >> 4]);
    out.push_back(digits[v & 15]);
}

// No real cell equals this: each half of a cell holds at most 24 bits.
constexpr uint64_t unknown = ~0ull;

}

// Smallest squared distance wins, and a tie keeps the earlier candidate, so the cube goes before
// the greys. With xterm's levels, (100, 100, 100) is 75 from cube colour 59 (95 each) but 12 from
// grey 241 (98 each), so 241 is returned.
uint8_t nearest256(uint8_t r, uint8_t g, uint8_t b, Cube cube)
{
    static constexpr int xterm[] = {0, 95, 135, 175, 215, 255}, eterm[] = {0, 42, 85, 127, 170, 212};
    const int* level = cube == Cube::eterm ? eterm : xterm;
    auto d2 = [&](int cr, int cg, int cb) { return (r - cr) * (r - cr) + (g - cg) * (g - cg) + (b - cb) * (b - cb); };
    int best = 16, best_d = 1 << 30;
    for (int i = 0; i < 216; i++)
        if (int d = d2(level[i / 36], level[i / 6 % 6], level[i % 6]); d < best_d)
            best = 16 + i, best_d = d;
    for (int k = 0; k < 24; k++)
        if (int v = 8 + 10 * k, d = d2(v, v, v); d < best_d)
            best = 232 + k, best_d = d;
    return uint8_t(best);
}

std::string through_tmux(std::string_view bytes)
{
    std::string s = "\x1bPtmux;";
    for (char c : bytes) {
        if (c == '\x1b')
            s += '\x1b';
        s += c;
    }
    // This ESC stays single: it ends the wrapper, where a doubled one would be content.
    return s + "\x1b\\";
}

void set_palette(std::string& out, std::span<const uint8_t> entries, const Colours8& colours, PaletteForm form)
{
    int in_sequence = 0;
    for (uint8_t n : entries) {
        out += in_sequence == 0 ? "\x1b]4;" : ";";
        number(out, n);
        Colour8 c = colours[n];
        out += form.hash ? ";#" : ";rgb:";
        hex2(out, c.r);
        if (!form.hash)
            out.push_back('/');
        hex2(out, c.g);
        if (!form.hash)
            out.push_back('/');
        hex2(out, c.b);
        if (++in_sequence == form.per_sequence) {
            out += form.end;
            in_sequence = 0;
        }
    }
    // Closes a last sequence left partly filled: three entries at two per sequence end as one of
    // two and one of one.
    if (in_sequence)
        out += form.end;
}

// Writes in the terminal's current background, so the caller sets that first; row and col count
// from 0, the terminal's from 1.
void Painter::spaces(int row, int col, int n, std::string& out) const
{
    if (n <= 0)
        return;
    out += "\x1b[";
    number(out, unsigned(row + 1));
    out.push_back(';');
    number(out, unsigned(col + 1));
    out.push_back('H');
    out.append(size_t(n), ' ');
}

void Painter::reset(const Layout& l, std::string& out)
{
    layout_ = l;
    sent_.assign(size_t(l.width) * l.height, unknown);
    cursor_ = -1;
    pen_ = unknown;
    out += colours_ == Colours::truecolor ? "\x1b[0;48;2;0;0;0m"
           : colours_ == Colours::palette ? "\x1b[0;48;5;0m"
                                          : "\x1b[0;48;5;16m";
    out += "\x1b[2J";
    for (int row = 0; row < l.rows; row++) {
        if (row < l.top || row >= l.top + l.height) {
            spaces(row, 0, l.cols, out);
        } else {
            spaces(row, 0, l.left, out);
            spaces(row, l.left + l.width, l.cols - l.left - l.width, out);
        }
    }
    // An empty optional equals no colour, so palette() sends each shown entry again.
    if (colours_ == Colours::palette)
        dac_sent_.fill(std::nullopt);
}

bool Painter::palette(const Dac& dac, std::string& out)
{
    std::array<uint8_t, dac_entries> changed;
    size_t count = 0;
    for (int n = 0; n < dac_entries; n++) {
        // An entry not shown keeps its old record, so a change skipped now is still found once a
        // cell shows it.
        if (!shown_[size_t(n)] || dac_sent_[size_t(n)] == dac[size_t(n)])
            continue;
        changed[count++] = uint8_t(n);
        dac_sent_[size_t(n)] = dac[size_t(n)];
    }
    if (!count)
        return false;
    std::string osc;
    set_palette(osc, std::span(changed.data(), count), colours8(dac), form_);
    // xterm repaints the cells only when a byte other than an OSC follows.
    osc += "\x1b[m";
    out += form_.through_tmux ? through_tmux(osc) : osc;
    // The SGR reset above cleared the terminal's colours; the cursor has not moved.
    pen_ = unknown;
    return true;
}

// Parameters only, so that pen() can join both colours in one sequence: 0xff8000 as foreground
// gives "38;2;255;128;0".
void Painter::sgr(bool fg, uint32_t c, std::string& out) const
{
    if (colours_ == Colours::truecolor) {
        out += fg ? "38;2;" : "48;2;";
        number(out, c >> 16 & 255);
        out.push_back(';');
        number(out, c >> 8 & 255);
        out.push_back(';');
        number(out, c & 255);
    } else {
        out += fg ? "38;5;" : "48;5;";
        number(out, c);
    }
}

// Spaces show no foreground: it is left as it is.
void Painter::pen(std::optional<uint32_t> fg, uint32_t bg, std::string& out)
{
    bool new_fg = fg && (pen_ == unknown || !pen_fg_ || uint32_t(pen_ >> 32) != *fg);
    bool new_bg = pen_ == unknown || uint32_t(pen_) != bg;
    if (!new_fg && !new_bg)
        return;
    out += "\x1b[";
    if (new_fg)
        sgr(true, *fg, out);
    if (new_fg && new_bg)
        out.push_back(';');
    if (new_bg)
        sgr(false, bg, out);
    out.push_back('m');
    // Worked out before pen_ is overwritten, as it reads the old value. After spaces alone the
    // foreground half is a placeholder 0, and this flag keeps it from being taken as known.
    pen_fg_ = fg || (pen_ != unknown && pen_fg_);
    pen_ = uint64_t(fg.value_or(pen_ == unknown ? 0 : uint32_t(pen_ >> 32))) << 32 | bg;
}

bool Painter::cells(const Vga& vga, std::string& out)
{
    Colours8 colours = colours8(vga.dac);
    for (int i = 0; i < dac_entries; i++) {
        Colour8 c = colours[size_t(i)];
        // In palette mode a cell holds the index, so a DAC change alone resends no cells; in the
        // other modes it changes the colours here and so the cells.
        lookup_[size_t(i)] = colours_ == Colours::palette     ? uint32_t(i)
                             : colours_ == Colours::truecolor ? c.xrgb() & 0xffffff
                                                              : nearest256(c.r, c.g, c.b, cube_);
    }
    bool any = false;
    shown_.reset();
    shown_.set(0);  // the bars
    const Layout& l = layout_;
    int per = rows_a_cell();
    for (int row = 0; row < l.height; row++) {
        const uint8_t* upper = &vga.vram[size_t(l.ys[size_t(per * row)]) * width];
        // With one row a cell this is the upper row again, so both halves match.
        const uint8_t* lower = &vga.vram[size_t(l.ys[size_t(per * row + per - 1)]) * width];
        for (int col = 0; col < l.width; col++) {
            int i = row * l.width + col;
            uint8_t up = upper[l.xs[col]], down = lower[l.xs[col]];
            // Marked before the unchanged cells are skipped, since those still show their entries.
            shown_.set(up);
            shown_.set(down);
            uint32_t fg = lookup_[up], bg = lookup_[down];
            uint64_t cell = uint64_t(fg) << 32 | bg;
            if (sent_[i] == cell)
                continue;
            if (cursor_ != i) {
                out += "\x1b[";
                number(out, unsigned(l.top + row + 1));
                out.push_back(';');
                number(out, unsigned(l.left + col + 1));
                out.push_back('H');
            }
            if (half_blocks_) {
                pen(fg, bg, out);
                out += "\u2580";
            } else {
                pen(std::nullopt, bg, out);
                out.push_back(' ');
            }
            sent_[i] = cell;
            // Writing a cell moves the cursor to the next one, so a run of changed cells needs one
            // move; past the box's last column it is not on the next row's first cell.
            cursor_ = col + 1 < l.width ? i + 1 : -1;
            any = true;
        }
    }
    return any;
}

}

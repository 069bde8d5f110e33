// SPDX-License-Identifier: MIT
#include "proof.h"

#include "image_proof.h"
#include "text/numbers.h"

#include <algorithm>

namespace host::term {

namespace {

// The queries asked at the start, each with the answer it expects (BEL-ended OSC answers may
// come ended by ESC backslash instead):
// - OSC 4 ; n ; ? BEL, a palette entry: OSC 4 ; n ; rgb:RRRR/GGGG/BBBB (see query_of).
// - synchronized output: CSI ? 2026 ; Ps $ y, Ps 1 or 2 where the terminal has it.
constexpr std::string_view sync_query = "\x1b[?2026$p";
// - the cell size: CSI 6 ; height ; width t, in pixels.
constexpr std::string_view cell_size_query = "\x1b[16t";
// - the text area: CSI 4 ; height ; width t, in pixels.
constexpr std::string_view text_area_query = "\x1b[14t";
// - secondary device attributes: CSI > Pp ; Pv ; Pc c, which terminal it is (tmux "84;0;0",
//   GNU screen "83;40900;0", Konsole "1;115;0", rxvt-unicode "85;95;0").
constexpr std::string_view secondary_query = "\x1b[>c";
// Each round of queries ends with the device-attributes request (Ask), answered CSI ? ... c.

// The forms tried, fewest sequences first. xterm redraws the whole screen after each sequence
// (xterm 379 under Xvfb on Debian 12, on a shared 15-core x86-64 machine, at 160 x 50: a step
// in one sequence took 9 to 16% of a core, in four 50%, and in thirteen it fell behind), VTE
// 0.70 drops a sequence over 4096 bytes (all 256 entries as #rrggbb are 3.1 KB), st 0.9 applies
// only the first entry of each.
constexpr PaletteForm forms[] = {{256, true}, {128, true}, {1, true}, {1, false}};
// Read back after a test step: spread over the range, none the first of its sequence in any
// form of several, so a terminal that applies only a sequence's first entry is caught.
constexpr uint8_t read_back[] = {3, 67, 127, 131, 195, 255};

// On the second row: é (C3 A9 in UTF-8) and a cursor position request, answered CSI 2 ; 2 R
// where the terminal takes UTF-8 and CSI 2 ; 3 R where it shows the two bytes as two
// characters. (The half block's own bytes, E2 96 80, hold two C1 controls for an 8-bit
// terminal, one of them the start of a guarded area.) The row is cleared again.
constexpr std::string_view utf8_test = "\x1b[2;1H\xc3\xa9\x1b[6n\x1b[2;1H\x1b[K";
// Then the half block: CSI 2 ; 2 R where it is one cell wide, not two (as East Asian
// ambiguous-width characters are where a terminal is set so).
constexpr std::string_view half_block_test = "\x1b[2;1H\u2580\x1b[6n\x1b[2;1H\x1b[K";

// Terminals that pass the palette test yet cannot cycle in palette mode, told by the first
// numbers of their secondary device attributes, since none of their answers shows it.
bool kept_from_palette(const std::string& attributes)
{
    // rxvt-unicode 9.30 ("85;95;0"): shows palette changes, but 0.6 to 2.4 s a step at 160 x 50
    // in every form (under Xvfb on Debian 12, a shared 15-core x86-64 machine: 40% of a core,
    // 21 to 29 steps shown in 15 s); its test step still answers within 100 ms.
    // Konsole ("1;115;0", the same in every version; 22.12.3 on Debian 12 under Xvfb): stores
    // each OSC 4 colour and answers the query with it at once, but its cells go on showing its
    // own 256-colour table, so a picture in palette mode shows bands that never move. It shows
    // 24-bit and 256-colour cells right.
    // mlterm ("24;279;0", 3.9.3 on Debian 12 under Xvfb): cycles its palette right, but once it
    // has, the text of the normal screen comes back dimmer (its white foreground taken from the
    // palette) though every entry is written back as it answered; in 256 colours and sixel it
    // comes back as it was.
    return attributes.starts_with("85;") || attributes == "1;115;0" || attributes.starts_with("24;");
}

// The cursor's column in a cursor position report (CSI row ; column R), or 0.
int column_of(const keys::Reply& r)
{
    auto at = r.kind == keys::Reply::cursor_report ? leading_numbers(r.text, 2) : std::nullopt;
    return at ? (*at)[1] : 0;
}

// Whether `test` (a character written at the first column, then CSI 6 n) leaves the cursor on
// the second column.
bool one_cell(const Answer& a)
{
    return std::any_of(a.replies.begin(), a.replies.end(), [](const keys::Reply& r) { return column_of(r) == 2; });
}

// OSC 4 ; n ; ?, a palette entry: answered OSC 4 ; n ; rgb:RRRR/GGGG/BBBB.
std::string query_of(int n, std::string_view end) { return "\x1b]4;" + std::to_string(n) + ";?" + std::string(end); }

// An answer "4;N;COLOUR": N, and where the colour starts.
std::optional<std::pair<int, size_t>> entry_of(const keys::Reply& r)
{
    std::vector<std::string_view> parts = fields(r.text);
    std::optional<int> n = parts.size() >= 3 && parts[0] == "4" ? whole_number(parts[1]) : std::nullopt;
    if (r.kind != keys::Reply::osc || !n || *n >= dac_entries)
        return std::nullopt;
    return std::pair{*n, parts[0].size() + parts[1].size() + 2};
}

void take_sizes(const keys::Reply& r, Findings& f, int cols, int rows)
{
    auto n = leading_numbers(r.text, 3);
    if (!n || (*n)[1] <= 0 || (*n)[2] <= 0)
        return;
    int what = (*n)[0], h = (*n)[1], w = (*n)[2];
    if (what == 6) {
        f.cell_width = w;
        f.cell_height = h;
    } else if (what == 4 && f.cell_width == 0 && cols > 0 && rows > 0) {
        f.cell_width = double(w) / cols;
        f.cell_height = double(h) / rows;
    }
}

// One test step in `form`: every entry set to a colour unlike its own, some read back.
bool shows_palette(const Ask& ask, const Colours8& own, PaletteForm form,
                   std::chrono::steady_clock::duration round_trip, bool& in_time)
{
    Colours8 test;
    std::array<uint8_t, dac_entries> all;
    for (int n = 0; n < dac_entries; n++) {
        Colour8 c = own[size_t(n)];
        test[size_t(n)] = {uint8_t(c.r ^ 0x80), uint8_t(c.g ^ 0x80), uint8_t(c.b ^ 0x80)};
        all[size_t(n)] = uint8_t(n);
    }
    std::string q;
    set_palette(q, all, test, form);
    q += "\x1b[m";
    for (uint8_t n : read_back)
        q += query_of(n, form.end);
    Answer a = ask(q);
    in_time = a.complete && a.took <= round_trip + palette_budget;
    int right = 0;
    for (const keys::Reply& r : a.replies) {
        auto e = entry_of(r);
        if (!e)
            continue;
        auto c = parse_colour(std::string_view(r.text).substr(e->second));
        Colour8 want = test[size_t(e->first)];
        auto near = [](int a, int b) { return a - b <= 1 && b - a <= 1; };
        if (c && near(c->r, want.r) && near(c->g, want.g) && near(c->b, want.b))
            right++;
    }
    return in_time && right == int(std::size(read_back));
}

struct PaletteRead {
    int answered = 0;               // palette entries answered
    std::string_view end = "\x07";  // how the terminal ends its answers
    bool kept = false;              // its secondary attributes keep it from palette mode
};

// The palette entries among a terminal's answers, saved into `f`.
PaletteRead read_palette(const Answer& a, Findings& f)
{
    PaletteRead read;
    std::array<bool, dac_entries> seen{};
    for (const keys::Reply& r : a.replies) {
        if (auto e = entry_of(r)) {
            read.answered += !seen[size_t(e->first)];
            seen[size_t(e->first)] = true;
            // Written back at the end only in the one form read here, whose bytes are known;
            // any other answer could carry anything, and that entry is reset instead.
            std::string colour = r.text.substr(e->second);
            f.saved[size_t(e->first)] = parse_colour(colour) ? colour : "";
            read.end = r.bel ? "\x07" : "\x1b\\";
        } else if (r.kind == keys::Reply::secondary_attributes) {
            read.kept |= kept_from_palette(r.text);
        }
    }
    return read;
}

// Palette mode in the first form the terminal is seen to show, if any; its palette given back.
void try_forms(const Ask& ask, Findings& f, std::chrono::steady_clock::duration took, std::string_view end)
{
    Colours8 own;
    for (int n = 0; n < dac_entries; n++)
        own[size_t(n)] = parse_colour(f.saved[size_t(n)]).value_or(Colour8{128, 128, 128});
    for (PaletteForm form : forms) {
        form.end = end;
        bool in_time = false;
        // The budget is on top of the first answer's time: a link's delay is no slowness of the terminal.
        bool shown = shows_palette(ask, own, form, took, in_time);
        if (shown) {
            f.cells = Colours::palette;
            f.form = form;
        }
        if (shown || !in_time)
            break;  // a terminal too slow for one form is as slow for the other
    }
    ask(restore_palette(f, false));
}

}

std::optional<Colour8> parse_colour(std::string_view text)
{
    if (!text.starts_with("rgb:"))
        return std::nullopt;
    text.remove_prefix(4);
    uint8_t out[3];
    for (int i = 0; i < 3; i++) {
        size_t end = i < 2 ? text.find('/') : text.size();
        if (end == std::string_view::npos || end == 0 || end > 4)
            return std::nullopt;
        unsigned v = 0;
        for (char ch : text.substr(0, end)) {
            int d = ch >= '0' && ch <= '9'   ? ch - '0'
                    : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                    : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                             : -1;
            if (d < 0)
                return std::nullopt;
            v = v * 16 + unsigned(d);
        }
        unsigned full = (1u << (4 * end)) - 1;
        out[i] = uint8_t((v * 255 + full / 2) / full);
        text.remove_prefix(std::min(text.size(), end + 1));
    }
    return Colour8{out[0], out[1], out[2]};
}

Findings examine(const Ask& ask, std::optional<Colours> forced, bool truecolor, int cols, int rows, bool utf8_locale,
                 ImageOptions images)
{
    Findings f;
    std::string q;
    for (int n = 0; n < dac_entries; n++)
        q += query_of(n, "\x07");
    q += std::string(sync_query) + std::string(cell_size_query) + std::string(text_area_query) +
         std::string(secondary_query) + image_query();
    // On one row, the answer would be that of a key (CSI 1 ; 2 R is Shift+F3).
    if (rows >= 2)
        q += utf8_test;
    Answer a = ask(q);
    PaletteRead read = read_palette(a, f);
    int column = 0;
    for (const keys::Reply& r : a.replies) {
        if (r.kind == keys::Reply::mode_report && (r.text == "2026;1" || r.text == "2026;2"))
            f.sync = true;
        else if (r.kind == keys::Reply::window_report)
            take_sizes(r, f, cols, rows);
        else if (r.kind == keys::Reply::secondary_attributes)
            f.tmux |= r.text.starts_with("84;"), f.screen |= r.text.starts_with("83;");
        else if (column_of(r))
            column = column_of(r);
    }
    // Eterm 0.9.6 answers the UTF-8 test on column 3 (and no device-attributes request).
    f.half_blocks = column ? column == 2 && one_cell(ask(std::string(half_block_test))) : utf8_locale;
    f.form = {1, false, read.end};
    if (f.cell_width == 0 && cols > 0 && rows > 0 && images.xpixel >= cols && images.ypixel >= rows) {
        f.cell_width = images.xpixel / cols;  // whole pixels: what is left over is the window's border
        f.cell_height = images.ypixel / rows;
    }
    f.truecolor = truecolor;
    f.answers = a.complete;
    f.round_trip = a.took;
    // Images where the terminal proves it draws them and its cells' size is known.
    std::optional<Colours> image;
    if (!forced && images.allowed && f.cell_width > 0)
        image = proven_images(ask, a, f.colour_registers);
    // A forced mode is taken as it is; a forced palette mode still takes the form the terminal
    // is seen to show, if any.
    if (forced && *forced != Colours::palette) {
        f.colours = f.cells = *forced;
        return f;
    }
    f.cells = forced ? *forced : truecolor ? Colours::truecolor : Colours::xterm256;
    // Tried where an image is chosen too: the palette is the first mode to fall back to.
    if (a.complete && read.answered == dac_entries && (!read.kept || forced))
        try_forms(ask, f, a.took, read.end);
    f.colours = image.value_or(f.cells);
    return f;
}

std::optional<Colours> cheaper(const Findings& f, Colours now)
{
    switch (now) {
    case Colours::sixel:
    case Colours::kitty: return f.cells;
    case Colours::palette: return f.truecolor ? Colours::truecolor : Colours::xterm256;
    case Colours::truecolor: return Colours::xterm256;
    case Colours::xterm256: return std::nullopt;
    }
    return std::nullopt;
}

bool examine_through_tmux(const Ask& through, std::optional<Colours> forced, Findings& f)
{
    if (forced && *forced != Colours::palette)
        return false;
    std::string q;
    for (int n = 0; n < dac_entries; n++)
        q += query_of(n, "\x07");
    Answer a = through(q + std::string(secondary_query));
    Findings outer = f;
    PaletteRead read = read_palette(a, outer);
    if (!a.complete || read.answered < dac_entries || read.kept)
        return false;
    outer.form = {1, false, read.end};
    try_forms(through, outer, a.took, read.end);
    if (outer.cells != Colours::palette)
        return false;
    f = outer;
    f.colours = Colours::palette;
    f.through_tmux = f.form.through_tmux = true;
    return true;
}

std::string restore_palette(const Findings& f, bool wrapped)
{
    std::string s, unknown;
    for (int n = 0; n < dac_entries; n++) {
        if (f.saved[size_t(n)].empty())
            unknown += ";" + std::to_string(n);
        else
            s += "\x1b]4;" + std::to_string(n) + ";" + f.saved[size_t(n)] + std::string(f.form.end);
    }
    if (!unknown.empty())
        s += "\x1b]104" + unknown + std::string(f.form.end);
    return wrapped && f.through_tmux ? through_tmux(s) : s;
}

}

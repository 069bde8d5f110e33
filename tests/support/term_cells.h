// SPDX-License-Identifier: MIT
// What a terminal's cells show after a stream of output: each cell's text and colours, as
// cursor moves, SGR colours and erases leave them. Enough of a terminal to read back what a
// program painted with those, and nothing more: other sequences are passed over.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// Output goes in through feed, which splits it into characters, control bytes and escape
// sequences; at then reads the resulting grid. A character lands in the cell under the cursor with
// the colours in force at that moment, while CSI sequences move the cursor, blank the grid or
// change those colours. Cursor and colours carry over from one feed call to the next, but an
// unfinished sequence does not, so each sequence has to arrive whole within one call.
struct Cell {
    std::string text;    // one character, as UTF-8; empty where nothing was written
    std::string fg, bg;  // SGR colours as given: "5;N", "2;R;G;B", or empty for the default
    bool operator==(const Cell&) const = default;
};

class Cells {
public:
    Cells(int cols, int rows) : cols_(cols), rows_(rows), cells_(size_t(cols) * size_t(rows)) {}

    void feed(std::string_view s)
    {
        for (size_t i = 0; i < s.size();) {
            unsigned char c = uint8_t(s[i]);
            if (c == 0x1b && i + 1 < s.size() && s[i + 1] == '[') {
                // Parameters and their separators sort below '@', so the first byte from '@' to
                // '~' ends the sequence: ESC[48;5;16m gives the body "48;5;16" and the final 'm'.
                size_t end = s.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
                if (end == std::string_view::npos)
                    return;
                csi(s.substr(i + 2, end - i - 2), s[end]);
                i = end + 1;
            } else if (c == 0x1b && i + 1 < s.size() && (s[i + 1] == ']' || s[i + 1] == 'P' || s[i + 1] == '_')) {
                // These strings end at BEL or at ESC backslash, whichever comes first. npos is the
                // largest size_t, so min picks the one that was found.
                size_t bel = s.find('\x07', i), st = s.find("\x1b\\", i + 1);
                size_t end = std::min(bel, st);
                if (end == std::string_view::npos)
                    return;
                i = end + (end == bel ? 1 : 2);
            } else if (c == 0x1b) {
                i += 2;
            } else if (c == '\r') {
                x_ = 0;
                i++;
            } else if (c == '\n') {
                // The column stays as it is, and on the bottom row the cursor stays put: the grid
                // never scrolls.
                y_ = std::min(y_ + 1, rows_ - 1);
                i++;
            } else if (c < 0x20) {
                i++;
            } else {
                // The lead byte tells the UTF-8 length: 0xe2 gives 3 bytes, which together fill
                // one cell.
                size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
                put(std::string(s.substr(i, n)));
                i += n;
            }
        }
    }

    const Cell& at(int col, int row) const { return cells_[size_t(row) * size_t(cols_) + size_t(col)]; }

private:
    void put(std::string text)
    {
        // Nothing wraps: past the last column text is dropped until a carriage return or a cursor
        // move brings x_ back.
        if (x_ < cols_ && y_ < rows_)
            cells_[size_t(y_) * size_t(cols_) + size_t(x_)] = {std::move(text), fg_, bg_};
        x_++;
    }

    static std::vector<int> numbers(std::string_view body)
    {
        std::vector<int> v;
        // With <= an empty body still yields one 0 and "1;" yields {1, 0}, so callers can rely on
        // p[0].
        for (size_t from = 0; from <= body.size();) {
            size_t semi = std::min(body.find(';', from), body.size());
            std::string part(body.substr(from, semi - from));
            v.push_back(part.empty() ? 0 : std::stoi(part));
            from = semi + 1;
        }
        return v;
    }

    void csi(std::string_view body, char final)
    {
        // Private sequences go no further, as std::stoi would throw on a part such as "?25".
        if (!body.empty() && (body[0] == '?' || body[0] == '>'))
            return;
        std::vector<int> p = numbers(body);
        if (final == 'H') {
            // Positions count from 1, and a missing or zero one means 1: "5;10" puts the cursor at
            // row 4, column 9 here.
            y_ = std::clamp((p.size() > 0 && p[0] ? p[0] : 1) - 1, 0, rows_ - 1);
            x_ = std::clamp((p.size() > 1 && p[1] ? p[1] : 1) - 1, 0, cols_ - 1);
        } else if (final == 'J' && p[0] == 2) {
            for (Cell& c : cells_)
                c = {"", "", bg_};  // erased in the current background, as xterm does
        } else if (final == 'm') {
            sgr(p);
        }
    }

    void sgr(const std::vector<int>& p)
    {
        for (size_t i = 0; i < p.size(); i++) {
            if (p[i] == 0) {
                fg_.clear();
                bg_.clear();
            } else if ((p[i] == 38 || p[i] == 48) && i + 2 < p.size() && p[i + 1] == 5) {
                (p[i] == 38 ? fg_ : bg_) = "5;" + std::to_string(p[i + 2]);
                // The colour's own numbers are stepped over, or the 0 in "38;5;0" would be taken
                // for a reset.
                i += 2;
            } else if ((p[i] == 38 || p[i] == 48) && i + 4 < p.size() && p[i + 1] == 2) {
                (p[i] == 38 ? fg_ : bg_) =
                    "2;" + std::to_string(p[i + 2]) + ";" + std::to_string(p[i + 3]) + ";" + std::to_string(p[i + 4]);
                i += 4;
            } else if (p[i] == 39) {
                fg_.clear();
            } else if (p[i] == 49) {
                bg_.clear();
            }
        }
    }

    int cols_, rows_;
    std::vector<Cell> cells_;
    int x_ = 0, y_ = 0;
    std::string fg_, bg_;
};

}

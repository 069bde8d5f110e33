// SPDX-License-Identifier: MIT
// A terminal's cell size, seen in its X window, for terminals that tell none (qterminal):
// the window is found (WINDOWID, else the window of one of this process's ancestors on this
// machine), every cell is painted one colour and then another, and the rectangle of pixels that
// changed is the grid of cells. Xlib is loaded when needed, so the program does not depend on it.
// The app hands this to the terminal screen, which knows no display server.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace host::x11 {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// The smallest rectangle holding every pixel that differs between two images of `w` x `h`
// pixels, if those pixels fill it (all but a few: a cursor's outline may stay); else none.
std::optional<Rect> changed_rect(std::span<const uint32_t> before, std::span<const uint32_t> after, int w, int h);

struct CellPixels {
    double width = 0, height = 0;
};

// Paints all `cols` x `rows` cells through `write` twice and measures them in the window.
// None where there is no X display, no window of this terminal, or nothing seen to change.
std::optional<CellPixels> cells_in_window(int cols, int rows, const std::function<void(std::string_view)>& write);

}

// SPDX-License-Identifier: MIT
// The picture as an image in the terminal's own pixels (sixel or kitty's graphics protocol):
// the exact frame enlarged with nearest sampling to the largest 4:3 box, on black cells. The
// image's pixels are encoded when video memory changes; a palette step sends them again with
// new colours.
#pragma once

#include "kitty.h"
#include "layout.h"
#include "sixel.h"

#include <string>

namespace host::term {

enum class Protocol { sixel, kitty };

// The smallest image worth showing: half the frame's size.
inline constexpr int min_image_width = 160, min_image_height = 120;

// Where the image goes: its first cell and its size in pixels.
struct ImageLayout {
    int cols = 0, rows = 0;     // the terminal's size in cells
    int left = 0, top = 0;      // the image's first cell, from 0
    int width = 0, height = 0;  // in pixels
    int cell_width = 0, cell_height = 0;

    bool fits() const { return width >= min_image_width && height >= min_image_height; }
};

// The largest 4:3 box in a terminal of cols x rows cells of cell_width x cell_height pixels,
// centred to the nearest cell. A sixel image leaves the last row free: some terminals move the
// cursor below the image, and from the last row that would scroll.
ImageLayout lay_out_image(Protocol p, int cols, int rows, int cell_width, int cell_height);
// The smallest terminal, in cells of cell_width x cell_height pixels, whose image is worth showing.
Cells smallest_image_terminal(Protocol p, int cell_width, int cell_height);

class ImagePainter {
public:
    // `margins`: a sixel image is given black margins to whole cells (the terminal has a colour
    // register to spare for them).
    explicit ImagePainter(Protocol p, bool margins = false) : protocol_(p), margins_(margins) {}

    Protocol protocol() const { return protocol_; }
    // A new layout, or a terminal whose contents are unknown: the image taken away, the cells
    // black, the image to be encoded anew.
    void reset(const ImageLayout& l, std::string& out);
    // The frame: its pixels encoded again if `vram_changed` or never yet, sent with `vga`'s colours.
    void frame(const Vga& vga, bool vram_changed, std::string& out);
    // What takes the image away from the terminal.
    std::string remove() const;

private:
    Protocol protocol_;
    bool margins_;
    ImageLayout layout_;
    bool encoded_ = false;
    SixelImage sixel_;
    KittyImage kitty_;
};

}

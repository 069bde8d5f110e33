// SPDX-License-Identifier: MIT
// The frame as an 8-bit indexed PNG: the colour indices as pixels, the DAC as the palette,
// enlarged with nearest sampling to the size asked for.
#pragma once

#include "format.h"
#include "machine/vga.h"
#include "output_file.h"

namespace host {

// Writes the file and puts it in place.
void write_png(OutputFile& out, const Vga& vga, PictureSize size);

}

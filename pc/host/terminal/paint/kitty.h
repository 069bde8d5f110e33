// SPDX-License-Identifier: MIT
// The frame as an indexed PNG sent in kitty's graphics protocol. The pixels are compressed
// and encoded once; each palette step sends the same compressed pixels after a new palette,
// so only the palette is rebuilt.
#pragma once

#include "machine/vga.h"

#include <string>
#include <string_view>

namespace host::term {

class KittyImage {
public:
    // The frame `vram` enlarged with nearest sampling to `width` x `height` pixels.
    void pixels(const uint8_t* vram, int width, int height);
    // Sends the image as image `id` and shows it at the cursor, in place of any earlier one of
    // that id, without moving the cursor.
    void write(const Dac& dac, int id, std::string& out) const;

    // The PNG file as sent for `dac`.
    std::string png(const Dac& dac) const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::string head(const Dac& dac) const;

    std::string tail_;     // the compressed pixels and the end of the file
    std::string escapes_;  // the tail as the protocol's chunks, after the first
    int width_ = 0, height_ = 0;
};

// The last chunk of an image cut short, so that what follows is no longer taken for its data.
std::string kitty_last_chunk();

// The escape that deletes image `id` and frees its data.
std::string kitty_delete(int id);

// Base64 (RFC 4648, with padding).
std::string base64(std::string_view bytes);

}

// SPDX-License-Identifier: MIT
// Reads arbitrary bytes as the console font, from a file in memory: each is either refused
// with a message or gives a font whose every glyph can be read.
#include "window/font.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int fd = memfd_create("font", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        __builtin_trap();
    try {
        host::window::Font font(path);
        unsigned sum = 0;
        for (int c = 0; c < 256; c++)
            for (int row = 0; row < 16; row++)
                sum += font.glyph(uint8_t(c))[row];
        if (sum > 256 * 16 * 255)
            __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}

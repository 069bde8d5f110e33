// SPDX-License-Identifier: MIT
// Reads arbitrary bytes as a compiled terminfo entry (the file a terminal type names, from
// outside): either nothing is concluded or a number of colours that is a number of colours.
#include "terminal/proof/terminfo.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto colours = host::term::terminfo_colours(std::string_view(reinterpret_cast<const char*>(data), size));
    if (colours && *colours < 0)
        __builtin_trap();
    return 0;
}

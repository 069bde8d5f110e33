// SPDX-License-Identifier: MIT
// Parses arbitrary command lines (the input's arguments split at NUL bytes): each is either
// refused with a usage error or gives options that hold together. Nothing else may escape.
#include "app/options.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; i++)
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(char(data[i]));
    try {
        host::Options o = host::parse(args);
        if ((o.scale && *o.scale < 1) || (o.passes && *o.passes < 0) || (o.frames && *o.frames < 1))
            __builtin_trap();
        if (o.cell_size && (o.cell_size->width < 1 || o.cell_size->height < 1))
            __builtin_trap();
        if (!o.record && (o.scale || o.passes || o.frames))
            __builtin_trap();
        if (o.record && ((o.animated() && o.passes) || (!o.animated() && o.frames)))
            __builtin_trap();
        if (o.rate.kind == host::RateChoice::hertz && (o.rate.hz < 1 || o.rate.hz > 1000))
            __builtin_trap();
    } catch (const host::UsageError&) {
    }
    try {
        host::CellSize c = host::cell_size_of(args.front(), "--cell-size");
        if (c.width < 1 || c.width > 1000 || c.height < 1 || c.height > 1000)
            __builtin_trap();
    } catch (const host::UsageError&) {
    }
    return 0;
}

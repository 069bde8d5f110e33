// SPDX-License-Identifier: MIT
// An animated GIF written frame by frame: each frame the whole picture with its own colour
// table, enlarged with nearest sampling to the size asked for, looping forever.
#pragma once

#include "animation.h"
#include "fd_sink.h"
#include "format.h"
#include "output_file.h"
#include "picture/nearest.h"

#include <filesystem>
#include <optional>

struct GifFileType;

namespace host {

class GifWriter : public Animation {
public:
    GifWriter(const std::filesystem::path& file, PictureSize size, Rate rate);
    ~GifWriter() override;
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    void add(const Vga& frame, Dots start) override;
    void finish(Dots end) override;

private:
    void check(int result);
    // Writes the frame held back, now that its end is known.
    void put(Dots end);

    OutputFile out_;
    FdSink sink_;
    PictureSize size_;
    Rate rate_;
    NearestRows rows_;
    GifFileType* gif_ = nullptr;
    std::optional<Vga> held_;  // a frame's delay comes before its picture: it waits for the next
    Dots held_start_ = 0;
};

// A moment in GIF time: centiseconds, rounded from the exact time at the clock's rate, so the
// animation's clock never drifts more than half a centisecond from the true one.
long centiseconds(Dots t, Rate rate);

}

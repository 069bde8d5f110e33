// SPDX-License-Identifier: MIT
// An animated GIF: each frame the whole picture with its own colour table, enlarged with
// nearest sampling to the size asked for, looping forever. The frames are compressed on every
// CPU the process may use, each by giflib as it would be in one file, and written in order,
// so the file is byte for byte what one thread would write.
#pragma once

#include "animation.h"
#include "fd_sink.h"
#include "format.h"
#include "output_file.h"

#include <filesystem>
#include <memory>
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
    struct Encoders;
    void check(int result);
    // Hands the frame held back to the encoders, now that its end is known.
    void put(Dots end);
    // Writes the frames compressed so far, in order; with `all`, waits for every one.
    void write_done(bool all);

    OutputFile out_;
    FdSink sink_;
    PictureSize size_;
    Rate rate_;
    GifFileType* gif_ = nullptr;  // the file's header and trailer
    std::unique_ptr<Encoders> encoders_;
    std::optional<Vga> held_;  // a frame's delay comes before its picture: it waits for the next
    Dots held_start_ = 0;
};

// A moment in GIF time: centiseconds, rounded from the exact time at the clock's rate, so the
// animation's clock never drifts more than half a centisecond from the true one.
long centiseconds(Dots t, Rate rate);

}

// An animated GIF written frame by frame: each frame the whole picture with its own colour
// table, looping forever.
#pragma once

#include "machine/vga.h"
#include "output_file.h"

#include <filesystem>

struct GifFileType;

namespace host {

class GifWriter {
public:
    explicit GifWriter(const std::filesystem::path& file);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Adds a frame shown for `centiseconds`.
    void add(const Vga& vga, int centiseconds);
    // Writes the trailer and puts the file in place.
    void finish();

private:
    void check(int result);

    OutputFile out_;
    GifFileType* gif_ = nullptr;
};

// The delay of frame k when every frame lasts `seconds`: rounded cumulatively, so the
// animation's clock never drifts more than half a centisecond from the true one.
int frame_delay(long k, double seconds);

}

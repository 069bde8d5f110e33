// SPDX-License-Identifier: MIT
// The record screen: runs the demo headless on the virtual clock and answers its key waits
// as a person would, with Enter once it has the picture it wants. It writes the still
// picture (PNG) or the animation from the still picture on, one frame a palette step (GIF,
// MP4, WebM). The demo's console text is not part of a recording and goes nowhere.
//
// How a frame travels: the machine, on the virtual clock, calls show() at each change; once
// the demo cycles, each palette step's frame goes with its machine time to the animation. The
// GIF writer holds a frame until the next gives its length, then enlarges it by nearest
// sampling and encodes it with its own colour table; the video writer scales it sharply in
// colour, converts it to the encoder's YUV and has FFmpeg encode and mux it. Every byte goes
// to one file opened without a name, named only once it is whole. A still picture is kept
// until the demo ends and written as one PNG.
#pragma once

#include "animation.h"
#include "format.h"
#include "machine/screen.h"
#include "output_file.h"
#include "progress.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace host {

struct RecordJob {
    std::filesystem::path file;
    RecordFormat format = RecordFormat::png;
    PictureSize size{width, height};
    long passes = 0;    // PNG: the picture after this many palette steps
    long frames = 511;  // animations: frames, the still picture and then one a palette step
    bool progress = false;
    Rate rate;  // the machine clock's, which the frames' times are counted in
};

class Recorder : public Screen {
public:
    // Makes the temporary file; throws if it cannot, or if the format's encoder is missing.
    explicit Recorder(RecordJob job);

    void print(std::string_view) override {}
    void mode(Mode m) override { graphics_ = m == Mode::graphics; }
    void show(const Vga& vga, Change changed, Dots t) override;
    void poll(Keyboard& keys) override;
    void idle(Time, int) override {}

    // Puts the file in place; throws if the demo ended before the picture was taken.
    void finish();

private:
    void step(const Vga& vga, Dots t);

    RecordJob job_;
    std::unique_ptr<Animation> animation_;
    std::unique_ptr<OutputFile> png_;
    Progress progress_;
    bool graphics_ = false;
    std::optional<Vga> picture_;  // the latest frame before cycling, then the one to write
    bool cycling_ = false, done_ = false;
    long steps_ = 0;
    Dots origin_ = 0;  // the machine time at which the recording's clock starts
};

}

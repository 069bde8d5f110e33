// The record screen: runs the demo headless on the virtual clock and answers its key waits
// as a person would, with Enter once it has the picture it wants. It writes the still
// picture (PNG) or the animation from the still picture on, one frame a palette step (GIF).
#pragma once

#include "animation.h"
#include "machine/screen.h"
#include "output_file.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace host {

struct RecordJob {
    std::filesystem::path file;
    bool gif = false;
    long passes = 0;   // PNG: the picture after this many palette steps
    long frames = 511; // GIF: frames, the still picture and then one a palette step
    bool progress = false;
};

class Recorder : public Screen {
public:
    explicit Recorder(RecordJob job);
    ~Recorder() override;

    void print(std::string_view text) override;
    void mode(Mode m) override { graphics_ = m == Mode::graphics; }
    void show(const Vga& vga, Change changed, Dots t) override;
    void poll(Keyboard& keys) override;
    void idle(Time) override {}

    // Puts the file in place; throws if the demo ended before the picture was taken.
    void finish();

private:
    void step(const Vga& vga, Dots t);

    RecordJob job_;
    std::unique_ptr<Animation> animation_;
    std::unique_ptr<OutputFile> png_;
    bool graphics_ = false;
    std::optional<Vga> picture_;  // the latest frame before cycling, then the one to write
    bool cycling_ = false, done_ = false;
    long steps_ = 0;
    Dots origin_ = 0;  // the machine time at which the recording's clock starts
};

}

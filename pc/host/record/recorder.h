// The record screen: runs the demo headless on the virtual clock, answering every key read
// at once, and writes the still picture (PNG) or one cycle of the animation (GIF).
#pragma once

#include "gif.h"
#include "machine/screen.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace host {

struct RecordJob {
    std::filesystem::path file;
    bool gif = false;
    long passes = 0;   // PNG: palette steps before the picture is taken
    long frames = 511; // GIF: frames, one a palette step
    bool progress = false;
};

class Recorder : public Screen {
public:
    explicit Recorder(RecordJob job);
    ~Recorder() override;

    void print(std::string_view text) override;
    void mode(Mode) override {}
    void show(const Vga&, Dots) override {}
    void wait(Keyboard&, Clock::Real::time_point) override {}
    void poll(Keyboard&) override {}
    void before_read(long n, const Vga& vga, Keyboard& keys) override;
    void before_test(long n, const Vga& vga, Keyboard& keys) override;

    // Puts the file in place; throws if the demo ended before the picture was taken.
    void finish();

private:
    void take(long step, const Vga& vga);

    RecordJob job_;
    std::unique_ptr<GifWriter> gif_;
    std::unique_ptr<OutputFile> png_;
    std::optional<Vga> still_;
    long taken_ = 0;
};

}

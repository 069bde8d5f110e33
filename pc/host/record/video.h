// SPDX-License-Identifier: MIT
// A video written frame by frame through FFmpeg's libraries: H.264 in MP4 or VP9 in WebM.
// Each frame is the picture sharp-scaled to the size asked for, encoded as it comes (only
// the encoder's own look-ahead is held), with its exact time in the container's time base.
#pragma once

#include "animation.h"
#include "format.h"

#include <filesystem>
#include <memory>

namespace host {

class VideoWriter : public Animation {
public:
    // Throws before any file is made when the libraries lack the format's encoder.
    VideoWriter(const std::filesystem::path& file, RecordFormat format, PictureSize size, Rate rate);
    ~VideoWriter() override;
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    void add(const Vga& frame, Dots start) override;
    void finish(Dots end) override;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}

// SPDX-License-Identifier: MIT
#include "recorder.h"

#include "gif.h"
#include "png.h"
#include "video.h"

#include <stdexcept>

namespace host {

Recorder::Recorder(RecordJob job) : job_(std::move(job)), progress_(job_.frames, job_.progress)
{
    switch (job_.format) {
    case RecordFormat::png: png_ = std::make_unique<OutputFile>(job_.file); break;
    case RecordFormat::gif: animation_ = std::make_unique<GifWriter>(job_.file, job_.size, job_.rate); break;
    default: animation_ = std::make_unique<VideoWriter>(job_.file, job_.format, job_.size, job_.rate); break;
    }
}

void Recorder::show(const Vga& vga, Change changed, Dots t)
{
    stop_if_asked();
    if (!cycling_)
        picture_ = vga;
    else if (changed.step() && !done_)
        step(vga, t);
}

// Enter at the banner, at the still picture once it is shown, and once the last frame wanted
// has come.
void Recorder::poll(Keyboard& keys)
{
    stop_if_asked();
    if (!keys.empty())
        return;
    bool at_banner = !graphics_ && !picture_, still_shown = graphics_ && picture_ && !cycling_;
    if (still_shown) {
        cycling_ = true;
        done_ = !animation_ && job_.passes == 0;
        if (animation_)
            animation_->add(*picture_, 0);
    }
    if (at_banner || still_shown || done_)
        keys.push('\r');
}

// Step k's frame starts at its machine time; the still picture stands for step 0 and lasts
// as long as a step does, two retraces, so the animation loops evenly.
void Recorder::step(const Vga& vga, Dots t)
{
    ++steps_;
    if (!animation_) {
        if (steps_ == job_.passes) {
            picture_ = vga;
            done_ = true;
        }
        return;
    }
    if (steps_ == 1)
        origin_ = t - 2 * frame_dots;
    if (steps_ < job_.frames) {
        animation_->add(vga, t - origin_);
        progress_.done(steps_ + 1);
    } else {
        animation_->finish(t - origin_);
        animation_.reset();
        done_ = true;
    }
}

void Recorder::finish()
{
    if (!done_)
        throw std::runtime_error("the demo ended before the picture was taken");
    if (png_)
        write_png(*png_, *picture_, job_.size);
}

}

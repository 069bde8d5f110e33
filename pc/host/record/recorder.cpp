#include "recorder.h"

#include "png.h"

#include <cstdio>
#include <stdexcept>

namespace host {

namespace {
constexpr double step_seconds = 2.0 * frame_dots / dot_rate;
}

Recorder::Recorder(RecordJob job) : job_(std::move(job))
{
    if (job_.gif)
        gif_ = std::make_unique<GifWriter>(job_.file);
    else
        png_ = std::make_unique<OutputFile>(job_.file);
}

Recorder::~Recorder()
{
    if (job_.progress)
        std::fputs("\r\033[K", stderr);
}

void Recorder::print(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Picture k is the one after k palette steps: the still one at the second read, then one
// at each key test.
void Recorder::take(long step, const Vga& vga)
{
    if (gif_ && step < job_.frames) {
        gif_->add(vga, frame_delay(step, step_seconds));
        if (job_.progress)
            std::fprintf(stderr, "\rrecording %s: frame %ld of %ld", job_.file.c_str(), step + 1, job_.frames);
    } else if (!gif_ && step == job_.passes) {
        still_ = vga;
    } else {
        return;
    }
    ++taken_;
}

void Recorder::before_read(long n, const Vga& vga, Keyboard& keys)
{
    if (n == 2)
        take(0, vga);
    if (keys.empty())
        keys.push('\r');
}

void Recorder::before_test(long n, const Vga& vga, Keyboard& keys)
{
    take(n, vga);
    long last = job_.gif ? job_.frames - 1 : job_.passes;
    if (n >= last && keys.empty())
        keys.push('\r');
}

void Recorder::finish()
{
    long wanted = job_.gif ? job_.frames : 1;
    if (taken_ < wanted)
        throw std::runtime_error("the demo ended before the picture was taken");
    if (gif_)
        gif_->finish();
    else
        write_png(*png_, *still_);
}

}

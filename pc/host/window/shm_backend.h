// SPDX-License-Identifier: MIT
// The picture put into an X window from a shared image of exactly the box's size, with
// XShmPutImage: the server copies whole rows of it, its quickest way. The black around the
// box is drawn only when the layout changes or the window was uncovered.
#pragma once

#include "backend.h"
#include "picture/box.h"
#include "picture/indexed_scaler.h"
#include "sdl.h"

#include <memory>

namespace host::window {

class ShmBackend : public Backend {
public:
    // Throws SdlError where the window is not on a local X display with shared images of
    // 32-bit pixels.
    ShmBackend(SDL_Window* window, bool integer);
    ~ShmBackend() override;
    ShmBackend(const ShmBackend&) = delete;
    ShmBackend& operator=(const ShmBackend&) = delete;

    void draw(const Picture& picture, bool fresh) override;
    void resized() override { relayout_ = true; }
    void exposed() override;
    void abandon() override;

private:
    struct X;
    void lay_out(const Picture& picture);
    void make_image(int w, int h);
    void free_image();
    void put_margins();
    void put_box();

    SDL_Window* window_;
    std::unique_ptr<X> x_;
    bool integer_;
    bool relayout_ = true;
    bool drawn_ = false;  // the image holds the last picture drawn
    int source_w_ = 0, source_h_ = 0;
    int window_w_ = 0, window_h_ = 0;
    picture::Rect box_;            // the part of the window the picture covers
    int skip_x_ = 0, skip_y_ = 0;  // where that part starts in the scaled picture, when cut
    picture::PixelFormat format_;
    picture::IndexedScaler scaler_;
};

}

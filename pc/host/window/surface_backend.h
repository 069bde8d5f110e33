// SPDX-License-Identifier: MIT
// The picture written straight into the window's own surface in its pixel format (on X11,
// an image in shared memory that the server copies to the window), with no renderer and no
// OpenGL. Only the box is sent at a step; the black around it is drawn when the layout changes.
#pragma once

#include "backend.h"
#include "picture/box.h"
#include "picture/indexed_scaler.h"
#include "sdl.h"

#include <vector>

namespace host::window {

class SurfaceBackend : public Backend {
public:
    // Throws SdlError if the window has no surface to draw in.
    SurfaceBackend(SDL_Window* window, bool integer);

    void draw(const Picture& picture, bool fresh) override;
    void resized() override { relayout_ = true; }
    void exposed() override;

private:
    void lay_out(SDL_Surface* s, const Picture& picture);

    SDL_Window* window_;
    bool integer_;
    bool relayout_ = true;
    int source_w_ = 0, source_h_ = 0;
    const SDL_Surface* surface_ = nullptr;  // the one laid out for, and its size
    int surface_w_ = 0, surface_h_ = 0;
    SDL_Rect box_{};
    bool direct_ = false;            // the surface takes 32-bit pixels with 8-bit components
    picture::PixelFormat format_;    // and this is where they go
    std::vector<uint32_t> staging_;  // otherwise the box in ARGB8888, converted by SDL
    picture::IndexedScaler scaler_;
};

}

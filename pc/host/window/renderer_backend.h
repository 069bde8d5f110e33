// SPDX-License-Identifier: MIT
// The picture through one of SDL's renderers, chosen by name: scaled into a streaming texture
// in a format the renderer takes as it is, copied 1:1 into the box on black.
#pragma once

#include "backend.h"
#include "picture/indexed_scaler.h"
#include "sdl.h"

#include <string>

namespace host::window {

class RendererBackend : public Backend {
public:
    // Throws SdlError if SDL cannot draw with that renderer in the window; an empty `driver`
    // takes the one SDL picks.
    RendererBackend(SDL_Window* window, bool integer, const std::string& driver);

    void draw(const Picture& picture, bool fresh) override;
    void resized() override { relayout_ = true; }
    void exposed() override;

private:
    void lay_out(const Picture& picture);

    bool integer_;
    Renderer renderer_;
    Uint32 texture_format_ = SDL_PIXELFORMAT_ARGB8888;
    picture::PixelFormat format_;
    Texture box_;
    SDL_Rect box_rect_{};
    bool relayout_ = true;
    int source_w_ = 0, source_h_ = 0;
    picture::IndexedScaler scaler_;
};

}

// SDL2 objects that give themselves back.
#pragma once

#include <SDL.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace host::window {

struct SdlError : std::runtime_error {
    explicit SdlError(const std::string& what) : std::runtime_error(what + ": " + SDL_GetError()) {}
};

// SDL's video and events, for as long as it lives.
class SdlVideo {
public:
    SdlVideo()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            throw SdlError("cannot start SDL video");
    }
    ~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
};

struct Deleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using Window = std::unique_ptr<SDL_Window, Deleter>;
using Renderer = std::unique_ptr<SDL_Renderer, Deleter>;
using Texture = std::unique_ptr<SDL_Texture, Deleter>;

}

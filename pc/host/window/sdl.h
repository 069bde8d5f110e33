// SPDX-License-Identifier: MIT
// SDL2 objects that give themselves back.
#pragma once

#include <SDL.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace host::window {

// Gives SDL failures an exception and SDL objects an owner. SDL's reason is read while the
// exception is built, so throw before another SDL call can replace it; Plain is for failures SDL
// knows nothing of.
struct SdlError : std::runtime_error {
    // SDL's own reason after `what`; never an empty one.
    explicit SdlError(const std::string& what) : std::runtime_error(what + ": " + reason()) {}
    explicit SdlError(const char* what) : SdlError(std::string(what)) {}
    struct Plain {};
    SdlError(Plain, const std::string& what) : std::runtime_error(what) {}

    static std::string reason()
    {
        const char* e = SDL_GetError();
        return e && *e ? e : "SDL gave no reason";
    }
};

// The overload follows the pointer's type; unique_ptr does not call it for null.
struct Deleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using Window = std::unique_ptr<SDL_Window, Deleter>;
using Renderer = std::unique_ptr<SDL_Renderer, Deleter>;
using Texture = std::unique_ptr<SDL_Texture, Deleter>;

}

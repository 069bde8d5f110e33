// SPDX-License-Identifier: MIT
// SDL2 objects that give themselves back.
#pragma once

#include "quiet_stderr.h"

#include <SDL.h>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace host::window {

struct SdlError : std::runtime_error {
    explicit SdlError(const std::string& what) : std::runtime_error(what + ": " + SDL_GetError()) {}
    explicit SdlError(const char* what) : SdlError(std::string(what)) {}
    struct Plain {};
    SdlError(Plain, const std::string& what) : std::runtime_error(what) {}
};

// SDL's video and events, for as long as it lives.
class SdlVideo {
public:
    SdlVideo()
    {
        if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY"))
            throw SdlError(SdlError::Plain{},
                           "cannot open a window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        int started;
        {
            QuietStderr quiet;
            started = SDL_InitSubSystem(SDL_INIT_VIDEO);
        }
        if (started != 0)
            throw SdlError("cannot start SDL video");
        // With no display SDL may fall back to a driver that shows nothing to anyone; such a
        // window is only wanted when asked for by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        bool headless = driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"));
        if (headless && !SDL_getenv("SDL_VIDEODRIVER")) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            throw SdlError(SdlError::Plain{},
                           std::string("cannot open a window: there is no display (SDL offers only its ") + driver +
                               " driver)");
        }
    }
    ~SdlVideo()
    {
        if (!abandoned_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;

    // With the display gone, SDL's clean-up would wait forever for its answers: the process
    // ends without it.
    void abandon() { abandoned_ = true; }

private:
    bool abandoned_ = false;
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

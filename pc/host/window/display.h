// SPDX-License-Identifier: MIT
// Whether there is a display to open a window on, decided in this one place, and SDL's video
// on it.
#pragma once

#include <string>

namespace host::window {

enum class DisplayKind {
    none,      // nothing names one: no DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER
    headless,  // SDL_VIDEODRIVER names SDL's offscreen or dummy driver: a window nobody sees
    desktop,   // an X or Wayland display, or another driver named by SDL_VIDEODRIVER
};

// What the environment names.
DisplayKind named_display();

// SDL's video and events, for as long as it lives.
class SdlVideo {
public:
    // Throws SdlError with the display's own reason (Xlib's, libwayland's, SDL's) when there
    // is no display, when it refuses the connection, or when SDL finds only a headless driver
    // that was not asked for.
    SdlVideo();
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;

    // "x11", "wayland", ...
    std::string driver() const;
    // With the display gone, SDL's clean-up would wait forever for its answers: the process
    // ends without it.
    void abandon() { abandoned_ = true; }

private:
    bool abandoned_ = false;
};

}

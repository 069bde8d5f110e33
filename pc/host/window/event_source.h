// SPDX-License-Identifier: MIT
// Where a window's events arrive: the X connection's descriptor (or the Wayland display's), so
// that a sleep ends when an event comes instead of looking for events on a tick.
#pragma once

#include "machine/screen.h"

#include <SDL.h>

namespace host::window {

class EventSource {
public:
    // No descriptor (-1) where SDL's video driver gives none.
    explicit EventSource(SDL_Window* window);

    int fd() const { return fd_; }
    // Whether events were read from the connection already and wait in Xlib's queue, where the
    // descriptor no longer shows them.
    bool queued() const;
    // Sleeps until an event may have come or `until`, whichever is first.
    void wait(Screen::Time until) const;

private:
    int fd_ = -1;
    void* x11_ = nullptr;  // the X display
    int (*events_queued_)(void*, int) = nullptr;
};

}

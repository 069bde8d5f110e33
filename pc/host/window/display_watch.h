// SPDX-License-Identifier: MIT
// Losing the display (its X server or Wayland compositor killed, the connection broken, the
// window destroyed by another client) as an error the program ends on through its ordinary way out, so the
// terminal it was started from is given back; Xlib's own handlers would exit from inside SDL.
#pragma once

#include <SDL.h>
#include <memory>
#include <stdexcept>

namespace host::window {

struct DisplayLost : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// While one lives, Xlib's error handlers note the loss of the watched window or its display
// instead of ending the process. It outlives SDL's video, since closing the connection may
// still report errors.
class DestroyWatch;

class DisplayWatch {
public:
    DisplayWatch();
    ~DisplayWatch();
    // Watches this window from now on (and the display, on X11 and Wayland).
    void watch(SDL_Window* window);
    // The window is about to be closed by this program, and is no longer watched.
    void forget();
    // The window is about to be closed by this program: its destruction is no longer another's.
    void closing();
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    // Looks at a window-system event for the window's destruction or its visibility.
    void event(const SDL_Event& e);
    // Whether other windows cover all of it (on X11, as the server says).
    bool covered() const;
    bool display_lost() const;
    // Whether the display or the window is gone: the window is then left as it is, since SDL
    // waits for the server's answer about a window when it shows, hides or closes one.
    bool window_lost() const;
    // Asks the server whether the window is still there, before SDL is asked to do anything
    // that waits for an answer about it.
    void verify() const;
    // Takes the server's answers to what was sent so far, errors among them, while the watch
    // listens: SDL puts Xlib's exiting handler back before it closes the connection.
    void settle() const;
    // Throws DisplayLost once the display or the window is gone.
    void check() const;

private:
    void watch_destruction(bool foreign);

    std::unique_ptr<DestroyWatch> destroy_watch_;
};

}

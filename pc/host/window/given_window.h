// SPDX-License-Identifier: MIT
// An X window that quoren is handed to draw in rather than one it makes: a screen saver's, the
// root window, or any window named by its id. It is looked at on a connection of its own before
// SDL takes it, so a window that is not there is a reason said rather than Xlib's exit, and it
// is given back as it was found: its own background painted again and its owner asked to
// repaint what it shows (a root window's background is its own again).
#pragma once

#include <memory>
#include <string>

namespace host::window {

class GivenWindow {
public:
    // `id` 0 is the root window of the display's default screen; `what` names the window for
    // messages ("XSCREENSAVER_WINDOW=0x1a00003"). Throws SdlError when there is no X display or
    // no such window on it.
    GivenWindow(unsigned long id, std::string what);
    ~GivenWindow();
    GivenWindow(const GivenWindow&) = delete;
    GivenWindow& operator=(const GivenWindow&) = delete;

    unsigned long id() const { return id_; }
    const std::string& what() const { return what_; }
    // The display is gone: nothing is given back to it.
    void abandon() { abandoned_ = true; }

private:
    struct Xlib;
    std::unique_ptr<Xlib> x_;
    unsigned long id_ = 0;
    std::string what_;
    bool abandoned_ = false;
};

}

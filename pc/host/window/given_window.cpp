// SPDX-License-Identifier: MIT
#include "given_window.h"

#include "sdl.h"

#include <X11/Xlib.h>

namespace host::window {

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IoExitHandler = void (*)(Display*, void*);

// Set by the error handler while a window is looked at: Xlib's handlers take no pointer of ours.
bool no_such_window = false;

int on_error(Display*, XErrorEvent* e)
{
    if (e->error_code == BadWindow || e->error_code == BadDrawable)
        no_such_window = true;
    return 0;
}

template <class F>
F load(void* lib, const char* name)
{
    auto f = reinterpret_cast<F>(SDL_LoadFunction(lib, name));
    if (!f)
        throw SdlError(SdlError::Plain{}, std::string("cannot draw in a given window: libX11 has no ") + name);
    return f;
}

}

// Xlib's calls, looked up at run time as the rest of the window's are, so nothing more is linked.
struct GivenWindow::Xlib {
    void* lib = SDL_LoadObject("libX11.so.6");
    Display* (*open)(const char*) = load<decltype(open)>(lib, "XOpenDisplay");
    int (*close)(Display*) = load<decltype(close)>(lib, "XCloseDisplay");
    ::Window (*root)(Display*) = load<decltype(root)>(lib, "XDefaultRootWindow");
    Status (*attributes)(Display*, ::Window, XWindowAttributes*) = load<decltype(attributes)>(lib,
                                                                                              "XGetWindowAttributes");
    ErrorHandler (*set_error)(ErrorHandler) = load<decltype(set_error)>(lib, "XSetErrorHandler");
    void (*set_io_exit)(Display*, IoExitHandler, void*) = load<decltype(set_io_exit)>(lib, "XSetIOErrorExitHandler");
    int (*sync)(Display*, Bool) = load<decltype(sync)>(lib, "XSync");
    int (*clear)(Display*, ::Window, int, int, unsigned, unsigned, Bool) = load<decltype(clear)>(lib, "XClearArea");
    Display* display = nullptr;
};

GivenWindow::GivenWindow(unsigned long id, std::string what) : what_(std::move(what))
{
    const char* name = SDL_getenv("DISPLAY");
    if (!name || !*name)
        throw SdlError(SdlError::Plain{}, "cannot draw in " + what_ + ": there is no X display (DISPLAY is not set)");
    if (!SDL_LoadObject("libX11.so.6"))
        throw SdlError(SdlError::Plain{}, "cannot draw in " + what_ + ": libX11 is not installed");
    x_ = std::make_unique<Xlib>();
    x_->display = x_->open(name);
    if (!x_->display)
        throw SdlError(SdlError::Plain{},
                       "cannot draw in " + what_ + ": the X display " + name + " refused the connection");
    // Returning lets calls on a connection that broke fail quietly, instead of Xlib's exit.
    x_->set_io_exit(
        x_->display, [](Display*, void*) {}, nullptr);
    id_ = id ? id : x_->root(x_->display);
    no_such_window = false;
    ErrorHandler before = x_->set_error(on_error);
    XWindowAttributes a;
    Status found = x_->attributes(x_->display, ::Window(id_), &a);
    x_->sync(x_->display, False);
    x_->set_error(before);
    if (!found || no_such_window || a.c_class != InputOutput) {
        x_->close(x_->display);
        throw SdlError(SdlError::Plain{},
                       "cannot draw in " + what_ + ": " +
                           (found && !no_such_window ? "it is an input-only window"
                                                     : std::string("the X display ") + name + " has no such window"));
    }
    // SDL draws only on the X display the window is on.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

GivenWindow::~GivenWindow()
{
    if (!x_ || abandoned_)
        return;
    // The window's own background again where the picture was, and an expose for its owner.
    ErrorHandler before = x_->set_error(on_error);
    x_->clear(x_->display, ::Window(id_), 0, 0, 0, 0, True);
    x_->sync(x_->display, False);
    x_->set_error(before);
    x_->close(x_->display);
}

}

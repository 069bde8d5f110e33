// SPDX-License-Identifier: MIT
#include "given_window.h"

#include "sdl.h"

#include <X11/Xatom.h>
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
    Status (*query_tree)(Display*, ::Window, ::Window*, ::Window*, ::Window**,
                         unsigned*) = load<decltype(query_tree)>(lib, "XQueryTree");
    Atom (*intern)(Display*, const char*, Bool) = load<decltype(intern)>(lib, "XInternAtom");
    int (*property)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                    unsigned char**) = load<decltype(property)>(lib, "XGetWindowProperty");
    Status (*fetch_name)(Display*, ::Window, char**) = load<decltype(fetch_name)>(lib, "XFetchName");
    int (*xfree)(void*) = load<decltype(xfree)>(lib, "XFree");
    Display* display = nullptr;

    // Whether window w says it is a desktop's own (EWMH's _NET_WM_WINDOW_TYPE_DESKTOP).
    bool desktop_type(::Window w) const
    {
        Atom type = intern(display, "_NET_WM_WINDOW_TYPE", False);
        Atom desktop = intern(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
        Atom got;
        int format;
        unsigned long n = 0, left;
        unsigned char* data = nullptr;
        bool is = false;
        if (property(display, w, type, 0, 16, False, XA_ATOM, &got, &format, &n, &left, &data) == Success && data) {
            for (unsigned long i = 0; i < n; i++)
                is |= reinterpret_cast<Atom*>(data)[i] == desktop;
            xfree(data);
        }
        return is;
    }

    // The name of a desktop's own window that covers the whole root window, shown: what is
    // drawn in the root window is not seen there. Empty where there is none. A window
    // manager's frame may hold it, one level down.
    std::string desktop_over(::Window root, int width, int height) const
    {
        std::string found;
        auto look = [&](auto& self, ::Window parent, int depth) -> void {
            ::Window r, p, *children = nullptr;
            unsigned n = 0;
            if (!query_tree(display, parent, &r, &p, &children, &n))
                return;
            for (unsigned i = 0; i < n && found.empty(); i++) {
                XWindowAttributes a;
                if (!attributes(display, children[i], &a) || a.map_state != IsViewable)
                    continue;
                bool covers = depth > 0 || (a.x <= 0 && a.y <= 0 && a.x + a.width >= width && a.y + a.height >= height);
                if (covers && desktop_type(children[i])) {
                    char* name = nullptr;
                    found = fetch_name(display, children[i], &name) && name ? name : "unnamed";
                    if (name)
                        xfree(name);
                } else if (covers && depth == 0) {
                    self(self, children[i], 1);
                }
            }
            if (children)
                xfree(children);
        };
        look(look, root, 0);
        return found;
    }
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
    if (!id) {
        std::string desktop = x_->desktop_over(::Window(id_), a.width, a.height);
        if (!desktop.empty()) {
            x_->close(x_->display);
            throw SdlError(SdlError::Plain{},
                           "cannot draw in the root window as the background: the desktop's own "
                           "window \"" +
                               desktop + "\" covers it, so nothing drawn there would be seen");
        }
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

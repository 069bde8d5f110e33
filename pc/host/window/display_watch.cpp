// SPDX-License-Identifier: MIT
#include "display_watch.h"

#include "text/errno_text.h"

#include <SDL_syswm.h>
#include <string>

namespace host::window {

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IoErrorHandler = int (*)(Display*);
using IoExitHandler = void (*)(Display*, void*);

// Xlib's handlers take no pointer of ours: what they note lives here, for the one window.
struct Watched {
    bool active = false;
    Display* display = nullptr;
    ::Window window = 0;
    bool lost_display = false, lost_window = false;
    ErrorHandler previous_error = nullptr;
    IoErrorHandler previous_io = nullptr;
    ErrorHandler (*set_error)(ErrorHandler) = nullptr;
    IoErrorHandler (*set_io)(IoErrorHandler) = nullptr;
    int (*sync)(Display*, int) = nullptr;
    int (*get_attributes)(Display*, ::Window, XWindowAttributes*) = nullptr;
    int (*select_input)(Display*, ::Window, long) = nullptr;
    bool covered = false;  // the window is fully covered by others
} watched;

// SDL does not ask for visibility changes, nor for any event of a window it did not make (its
// size, its exposure, its end): they are asked for on top of what SDL wants.
void ask_for_events(bool foreign)
{
    XWindowAttributes a;
    long more = VisibilityChangeMask | (foreign ? StructureNotifyMask | ExposureMask : 0);
    if (watched.get_attributes(watched.display, watched.window, &a))
        watched.select_input(watched.display, watched.window, a.your_event_mask | more);
}

// A Wayland connection has no handlers: its error is looked at when SDL reports the end.
struct WatchedWayland {
    wl_display* display = nullptr;
    int (*get_error)(wl_display*) = nullptr;
    int error() const { return display && get_error ? get_error(display) : 0; }
} wayland;

int on_error(Display* d, XErrorEvent* e)
{
    if (d == watched.display && e->resourceid == watched.window) {
        watched.lost_window = true;
        return 0;
    }
    return watched.previous_error ? watched.previous_error(d, e) : 0;
}

int on_io_error(Display* d)
{
    if (d == watched.display)
        watched.lost_display = true;
    return 0;
}

// Returning lets the calls on the dead connection fail quietly, instead of Xlib's exit.
void on_io_exit(Display*, void*) { watched.lost_display = true; }

}

void DisplayWatch::watch(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info))
        return;
    if (info.subsystem == SDL_SYSWM_WAYLAND) {
        // SDL has libwayland loaded already; the call is looked up there, as Xlib's are.
        void* client = SDL_LoadObject("libwayland-client.so.0");
        wayland.get_error =
            client ? reinterpret_cast<int (*)(wl_display*)>(SDL_LoadFunction(client, "wl_display_get_error")) : nullptr;
        wayland.display = info.info.wl.display;
        return;
    }
    if (info.subsystem != SDL_SYSWM_X11)
        return;
    watched.window = info.info.x11.window;
    bool foreign = SDL_GetWindowFlags(window) & SDL_WINDOW_FOREIGN;
    watched.covered = false;
    if (watched.active) {
        ask_for_events(foreign);
        return;
    }
    // SDL has Xlib loaded already; its calls are looked up there, so nothing more is linked.
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib)
        return;
    auto set_exit =
        reinterpret_cast<void (*)(Display*, IoExitHandler, void*)>(SDL_LoadFunction(xlib, "XSetIOErrorExitHandler"));
    watched.set_error = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(SDL_LoadFunction(xlib, "XSetErrorHandler"));
    watched.set_io = reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(SDL_LoadFunction(xlib, "XSetIOErrorHandler"));
    watched.sync = reinterpret_cast<int (*)(Display*, int)>(SDL_LoadFunction(xlib, "XSync"));
    watched.get_attributes = reinterpret_cast<int (*)(Display*, ::Window, XWindowAttributes*)>(
        SDL_LoadFunction(xlib, "XGetWindowAttributes"));
    watched.select_input = reinterpret_cast<int (*)(Display*, ::Window, long)>(SDL_LoadFunction(xlib, "XSelectInput"));
    if (!set_exit || !watched.set_error || !watched.set_io || !watched.sync || !watched.get_attributes ||
        !watched.select_input)
        return;
    watched.display = info.info.x11.display;
    watched.lost_display = watched.lost_window = false;
    watched.previous_error = watched.set_error(on_error);
    watched.previous_io = watched.set_io(on_io_error);
    set_exit(watched.display, on_io_exit, nullptr);
    watched.active = true;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    ask_for_events(foreign);
}

DisplayWatch::~DisplayWatch()
{
    wayland = {};
    if (!watched.active)
        return;
    watched.set_error(watched.previous_error);
    watched.set_io(watched.previous_io);
    watched.active = false;
}

void DisplayWatch::forget() { watched.window = 0; }

void DisplayWatch::event(const SDL_Event& e)
{
    if (!watched.active || e.type != SDL_SYSWMEVENT || e.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == watched.window)
        watched.lost_window = true;
    if (x.type == VisibilityNotify && x.xvisibility.window == watched.window)
        watched.covered = x.xvisibility.state == VisibilityFullyObscured;
}

bool DisplayWatch::covered() const { return watched.active && watched.covered; }

bool DisplayWatch::display_lost() const { return (watched.active && watched.lost_display) || wayland.error(); }

bool DisplayWatch::window_lost() const { return display_lost() || (watched.active && watched.lost_window); }

void DisplayWatch::verify() const
{
    if (!watched.active || watched.lost_display || watched.lost_window || !watched.window)
        return;
    XWindowAttributes a;
    if (!watched.get_attributes(watched.display, watched.window, &a))
        watched.lost_window = true;
}

void DisplayWatch::settle() const
{
    if (watched.active && !watched.lost_display)
        watched.sync(watched.display, 0);
}

void DisplayWatch::check() const
{
    if (int e = wayland.error()) {
        const char* name = SDL_getenv("WAYLAND_DISPLAY");
        throw DisplayLost(std::string("lost the connection to the Wayland compositor") +
                          (name ? std::string(" ") + name : "") + ": " + errno_text(e) + "; the window is gone");
    }
    if (!watched.active)
        return;
    const char* name = SDL_getenv("DISPLAY");
    std::string display = name ? std::string(" ") + name : "";
    if (watched.lost_display)
        throw DisplayLost("lost the connection to the X display" + display + "; the window is gone");
    if (watched.lost_window)
        throw DisplayLost("the window was destroyed by another program on the X display" + display);
}

}

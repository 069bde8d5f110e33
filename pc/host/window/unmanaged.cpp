// SPDX-License-Identifier: MIT
#include "unmanaged.h"

#include <SDL_syswm.h>
#include <string>
#include <type_traits>

namespace host::window {

namespace {

// Xlib's calls, looked up in the library SDL has loaded, so nothing more is linked.
struct Xlib {
    Atom (*intern)(Display*, const char*, Bool) = nullptr;
    ::Window (*selection_owner)(Display*, Atom) = nullptr;
    int (*get_property)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                        unsigned char**) = nullptr;
    int (*free)(void*) = nullptr;
    int (*move_resize)(Display*, ::Window, int, int, unsigned, unsigned) = nullptr;
    int (*raise)(Display*, ::Window) = nullptr;
    int (*flush)(Display*) = nullptr;

    // The chain stops at the first call not found and leaves the later pointers null, so nothing
    // here may be called unless this returned true.
    bool load()
    {
        void* so = SDL_LoadObject("libX11.so.6");
        if (!so)
            return false;
        auto get = [&](auto& f, const char* name) {
            return (f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(SDL_LoadFunction(so, name))) != nullptr;
        };
        return get(intern, "XInternAtom") && get(selection_owner, "XGetSelectionOwner") &&
               get(get_property, "XGetWindowProperty") && get(free, "XFree") && get(move_resize, "XMoveResizeWindow") &&
               get(raise, "XRaiseWindow") && get(flush, "XFlush");
    }

    // A window manager holds the screen's WM_Sn selection (ICCCM) or names its window on the
    // root (EWMH); some do only one of the two.
    bool managed(Display* d, int screen)
    {
        // Screen 0 gives "WM_S0".
        std::string selection = "WM_S" + std::to_string(screen);
        if (selection_owner(d, intern(d, selection.c_str(), False)) != None)
            return true;
        Atom type;
        int format;
        unsigned long n = 0, left;
        unsigned char* data = nullptr;
        // One item is enough, since only the property's presence counts. Where the root window
        // lacks it, n stays 0 and data null.
        get_property(d, RootWindow(d, screen), intern(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                     AnyPropertyType, &type, &format, &n, &left, &data);
        // Xlib allocated the value, so XFree has to release it.
        if (data)
            free(data);
        return n > 0;
    }
};

}

void place_unmanaged(SDL_Window* window, const SDL_Rect& windowed)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Xlib x;
    Display* d = info.info.x11.display;
    // The order matters: managed calls through the pointers that load fills in.
    if (!x.load() || x.managed(d, DefaultScreen(d)))
        return;
    // Out of fullscreen the window goes back to this rectangle. In fullscreen the display's bounds
    // replace it, and if SDL cannot tell them the window is left where it is.
    SDL_Rect r = windowed;
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) &&
        SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &r) != 0)
        return;
    x.move_resize(d, info.info.x11.window, r.x, r.y, unsigned(r.w), unsigned(r.h));
    x.raise(d, info.info.x11.window);
    // Xlib buffers requests; this sends the move and the raise now, without waiting for the server
    // to carry them out.
    x.flush(d);
}

}

// SPDX-License-Identifier: MIT
#include "display.h"

#include "captured_stderr.h"
#include "sdl.h"
#include "wayland_probe.h"

#include <cstring>

namespace host::window {

namespace {

bool headless(const char* driver) { return !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"); }

// The displays the environment names, for a message.
std::string named()
{
    std::string s;
    if (const char* x = SDL_getenv("DISPLAY"))
        s = std::string("the X display ") + x;
    if (const char* w = SDL_getenv("WAYLAND_DISPLAY"))
        s += (s.empty() ? "" : " or ") + std::string("the Wayland display ") + w;
    return s.empty() ? "a display" : s;
}

// Whether an X server answers at `display`, taking the connection or refusing it with a
// reason (Xlib prints it): SDL says only that its driver is "not available" where none does.
bool x_answers(const char* display)
{
    CapturedStderr said;
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib)
        return true;
    auto open = reinterpret_cast<void* (*)(const char*)>(SDL_LoadFunction(xlib, "XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(void*)>(SDL_LoadFunction(xlib, "XCloseDisplay"));
    void* d = open && close ? open(display) : nullptr;
    if (d)
        close(d);
    SDL_UnloadObject(xlib);
    return d || !open || !close || !said.finish().empty();
}

// Whether SDL is to start on Wayland: it is named, or it is the only display that works.
bool wayland_wanted()
{
    if (const char* d = SDL_getenv("SDL_VIDEODRIVER"); d && *d)
        return !std::strncmp(d, "wayland", 7) && (!d[7] || d[7] == ',');
    // SDL tries X11 first, and Wayland where no X server answers.
    const char* x = SDL_getenv("DISPLAY");
    return SDL_getenv("WAYLAND_DISPLAY") && (!x || !x_answers(x));
}

}

DisplayKind named_display()
{
    if (const char* d = SDL_getenv("SDL_VIDEODRIVER"); d && *d)
        return headless(d) ? DisplayKind::headless : DisplayKind::desktop;
    return SDL_getenv("DISPLAY") || SDL_getenv("WAYLAND_DISPLAY") ? DisplayKind::desktop : DisplayKind::none;
}

SdlVideo::SdlVideo()
{
    DisplayKind kind = named_display();
    if (kind == DisplayKind::none)
        throw SdlError(SdlError::Plain{},
                       "cannot open a window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    // Only the display named is tried: one that fails is not hidden behind another's complaints.
    const char* x = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if (!SDL_getenv("SDL_VIDEODRIVER") && (!x) != (!wayland))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x ? "x11" : "wayland");
    if (wayland_wanted()) {
        // libwayland's complaints about a connection it cannot make come again from SDL's try.
        CapturedStderr quiet;
        std::string lack = wayland_shortfall();
        quiet.finish();
        if (!lack.empty())
            throw SdlError(SdlError::Plain{}, "cannot open a window on " + named() + ": " + lack);
    }
    // Where SDL would try X11 and no X server answers, that is said first.
    auto failed = [&](const std::string& reason) {
        const char* named_driver = SDL_getenv("SDL_VIDEODRIVER");
        bool x11 = x && (!named_driver || !std::strcmp(named_driver, "x11"));
        std::string why = x11 && !x_answers(x) ? "no X server answers at " + std::string(x) +
                                                     (wayland ? " (and on Wayland: " + reason + ")" : "")
                                               : reason;
        return SdlError(SdlError::Plain{}, "cannot open a window on " + named() + ": " + why);
    };
    CapturedStderr said;
    int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    std::string complaint = said.finish();
    if (started != 0) {
        std::string sdl = SDL_GetError();
        std::string reason = !complaint.empty() && !sdl.empty() ? sdl + " (" + complaint + ")"
                             : !sdl.empty()                     ? sdl
                             : !complaint.empty()               ? complaint
                                                                : SdlError::reason();
        throw failed(reason);
    }
    // With no display that works SDL falls back to a driver that shows nothing to anyone;
    // such a window is only wanted when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (kind == DisplayKind::desktop && driver && headless(driver) && !SDL_getenv("SDL_VIDEODRIVER")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw failed(complaint.empty() ? "it took no connection, and SDL found no other display" : complaint);
    }
}

SdlVideo::~SdlVideo()
{
    if (!abandoned_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string SdlVideo::driver() const
{
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

}

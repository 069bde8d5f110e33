// SPDX-License-Identifier: MIT
#include "event_source.h"

#include <SDL_syswm.h>
#include <algorithm>
#include <chrono>
#include <poll.h>

namespace host::window {

// SDL has the window system's library loaded already; its calls are looked up there, so
// nothing more is linked.
EventSource::EventSource(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to know its layout, so it must be filled in before the
    // call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info))
        return;
    if (info.subsystem == SDL_SYSWM_X11) {
        void* xlib = SDL_LoadObject("libX11.so.6");
        auto number = xlib ? reinterpret_cast<int (*)(void*)>(SDL_LoadFunction(xlib, "XConnectionNumber")) : nullptr;
        events_queued_ =
            xlib ? reinterpret_cast<int (*)(void*, int)>(SDL_LoadFunction(xlib, "XEventsQueued")) : nullptr;
        // Past this check a set x11_ implies a set events_queued_, which queued() relies on; on
        // Wayland x11_ stays null and queued() is false.
        if (!number || !events_queued_)
            return;
        x11_ = info.info.x11.display;
        fd_ = number(x11_);
    } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
        void* client = SDL_LoadObject("libwayland-client.so.0");
        auto get_fd =
            client ? reinterpret_cast<int (*)(wl_display*)>(SDL_LoadFunction(client, "wl_display_get_fd")) : nullptr;
        if (get_fd)
            fd_ = get_fd(info.info.wl.display);
    }
}

// QueuedAlready only counts, neither reading the connection nor flushing requests.
bool EventSource::queued() const { return x11_ && events_queued_(x11_, QueuedAlready) > 0; }

void EventSource::wait(Screen::Time until) const
{
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Screen::Time::clock::now()).count();
    // A time already past would give a negative timeout, which ppoll refuses; zero makes it look
    // once and return.
    ns = std::max<int64_t>(ns, 0);
    // 1,500,000,000 ns becomes 1 s and 500,000,000 ns.
    timespec t{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    pollfd p{fd_, POLLIN, 0};
    // With fd_ at -1 ppoll ignores the entry and just sleeps until the timeout. A signal may also
    // end the sleep early.
    ppoll(&p, 1, &t, nullptr);
}

}

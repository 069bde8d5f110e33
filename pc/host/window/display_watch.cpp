// SPDX-License-Identifier: MIT
#include "display_watch.h"

#include "process/end_signals.h"
#include "text/errno_text.h"
#include "text/visible.h"

#include <SDL_syswm.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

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
    // Noted by Xlib's handlers on whichever thread uses SDL's connection.
    std::atomic<bool> lost_display = false, lost_window = false;
    Display* own = nullptr;  // the destroy watch's connection, whose errors say nothing here
    ErrorHandler previous_error = nullptr;
    IoErrorHandler previous_io = nullptr;
    ErrorHandler (*set_error)(ErrorHandler) = nullptr;
    IoErrorHandler (*set_io)(IoErrorHandler) = nullptr;
    int (*sync)(Display*, int) = nullptr;
    int (*get_attributes)(Display*, ::Window, XWindowAttributes*) = nullptr;
    int (*select_input)(Display*, ::Window, long) = nullptr;
    void (*set_exit)(Display*, IoExitHandler, void*) = nullptr;
    bool covered = false;  // the window is fully covered by others
    bool foreign = false;  // the window is one SDL was given, not one it made
} watched;

// What the program says when the window is gone.
std::string destroyed_message()
{
    const char* name = SDL_getenv("DISPLAY");
    return std::string("the window was destroyed by another program on the X display") +
           (name ? std::string(" ") + name : "");
}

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
    if (d == watched.own)
        return 0;
    if (d == watched.display && e->resourceid == watched.window) {
        watched.lost_window = true;
        return 0;
    }
    // When a given window changes size, SDL asks about the window it sits in, and a root window
    // sits in none.
    if (d == watched.display && watched.foreign && e->error_code == BadWindow && e->resourceid == None)
        return 0;
    return watched.previous_error ? watched.previous_error(d, e) : 0;
}

int on_io_error(Display* d)
{
    if (d == watched.display)
        watched.lost_display = true;
    return 0;
}

// Returning lets the calls on the dead connection fail quietly, instead of Xlib's exit.
void on_io_exit(Display* d, void*)
{
    if (d == watched.display)
        watched.lost_display = true;
}

}

// A connection and a thread of their own that see the window destroyed even while the program
// waits inside SDL for an answer about it, which will never come (SDL waits so when it shows,
// hides or closes a window): a program that has not let the window go `grace` after it is
// gone is ended from here, the terminal given back, as the program would end itself.
class DestroyWatch {
public:
    DestroyWatch(Display* sdl, ::Window window)
        : window_(window), message_("quoren: " + visible(destroyed_message()) + "\n")
    {
        void* xlib = SDL_LoadObject("libX11.so.6");
        auto load = [&](const char* name) { return xlib ? SDL_LoadFunction(xlib, name) : nullptr; };
        auto name_of = reinterpret_cast<char* (*)(Display*)>(load("XDisplayString"));
        auto open = reinterpret_cast<Display* (*)(const char*)>(load("XOpenDisplay"));
        close_ = reinterpret_cast<int (*)(Display*)>(load("XCloseDisplay"));
        pending_ = reinterpret_cast<int (*)(Display*)>(load("XPending"));
        next_ = reinterpret_cast<int (*)(Display*, XEvent*)>(load("XNextEvent"));
        auto number = reinterpret_cast<int (*)(Display*)>(load("XConnectionNumber"));
        if (!name_of || !open || !close_ || !pending_ || !next_ || !number || pipe2(stop_, O_CLOEXEC) != 0)
            return;
        own_ = open(name_of(sdl));
        if (!own_)
            return;
        watched.own = own_;
        watched.set_exit(own_, on_io_exit, nullptr);
        watched.select_input(own_, window_, StructureNotifyMask);
        watched.sync(own_, 0);
        fd_ = number(own_);
        thread_ = std::thread([this] { run(); });
    }
    ~DestroyWatch()
    {
        if (thread_.joinable()) {
            [[maybe_unused]] ssize_t n = write(stop_[1], "", 1);
            thread_.join();
        }
        if (own_) {
            close_(own_);
            watched.own = nullptr;
        }
        for (int fd : stop_)
            if (fd >= 0)
                close(fd);
    }
    DestroyWatch(const DestroyWatch&) = delete;
    DestroyWatch& operator=(const DestroyWatch&) = delete;

private:
    static constexpr int grace_ms = 500;

    void run()
    {
        pthread_setname_np(pthread_self(), "window watch");
        for (;;) {
            pollfd fds[2] = {{stop_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0)
                continue;
            if (fds[0].revents || (fds[1].revents & (POLLHUP | POLLERR)))
                return;
            while (pending_(own_) > 0) {
                XEvent e;
                next_(own_, &e);
                if (e.type == DestroyNotify && e.xdestroywindow.window == window_)
                    return give_up();
            }
        }
    }

    // The window is gone: the program lets it go, or is ended.
    void give_up()
    {
        pollfd stop{stop_[0], POLLIN, 0};
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            int n = poll(&stop, 1, int(std::max<long long>(left.count(), 0)));
            if (n > 0)
                return;
            if (n == 0)
                process::end_at_once(1, message_);
        }
    }

    ::Window window_;
    std::string message_;
    Display* own_ = nullptr;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    int (*close_)(Display*) = nullptr;
    int (*pending_)(Display*) = nullptr;
    int (*next_)(Display*, XEvent*) = nullptr;
    std::thread thread_;
};

DisplayWatch::DisplayWatch() = default;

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
    destroy_watch_.reset();
    watched.window = info.info.x11.window;
    bool foreign = SDL_GetWindowFlags(window) & SDL_WINDOW_FOREIGN;
    watched.foreign = foreign;
    watched.covered = false;
    if (watched.active) {
        ask_for_events(foreign);
        watch_destruction(foreign);
        return;
    }
    // SDL has Xlib loaded already; its calls are looked up there, so nothing more is linked.
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib)
        return;
    watched.set_exit =
        reinterpret_cast<void (*)(Display*, IoExitHandler, void*)>(SDL_LoadFunction(xlib, "XSetIOErrorExitHandler"));
    watched.set_error = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(SDL_LoadFunction(xlib, "XSetErrorHandler"));
    watched.set_io = reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(SDL_LoadFunction(xlib, "XSetIOErrorHandler"));
    watched.sync = reinterpret_cast<int (*)(Display*, int)>(SDL_LoadFunction(xlib, "XSync"));
    watched.get_attributes = reinterpret_cast<int (*)(Display*, ::Window, XWindowAttributes*)>(
        SDL_LoadFunction(xlib, "XGetWindowAttributes"));
    watched.select_input = reinterpret_cast<int (*)(Display*, ::Window, long)>(SDL_LoadFunction(xlib, "XSelectInput"));
    if (!watched.set_exit || !watched.set_error || !watched.set_io || !watched.sync || !watched.get_attributes ||
        !watched.select_input)
        return;
    watched.display = info.info.x11.display;
    watched.lost_display = watched.lost_window = false;
    watched.previous_error = watched.set_error(on_error);
    watched.previous_io = watched.set_io(on_io_error);
    watched.set_exit(watched.display, on_io_exit, nullptr);
    watched.active = true;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    ask_for_events(foreign);
    watch_destruction(foreign);
}

// SDL waits on no window it did not make (a given one, whose owner may end it so): only its own
// are watched for another's destroying them.
void DisplayWatch::watch_destruction(bool foreign)
{
    if (!foreign)
        destroy_watch_ = std::make_unique<DestroyWatch>(watched.display, watched.window);
}

DisplayWatch::~DisplayWatch()
{
    destroy_watch_.reset();
    wayland = {};
    if (!watched.active)
        return;
    watched.set_error(watched.previous_error);
    watched.set_io(watched.previous_io);
    watched.active = false;
}

void DisplayWatch::closing() { destroy_watch_.reset(); }

void DisplayWatch::forget()
{
    closing();
    watched.window = 0;
}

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
        throw DisplayLost(destroyed_message());
}

}

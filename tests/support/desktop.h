// SPDX-License-Identifier: MIT
// A desktop of a test's own: an X server (Xvfb), a connection to it to read windows back and
// to speak as a window manager would, and xdotool to find windows and type into them.
#pragma once

#include "temp_dir.h"
#include "wait.h"
#include "x11.h"
#include "x11_shot.h"
#include <filesystem>
#include <fstream>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <thread>

namespace test {

// The window managers tests run, of each kind: stacking (openbox, icewm, fluxbox, xfwm4, which
// needs a session bus) and tiling (i3).
enum class Manager { none, openbox, icewm, fluxbox, i3, xfwm4 };

inline const char* name_of(Manager m)
{
    const char* names[] = {"no window manager", "openbox", "icewm", "fluxbox", "i3", "xfwm4"};
    return names[int(m)];
}

// A window manager on a display, for as long as it lives, once it manages windows there. Its
// settings and files are kept in a folder of its own; it and what it starts end with it, or
// with the test.
class WindowManager {
public:
    WindowManager(Manager m, const std::string& display, Display* connection)
    {
        std::filesystem::permissions(home_.path, std::filesystem::perms(0700));
        // i3 with no bar, no bindings of its own (Alt+Enter is the demo's) and no borders.
        std::ofstream(home_ / "i3.config") << "default_border none\nfocus_follows_mouse no\n";
        std::vector<std::string> argv;
        switch (m) {
        case Manager::none: return;
        case Manager::openbox: argv = {"openbox", "--config-file", "/dev/null"}; break;
        case Manager::icewm: argv = {"icewm"}; break;
        case Manager::fluxbox: argv = {"fluxbox"}; break;
        case Manager::i3: argv = {"i3", "-c", home_ / "i3.config"}; break;
        case Manager::xfwm4: argv = {"xfwm4", "--compositor=off"}; break;
        }
        // xfwm4's settings come over a session bus: one of its own, in its process group, which
        // dbus-run-session's would leave (its daemon forks away).
        std::string bus = "unix:path=" + home_ / "bus";
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int in = open("/dev/null", O_RDONLY), out = open((home_ / "log").c_str(), O_WRONLY | O_CREAT, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("HOME", home_.path.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
            // GIO's virtual file systems would mount a FUSE folder in the home.
            setenv("GIO_USE_VFS", "local", 1);
            setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
            if (m == Manager::xfwm4 && fork() == 0)
                exec({"dbus-daemon", "--session", "--nofork", "--nosyslog", "--address=" + bus});
            exec(argv);
        }
        Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", False);
        auto managing = [&] {
            Atom type;
            int format;
            unsigned long n = 0, left;
            unsigned char* data = nullptr;
            XGetWindowProperty(connection, DefaultRootWindow(connection), check, 0, 1, False, AnyPropertyType, &type,
                               &format, &n, &left, &data);
            if (data)
                XFree(data);
            return n > 0;
        };
        if (!eventually(managing, 10)) {
            end();
            throw std::runtime_error(std::string(name_of(m)) + " did not start on " + display + ": " +
                                     output_of("cat " + home_ / "log"));
        }
    }
    ~WindowManager() { end(); }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    void end()
    {
        if (pid_ <= 0)
            return;
        stop(pid_);
        kill(-pid_, SIGKILL);
        pid_ = -1;
    }

    TempDir home_;
    pid_t pid_ = -1;
};

class Desktop {
public:
    // `managed`: with a window manager (openbox).
    explicit Desktop(const char* screen = "1280x1024x24", bool managed = false)
        : Desktop(screen, managed ? Manager::openbox : Manager::none)
    {
    }
    Desktop(const char* screen, Manager manager) : x(screen)
    {
        eventually([&] { return (display_ = XOpenDisplay(x.display.c_str())) != nullptr; }, 2);
        if (!display_)
            throw std::runtime_error("cannot connect to the test's X server " + x.display);
        // A window that goes away between a look-up and a read is a failed expectation, not a
        // crash; nor is a server that a test ends.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XSetIOErrorHandler([](Display*) { return 0; });
        XSetIOErrorExitHandler(
            display_, [](Display*, void*) {}, nullptr);
        // Requests to a window manager reach whoever watches the root window.
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        if (manager != Manager::none)
            manager_.emplace(manager, x.display, display_);
    }
    ~Desktop()
    {
        manager_.reset();
        if (display_)
            XCloseDisplay(display_);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    std::string xdotool(const std::string& args) { return output_of("DISPLAY=" + x.display + " xdotool " + args); }

    // The first visible window whose title matches the regular expression `title` (of the
    // process `pid`, if given), waited for up to ten seconds unless `wait` is false; empty if
    // none came.
    std::string find_window(const std::string& title, pid_t pid = 0, bool wait = true)
    {
        std::string of = pid ? " --pid " + std::to_string(pid) : "";
        std::string command = "DISPLAY=" + x.display + " xdotool search --onlyvisible" + of + " --name '" + title +
                              "' 2>/dev/null | head -1";
        // Asked again rather than with --sync: a search gives up at once when a window it looks
        // at is destroyed meanwhile (BadWindow), as short-lived windows of other programs are.
        std::string found;
        eventually([&] { return !(found = output_of(command)).empty(); }, wait ? 10 : 0, 0.1);
        return found;
    }

    // A key typed as a person types it (XTEST), into the window given the focus.
    void type(const std::string& window, const std::string& k)
    {
        xdotool("windowfocus --sync " + window + " key " + k);
    }

    // A key pressed in the window, sent to it whether or not it has the focus.
    void key(const std::string& window, const std::string& k) { xdotool("key --window " + window + " " + k); }

    Shot shot(const std::string& window) { return test::shot(display_, window); }

    // What a window manager sends when the close button is pressed.
    void close(const std::string& window)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = Window(std::stoul(window));
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        XSendEvent(display_, e.xclient.window, False, NoEventMask, &e);
        XFlush(display_);
    }

    // A window of the test's own over the whole screen, past the window manager, or no more.
    void cover(bool on)
    {
        if (on && !cover_) {
            XSetWindowAttributes a{};
            a.override_redirect = True;
            a.background_pixel = WhitePixel(display_, DefaultScreen(display_));
            Screen* s = DefaultScreenOfDisplay(display_);
            cover_ =
                XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, unsigned(s->width), unsigned(s->height), 0,
                              CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
            XMapRaised(display_, cover_);
        } else if (!on && cover_) {
            XDestroyWindow(display_, cover_);
            cover_ = 0;
        }
        XSync(display_, False);
    }

    void destroy(const std::string& window)
    {
        XDestroyWindow(display_, Window(std::stoul(window)));
        XSync(display_, False);
    }

    // Whether the window has asked the window manager to make it fill the screen since the
    // last call.
    bool asked_for_fullscreen(const std::string& window)
    {
        Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
        Atom full = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
        bool asked = false;
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == ClientMessage && e.xclient.window == Window(std::stoul(window)) &&
                e.xclient.message_type == state && e.xclient.data.l[0] == 1 &&
                (Atom(e.xclient.data.l[1]) == full || Atom(e.xclient.data.l[2]) == full))
                asked = true;
        }
        return asked;
    }

    Xvfb x;

private:
    Display* display_ = nullptr;
    ::Window cover_ = 0;
    std::optional<WindowManager> manager_;
};

}

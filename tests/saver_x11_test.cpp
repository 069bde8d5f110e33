// SPDX-License-Identifier: MIT
// quoren drawing in X windows it is given: a window named by its id, a screen saver's window
// (XSCREENSAVER_WINDOW), the root window as the desktop's background, and xscreensaver itself
// running it as a hack. The picture is checked exactly, the window and the root window are
// left as they were found, and a SIGTERM ends the program at once and quietly.
#include "fixture.h"
#include "process.h"
#include "sharp.h"
#include "temp_dir.h"
#include "wait.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
// After the test framework: Xlib's macros (None, Status) would clash with its names.
#include "x11.h"
#include "x11_shot.h"
#include <X11/Xatom.h>

namespace {

using test::box_in;
using test::eventually;
using test::pause;
using test::Rect;
using test::Shot;

const std::string exe = QUOREN_EXE;

// A connection of the test's own, which outlives what it looks at without Xlib's exit.
struct Connection {
    Display* d = nullptr;
    explicit Connection(const std::string& display)
    {
        eventually([&] { return (d = XOpenDisplay(display.c_str())) != nullptr; }, 2);
        if (!d)
            throw std::runtime_error("cannot connect to " + display);
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Connection() { XCloseDisplay(d); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ::Window root() const { return DefaultRootWindow(d); }
    Shot shot(::Window w) const { return test::shot(d, std::to_string(w)); }
};

// All that other programs can see of a window: its geometry, attributes and properties.
std::string state_of(Display* d, ::Window w)
{
    std::ostringstream s;
    XWindowAttributes a;
    XSync(d, False);
    if (!XGetWindowAttributes(d, w, &a))
        return "gone";
    s << a.x << "," << a.y << " " << a.width << "x" << a.height << " border " << a.border_width << " map "
      << a.map_state << " override " << a.override_redirect << " colormap " << a.colormap << " visual "
      << XVisualIDFromVisual(a.visual) << " events " << a.all_event_masks << " do-not-propagate "
      << a.do_not_propagate_mask << " gravity " << a.bit_gravity << "/" << a.win_gravity << " backing "
      << a.backing_store << "\n";
    int n = 0;
    Atom* atoms = XListProperties(d, w, &n);
    std::vector<std::string> props;
    for (int i = 0; i < n; i++) {
        Atom type;
        int format;
        unsigned long count, left;
        unsigned char* data = nullptr;
        char* name = XGetAtomName(d, atoms[i]);
        std::ostringstream p;
        p << name << " =";
        XFree(name);
        if (XGetWindowProperty(d, w, atoms[i], 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &left,
                               &data) == Success &&
            data) {
            size_t bytes = count * size_t(format == 32 ? sizeof(long) : size_t(format) / 8);
            p << " type " << type << " format " << format << std::hex;
            for (size_t b = 0; b < bytes; b++)
                p << " " << int(data[b]);
            XFree(data);
        }
        props.push_back(p.str());
    }
    if (atoms)
        XFree(atoms);
    std::sort(props.begin(), props.end());
    for (auto& p : props)
        s << p << "\n";
    return s.str();
}

int factor_of(Rect box) { return std::max(1, std::min(box.w / 320, box.h / 200)); }

bool inside(Rect r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Whether the shot shows step k in `box` with every pixel exact: the frame scaled sharply, black
// around it, except within `skip` (a window of another program over it).
bool shows(const Shot& s, Rect box, long k, Rect skip)
{
    std::vector<uint32_t> want =
        test::sharp(test::picture(), 320, 200, test::colours_after(k), box.w, box.h, factor_of(box));
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++) {
            if (inside(skip, x, y))
                continue;
            uint32_t w = inside(box, x, y) ? want[size_t(y - box.y) * size_t(box.w) + size_t(x - box.x)] & 0xffffff : 0;
            if (s.at(x, y) != w)
                return false;
        }
    return true;
}

// The palette step the shot shows exactly, or -1. The steps near it are found first from the
// frame pixels' centres, which a filtered enlargement blends a little with their neighbours.
long step_shown(const Shot& s, Rect box, Rect skip = {})
{
    if (s.w < box.x + box.w || s.h < box.y + box.h)
        return -1;
    for (long k = 0; k < 511; k++) {
        host::Colours8 colours = test::colours_after(k);
        bool near = true;
        for (int y = 4; y < 200 && near; y += 8)
            for (int x = 4; x < 320 && near; x += 8) {
                int sx = box.x + int((x + 0.5) * box.w / 320), sy = box.y + int((y + 0.5) * box.h / 200);
                if (inside(skip, sx, sy))
                    continue;
                uint32_t got = s.at(sx, sy), want = colours[size_t(test::index_at(x, y))].xrgb();
                for (int shift : {0, 8, 16})
                    near &= std::abs(int(got >> shift & 0xff) - int(want >> shift & 0xff)) <= 16;
            }
        if (near && shows(s, box, k, skip))
            return k;
    }
    return -1;
}

// The program drawing in a window, its standard error in a file.
struct Hack {
    test::TempDir dir;
    pid_t pid;
    Hack(const std::string& display, std::vector<std::string> args, std::vector<std::string> env = {})
    {
        args.insert(args.begin(), exe);
        // No session bus to start: SDL would start one that outlives the test.
        env.insert(env.end(), {"DISPLAY=" + display, "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
        pid = test::spawn(args, env, dir / "stderr");
    }
    ~Hack() { test::stop(pid); }
    std::string err() const { return test::output_of("cat " + dir / "stderr"); }
    // Ends it as a screen saver does; returns its status and how long it took to go, in seconds.
    std::pair<int, double> terminate()
    {
        auto sent = std::chrono::steady_clock::now();
        kill(pid, SIGTERM);
        int status = test::wait_for(pid, 5);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        pid = -1;
        return {status, took};
    }
};

// Sees the cycling in `window`: a step shown exactly, and later another.
void expect_cycling(const Connection& x, ::Window window, Rect box, Rect skip = {})
{
    long first = -1, later = -1;
    ASSERT_TRUE(eventually([&] { return (first = step_shown(x.shot(window), box, skip)) >= 0; }, 10))
        << "no step of the picture shown exactly in " << box.w << " x " << box.h << " at " << box.x << "," << box.y;
    EXPECT_TRUE(eventually([&] { return (later = step_shown(x.shot(window), box, skip)) >= 0 && later != first; }))
        << "the colours do not move";
}

// A window as another program would make it for quoren: its own background, a property, and
// events that it wants.
::Window make_window(const Connection& x, int w, int h, unsigned long background)
{
    XSetWindowAttributes a{};
    a.background_pixel = background;
    a.event_mask = KeyPressMask | ButtonPressMask | ExposureMask;
    ::Window win = XCreateWindow(x.d, x.root(), 10, 20, unsigned(w), unsigned(h), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWBackPixel | CWEventMask, &a);
    XStoreName(x.d, win, "host of the picture");
    XMapWindow(x.d, win);
    XSync(x.d, False);
    return win;
}

bool all_of(const Shot& s, uint32_t colour)
{
    return s.w > 0 && std::all_of(s.px.begin(), s.px.end(), [&](uint32_t p) { return p == colour; });
}

// However the window is named, the picture is drawn in it exactly, 4:3 and centred on black at
// its size (and again at a new size), with nothing on standard error; a SIGTERM ends it at once
// with status 143, and the window is as it was: its properties, its attributes and its own
// background.
TEST(GivenWindow, DrawnExactlyAndLeftAsFound)
{
    test::Xvfb server("1024x768x24");
    Connection x(server.display);
    const uint32_t background = 0x336699;
    // clang-format off
    struct { std::vector<std::string> args; bool saver_env; bool hex; bool integer; } cases[] = {
        {{"--window-id"}, false, true, false},
        {{"--window-id"}, false, false, true},
        {{"--root"}, true, true, false},
        {{}, true, false, false},
    };
    // clang-format on
    for (auto& c : cases) {
        ::Window win = make_window(x, 800, 500, background);
        std::ostringstream id;
        if (c.hex)
            id << "0x" << std::hex;
        id << win;
        std::vector<std::string> args = c.args, env;
        if (c.args == std::vector<std::string>{"--window-id"})
            args.push_back(id.str());
        if (c.integer)
            args.push_back("--integer");
        if (c.saver_env)
            env.push_back("XSCREENSAVER_WINDOW=" + id.str());
        SCOPED_TRACE(::testing::PrintToString(args) + ::testing::PrintToString(env));
        std::string before = state_of(x.d, win);
        Hack hack(server.display, args, env);
        expect_cycling(x, win, box_in(800, 500, c.integer));
        XResizeWindow(x.d, win, 600, 640);
        XSync(x.d, False);
        expect_cycling(x, win, box_in(600, 640, c.integer));
        XResizeWindow(x.d, win, 800, 500);
        XSync(x.d, False);
        auto [status, took] = hack.terminate();
        EXPECT_EQ(status, 143);
        EXPECT_LT(took, 0.5) << "SIGTERM took " << took << " s";
        RecordProperty("SIGTERM to exit, ms", std::to_string(int(took * 1000)));
        EXPECT_EQ(hack.err(), "");
        EXPECT_EQ(state_of(x.d, win), before);
        EXPECT_TRUE(eventually([&] { return all_of(x.shot(win), background); }))
            << "the picture was left in the window";
        XDestroyWindow(x.d, win);
    }
}

// The root window of a plain X session (no desktop over it) as a live background: the picture
// fills it, or letterboxed with --integer, under the windows of other programs, and follows the
// screen's size; at the end the root window shows its own background again, its properties as
// they were.
TEST(GivenWindow, RootWindowDrawnAndRestored)
{
    test::Xvfb server("1024x768x24");
    Connection x(server.display);
    // A background of stripes, as xsetroot or a desktop's wallpaper sets one.
    Pixmap tile = XCreatePixmap(x.d, x.root(), 16, 16, unsigned(DefaultDepth(x.d, 0)));
    GC gc = XCreateGC(x.d, tile, 0, nullptr);
    for (int y = 0; y < 16; y++) {
        XSetForeground(x.d, gc, y < 8 ? 0x804020 : 0x208040);
        XDrawLine(x.d, tile, gc, 0, y, 15, y);
    }
    XFreeGC(x.d, gc);
    XSetWindowBackgroundPixmap(x.d, x.root(), tile);
    XClearWindow(x.d, x.root());
    ::Window other = make_window(x, 200, 100, 0xffffff);
    XMoveWindow(x.d, other, 100, 100);
    XSync(x.d, False);
    Rect skip{100, 100, 200, 100};
    Shot before = x.shot(x.root());
    std::string state = state_of(x.d, x.root());
    for (bool integer : {false, true}) {
        SCOPED_TRACE(integer ? "--integer" : "filled");
        std::vector<std::string> args{"--root"};
        if (integer)
            args.push_back("--integer");
        Hack hack(server.display, args);
        expect_cycling(x, x.root(), box_in(1024, 768, integer), skip);
        EXPECT_TRUE(all_of(x.shot(other), 0xffffff)) << "drawn over another program's window";
        // The screen's size changed (xrandr): the picture is laid out anew at the root's new size.
        std::string xrandr = "DISPLAY=" + server.display + " xrandr ";
        if (!integer) {
            ASSERT_EQ(std::system((xrandr + "--newmode small 40.00 800 840 968 1056 600 601 605 628").c_str()), 0);
            ASSERT_EQ(std::system((xrandr + "--addmode screen small").c_str()), 0);
        }
        ASSERT_EQ(std::system((xrandr + "--output screen --mode small").c_str()), 0);
        expect_cycling(x, x.root(), box_in(800, 600, integer), skip);
        ASSERT_EQ(std::system((xrandr + "--output screen --mode 1024x768").c_str()), 0);
        expect_cycling(x, x.root(), box_in(1024, 768, integer), skip);
        auto [status, took] = hack.terminate();
        EXPECT_EQ(status, 143);
        EXPECT_LT(took, 0.5);
        EXPECT_EQ(hack.err(), "");
        EXPECT_TRUE(eventually([&] { return x.shot(x.root()) == before; })) << "the root's own background is not back";
        EXPECT_EQ(state_of(x.d, x.root()), state);
    }
}

// A screen saver may destroy its window before its hack has gone: the owner is done with it,
// and quoren ends at once with status 0 and no word.
TEST(GivenWindow, DestroyedByItsOwnerEndsItQuietly)
{
    test::Xvfb server("640x480x24");
    Connection x(server.display);
    ::Window win = make_window(x, 400, 300, 0x336699);
    Hack hack(server.display, {}, {"XSCREENSAVER_WINDOW=" + std::to_string(win)});
    expect_cycling(x, win, box_in(400, 300, false));
    XDestroyWindow(x.d, win);
    XSync(x.d, False);
    EXPECT_EQ(test::wait_for(hack.pid, 2), 0);
    hack.pid = -1;
    EXPECT_EQ(hack.err(), "");
}

// Where a desktop's own window (EWMH's desktop type, as a file manager's desktop sets it:
// MATE's caja, pcmanfm) covers the root window, a picture drawn there would not be seen: --root
// says so rather than draw unseen. A window of that type over part of it is no such desktop.
TEST(GivenWindow, RootCoveredByADesktopIsSaid)
{
    test::Xvfb server("640x480x24");
    Connection x(server.display);
    auto desktop = [&](int w, int h) {
        ::Window win = make_window(x, w, h, 0x204080);
        XMoveWindow(x.d, win, 0, 0);
        XStoreName(x.d, win, "Desktop");
        Atom type = XInternAtom(x.d, "_NET_WM_WINDOW_TYPE", False);
        Atom kind = XInternAtom(x.d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
        XChangeProperty(x.d, win, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&kind), 1);
        XSync(x.d, False);
        return win;
    };
    ::Window part = desktop(320, 240);
    {
        Hack hack(server.display, {"--root"});
        expect_cycling(x, x.root(), box_in(640, 480, false), {0, 0, 320, 240});
    }
    XDestroyWindow(x.d, part);
    desktop(640, 480);
    Hack hack(server.display, {"--root"});
    EXPECT_EQ(test::wait_for(hack.pid, 10), 1);
    hack.pid = -1;
    EXPECT_EQ(hack.err(),
              "quoren: cannot draw in the root window as the background: the desktop's own window "
              "\"Desktop\" covers it, so nothing drawn there would be seen");
}

// A window that is not there, or a screen saver's variable that names none, is said plainly.
TEST(GivenWindow, WrongWindowsAreNamed)
{
    test::Xvfb server("640x480x24");
    // clang-format off
    struct { std::vector<std::string> args; std::vector<std::string> env; int status; std::string said; } cases[] = {
        {{"--window-id", "0x1ffffff"}, {}, 1,
         "quoren: cannot draw in the window 0x1ffffff: the X display " + server.display + " has no such window\n"},
        {{"--root"}, {"XSCREENSAVER_WINDOW=12345678"}, 1,
         "quoren: cannot draw in the screen saver's window (XSCREENSAVER_WINDOW=12345678): the X display " +
         server.display + " has no such window\n"},
        {{}, {"XSCREENSAVER_WINDOW=window"}, 2,
         "quoren: invalid value 'window' for XSCREENSAVER_WINDOW: expected an X window's id, in decimal or as 0x and "
         "hex digits (as xwininfo shows it) (see quoren --help)\n"},
        {{"--window-id", "0x12", "--fullscreen"}, {}, 2,
         "quoren: --fullscreen is for a window of quoren's own, not one it is given to draw in (--window-id) (see "
         "quoren --help)\n"},
    };
    // clang-format on
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + ::testing::PrintToString(c.env));
        Hack hack(server.display, c.args, c.env);
        EXPECT_EQ(test::wait_for(hack.pid, 10), c.status);
        hack.pid = -1;
        EXPECT_EQ(hack.err() + "\n", c.said);
    }
}

// xscreensaver 6 itself, configured in its user's own ~/.xscreensaver to run quoren alone, with
// the command line its own description gives (--root): activated, it starts quoren in its
// window, where the picture cycles, exact; deactivated, it ends quoren, which goes and says
// nothing (how fast a SIGTERM ends it is measured above, where the test sends it itself). xscreensaver launches no hack
// as root: as root, it runs under a user id that no account has.
TEST(ScreenSaver, XScreenSaverRunsQuorenAsItsHack)
{
    test::Xvfb server("1024x768x24");
    Connection x(server.display);
    test::TempDir home;
    std::filesystem::permissions(home.path, std::filesystem::perms(0755));
    std::ofstream(home / ".xscreensaver") << "mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nfade: False\n"
                                             "unfade: False\nsplash: False\ndpmsEnabled: False\n"
                                             "programs: \"quoren\" "
                                          << exe << " --root \\n\n";
    // As root, a user of its own: xscreensaver refuses root.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (geteuid() == 0) {
        uid = gid = test::unused_id();
        ASSERT_EQ(chown(home.path.c_str(), uid, gid), 0);
        ASSERT_EQ(chown((home / ".xscreensaver").c_str(), uid, gid), 0);
    }
    // As that user, in a process group of its own that ends with the test, with no session bus
    // to start (it would outlive the test).
    auto as_user = [&](std::vector<std::string> argv, const std::string& log) {
        return test::start_as(uid, gid, argv,
                              {"HOME=" + home.path.string(), "DISPLAY=" + server.display, "PATH=/usr/bin:/bin",
                               "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"},
                              log);
    };
    std::string log = home / "xscreensaver.log";
    pid_t saver = as_user({"xscreensaver", "-no-splash", "-verbose"}, log);
    struct Ends {
        pid_t pid;
        ~Ends()
        {
            kill(-pid, SIGTERM);
            test::stop(pid);
            kill(-pid, SIGKILL);
        }
    } ends{saver};
    // The hack: quoren, started by xscreensaver's own processes.
    auto parent_of = [](pid_t pid) {
        std::string stat = test::output_of("cat /proc/" + std::to_string(pid) + "/stat 2>/dev/null");
        size_t end = stat.rfind(')');
        return end == std::string::npos ? 0 : std::atoi(stat.c_str() + end + 4);
    };
    auto hack = [&]() -> pid_t {
        for (auto& p : std::filesystem::directory_iterator("/proc")) {
            pid_t pid = std::atoi(p.path().filename().c_str());
            std::error_code ec;
            if (pid <= 0 || std::filesystem::read_symlink(p.path() / "exe", ec) != exe)
                continue;
            for (pid_t up = parent_of(pid); up > 1; up = parent_of(up))
                if (up == saver)
                    return pid;
        }
        return 0;
    };
    pid_t quoren = 0;
    ASSERT_TRUE(eventually(
        [&] {
            test::wait_for(as_user({"xscreensaver-command", "-activate"}, home / "command.log"), 5);
            return (quoren = hack()) > 0;
        },
        20, 0.5))
        << test::output_of("cat " + log);
    std::string environ = test::output_of("tr '\\0' '\\n' < /proc/" + std::to_string(quoren) + "/environ");
    std::string cmdline = test::output_of("tr '\\0' ' ' < /proc/" + std::to_string(quoren) + "/cmdline");
    EXPECT_EQ(cmdline, exe + " --root ");
    size_t at = environ.find("XSCREENSAVER_WINDOW=");
    ASSERT_NE(at, std::string::npos) << environ;
    ::Window window = std::stoul(environ.substr(at + 20, environ.find('\n', at) - at - 20), nullptr, 0);
    expect_cycling(x, window, box_in(1024, 768, false));
    test::wait_for(as_user({"xscreensaver-command", "-deactivate"}, home / "command.log"), 5);
    EXPECT_TRUE(eventually(
        [&] {
            return kill(quoren, 0) != 0 ||
                   test::output_of("cut -d' ' -f3 /proc/" + std::to_string(quoren) + "/stat") == "Z";
        },
        10))
        << "quoren still runs after the screen saver ended it";
    // Ended by a SIGTERM from xscreensaver's own process, or by its window going with that
    // process: either way without a word.
    std::string said = test::output_of("cat " + log);
    EXPECT_EQ(said.find("quoren:"), std::string::npos) << said;
}

}

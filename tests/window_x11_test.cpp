// SPDX-License-Identifier: MIT
// The window screen under Xvfb, driven as a person would: started from a terminal, keys
// typed into the window with xdotool, the window's pixels read back from the X server.
#include "fixture.h"
#include "pty_session.h"
#include "sharp.h"

#include <cstddef>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
// After the test framework: Xlib's macros (None, Status) would clash with its names.
#include "desktop.h"

namespace {

using test::Desktop;
using test::eventually;
using test::pause;
using test::Shot;

const std::string exe = QUOREN_EXE;

using test::box_in;
using test::Rect;
using test::wrong_pixels;

// The palette step a shot of the 960 x 720 window shows, or -1 if it shows none. A few
// pixels rule out most steps, so that a shot is judged quickly even in a sanitized build.
long step_shown(const Shot& s)
{
    if (s.w != 960 || s.h != 720)
        return -1;
    for (long k = 0; k < 511; k++) {
        host::Colours8 colours = test::shown(test::dac_after(k));
        bool near = true;
        for (int x = 0; x < 320 && near; x += 53)
            for (int y = 0; y < 200 && near; y += 37)
                near = s.at(int((x + 0.5) * 3), int((y + 0.5) * 3.6)) ==
                       (colours[size_t(test::index_at(x, y))].xrgb() & 0xffffff);
        if (near && wrong_pixels(s, {0, 0, 960, 720}, test::dac_after(k)) == 0)
            return k;
    }
    return -1;
}

// Whether the window shows any light at all (`most`: over half of it), as a window just mapped
// does not yet: keys sent before it has drawn may reach a window that takes none yet.
bool lit(const Shot& s, bool most)
{
    int n = 0;
    for (size_t i = 0; i < s.px.size(); i += 97)
        n += s.px[i] != 0;
    return most ? n * 97 > int(s.px.size()) / 2 : n > 0;
}

bool drawn(Desktop& desk, const std::string& window, bool most = true)
{
    return eventually([&] { return lit(desk.shot(window), most); }, 15);
}

// The number after `label` in a --stats line.
double figure(const std::string& line, const std::string& label)
{
    size_t at = line.find(label);
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + label.size());
}

struct Demo {
    Desktop desk;
    test::Pty term;
    std::string window;
    explicit Demo(std::vector<std::string> args = {}, std::vector<std::string> env = {})
        : term(
              [&] {
                  std::vector<std::string> a{exe, "--screen", "window"};
                  a.insert(a.end(), args.begin(), args.end());
                  return a;
              }(),
              {}, 80, 24,
              [&] {
                  env.push_back("DISPLAY=" + desk.x.display);
                  return env;
              }())
    {
    }
    // The banner in the terminal, a key there, and the window with the still picture.
    void to_picture(const std::string& first = "a")
    {
        ASSERT_TRUE(term.read_for("continue...\r\n"));
        term.type(first);
        window = desk.find_window("^QUOREN$");
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(drawn(desk, window)) << "nothing drawn";
    }
    // Waits until the colours move: a step after the first.
    void to_cycling()
    {
        ASSERT_TRUE(eventually([&] { return step_shown(desk.shot(window)) > 0; }, 15));
    }
};

TEST(WindowX11, WholeSequenceWithPicturesAndTheTerminalRestored)
{
    Demo run;
    run.to_picture();
    Shot still;
    EXPECT_TRUE(eventually([&] {
        still = run.desk.shot(run.window);
        return still.w == 960 && still.h == 720 && wrong_pixels(still, {0, 0, 960, 720}, test::dac_after(0)) == 0;
    })) << still.w
        << " x " << still.h << ", " << wrong_pixels(still, {0, 0, 960, 720}, test::dac_after(0)) << " pixels wrong";

    run.desk.key(run.window, "b");
    EXPECT_TRUE(eventually([&] {
        Shot later = run.desk.shot(run.window);
        for (long k = 1; k < 511; k++)
            if (test::shows(later, {0, 0, 960, 720}, test::dac_after(k)))
                return true;
        return false;
    })) << "the window shows no step of the rotation";

    // A resized window keeps the 4:3 box, centred on black.
    run.desk.xdotool("windowmove " + run.window + " 0 0");
    run.desk.xdotool("windowsize " + run.window + " 1200 720");
    auto boxed = [](const Shot& s) {
        if (s.w != 1200 || s.h != 720 || s.at(600, 360) == 0)
            return false;
        for (int y = 0; y < 720; y += 9)
            for (int x : {0, 5, 119, 1081, 1194, 1199})
                if (s.at(x, y) != 0)
                    return false;
        return s.at(121, 360) != 0 && s.at(1078, 360) != 0;
    };
    EXPECT_TRUE(eventually([&] { return boxed(run.desk.shot(run.window)); })) << "no 4:3 box on black after a resize";

    run.desk.key(run.window, "Up");
    EXPECT_EQ(run.term.wait_exit(), 0);
    EXPECT_TRUE(test::same_mode(run.term.before, run.term.now()));
}

TEST(WindowX11, ExtendedKeyAtTheBannerAndAltEnter)
{
    Demo run;
    // Down at the banner is two characters: cycling starts as soon as the picture is painted.
    run.to_picture("\x1b[B");
    Shot a = run.desk.shot(run.window);
    EXPECT_TRUE(eventually([&] { return run.desk.shot(run.window).px != a.px; })) << "the colours do not move";
    // Alt+Enter is no key for the demo (Enter would end it now): it asks for fullscreen, which
    // a window started without --fullscreen has not asked for before.
    EXPECT_FALSE(run.desk.asked_for_fullscreen(run.window)) << "fullscreen asked for before Alt+Enter";
    run.desk.key(run.window, "alt+Return");
    EXPECT_TRUE(eventually([&] { return run.desk.asked_for_fullscreen(run.window); }));
    EXPECT_EQ(test::wait_for(run.term.pid(), 0), -1) << "Alt+Enter ended the demo";
    run.desk.key(run.window, "x");
    EXPECT_EQ(run.term.wait_exit(), 0);
}

TEST(WindowX11, ClosingTheWindowEndsTheDemo)
{
    Demo run;
    run.to_picture("ab");
    run.desk.close(run.window);
    EXPECT_EQ(run.term.wait_exit(), 0);
    EXPECT_TRUE(test::same_mode(run.term.before, run.term.now()));
}

TEST(WindowX11, CtrlCInTheWindow)
{
    Demo run;
    run.to_picture("ab");
    run.desk.key(run.window, "ctrl+c");
    EXPECT_EQ(run.term.wait_exit(), 130);
    EXPECT_TRUE(test::same_mode(run.term.before, run.term.now()));
}

TEST(WindowX11, StartedWithNoTerminalTheWindowIsTheConsole)
{
    Desktop desk;
    std::string log = "/tmp/quoren-window-console.log";
    pid_t pid = test::spawn({exe, "--screen", "window"}, {"DISPLAY=" + desk.x.display}, log);
    std::string window = desk.find_window("^QUOREN$");
    ASSERT_FALSE(window.empty());
    Shot text;
    auto lit = [&] {
        int n = 0;
        for (uint32_t p : text.px)
            n += p != 0 && (p & 0xff) == (p >> 8 & 0xff) && (p & 0xff) == (p >> 16);
        return n;
    };
    EXPECT_TRUE(eventually([&] {
        text = desk.shot(window);
        return text.w == 960 && lit() > 2000;
    })) << "no banner in the window";
    EXPECT_GT(wrong_pixels(text, {0, 0, 960, 720}, test::dac_after(0)), 60000);
    desk.key(window, "a");
    EXPECT_TRUE(eventually([&] { return wrong_pixels(desk.shot(window), {0, 0, 960, 720}, test::dac_after(0)) == 0; }));
    desk.key(window, "b");
    desk.key(window, "c");
    EXPECT_EQ(test::wait_for(pid, 5), 0);
    std::remove(log.c_str());
}

// However the display goes, the demo ends with one line saying so, status 1, and the
// terminal as it was.
TEST(WindowX11, LosingTheDisplayWhileCycling)
{
    enum class Loss { server_killed, client_killed, window_destroyed };
    // clang-format off
    struct { Loss loss; const char* message; } cases[] = {
        {Loss::server_killed, "quoren: lost the connection to the X display"},
        {Loss::client_killed, "quoren: lost the connection to the X display"},
        {Loss::window_destroyed, "quoren: the window was destroyed by another program"},
    };
    // clang-format on
    for (auto c : cases) {
        SCOPED_TRACE(std::string(c.message) + " (case " + std::to_string(int(c.loss)) + ")");
        Demo run;
        run.to_picture("ab");
        run.to_cycling();
        switch (c.loss) {
        case Loss::server_killed: kill(run.desk.x.pid(), SIGKILL); break;
        case Loss::client_killed: run.desk.xdotool("windowkill " + run.window); break;
        case Loss::window_destroyed: run.desk.destroy(run.window); break;
        }
        EXPECT_EQ(run.term.wait_exit(), 1);
        run.term.read_for("\n", 0.5);
        size_t at = run.term.out.find(c.message);
        ASSERT_NE(at, std::string::npos) << run.term.out;
        std::string rest = run.term.out.substr(at);
        EXPECT_EQ(rest.find('\n'), rest.size() - 1) << "not one line: " << rest;
        EXPECT_EQ(rest.find("X Error"), std::string::npos) << rest;
        EXPECT_TRUE(test::same_mode(run.term.before, run.term.now()));
    }
}

// Where OpenGL draws in software, the window does not start it: no rasterizer threads, only the
// one that watches for the window's destruction.
TEST(WindowX11, NoOpenGLThreadsOnTheSoftwarePath)
{
    Demo run;
    run.to_picture("ab");
    run.to_cycling();
    // Sorted by name: the shell sorts the thread ids as text, so their order says nothing.
    std::string threads = test::output_of("cat /proc/" + std::to_string(run.term.pid()) + "/task/*/comm | sort");
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer's own thread, started with the program's first, takes its name.
    EXPECT_EQ(threads, "quoren\nquoren\nwindow watch");
#else
    EXPECT_EQ(threads, "quoren\nwindow watch");
#endif
    std::string maps = test::output_of("cat /proc/" + std::to_string(run.term.pid()) + "/maps");
    EXPECT_EQ(maps.find("libGL"), std::string::npos) << "OpenGL loaded";
    run.term.type("x");
    EXPECT_EQ(run.term.wait_exit(), 0);
}

// How many pixels of the window differ from the still picture scaled sharply
// in `box` (black around it) by more than `tolerance` in a component, and the largest difference.
std::pair<int, int> differences(const Shot& s, Rect box, int factor, int tolerance)
{
    std::vector<uint32_t> want = test::sharp(test::picture(), 320, 200, test::colours_after(0), box.w, box.h, factor);
    int off = 0, worst = 0;
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++) {
            bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
            uint32_t w = inside ? want[size_t(y - box.y) * size_t(box.w) + size_t(x - box.x)] : 0;
            uint32_t g = s.at(x, y);
            int d = 0;
            for (int shift : {0, 8, 16})
                d = std::max(d, std::abs(int(g >> shift & 0xff) - int(w >> shift & 0xff)));
            worst = std::max(worst, d);
            off += d > tolerance;
        }
    return {off, worst};
}

// Every way of drawing shows the picture scaled sharply: the window's surface and SDL's
// renderers exactly, the palette shader within one unit a component. The still picture at
// 960 x 720, then in a wider window, centred on black.
TEST(WindowX11, EveryRendererDrawsWhatTheScalerMakes)
{
    struct {
        const char* renderer;
        int tolerance;
    } cases[] = {{"software", 0}, {"opengles2", 0}, {"opengl", 1}};
    for (auto c : cases) {
        SCOPED_TRACE(c.renderer);
        // Mesa's drivers, unloaded at the end, leave allocations that no one can free.
        std::vector<std::string> env;
        if (std::string(c.renderer) != "software")
            env.push_back("LSAN_OPTIONS=detect_leaks=0");
        Demo run({"--renderer", c.renderer}, env);
        run.to_picture();
        Shot s;
        std::pair<int, int> d;
        EXPECT_TRUE(eventually([&] {
            s = run.desk.shot(run.window);
            return s.w == 960 && s.h == 720 && (d = differences(s, {0, 0, 960, 720}, 3, c.tolerance)).first == 0;
        })) << d.first
            << " pixels off, by up to " << d.second;
        run.desk.xdotool("windowmove " + run.window + " 0 0");
        run.desk.xdotool("windowsize " + run.window + " 1200 720");
        EXPECT_TRUE(eventually([&] {
            s = run.desk.shot(run.window);
            return s.w == 1200 && s.h == 720 && (d = differences(s, {120, 0, 960, 720}, 3, c.tolerance)).first == 0;
        })) << d.first
            << " pixels off, by up to " << d.second;
        run.desk.key(run.window, "b");
        EXPECT_TRUE(eventually([&] { return run.desk.shot(run.window) != s; })) << "the colours do not move";
        run.desk.key(run.window, "c");
        EXPECT_EQ(run.term.wait_exit(), 0);
        EXPECT_TRUE(test::same_mode(run.term.before, run.term.now()));
    }
}

// The command the desktop entry runs, with the program under test for "quoren".
std::vector<std::string> desktop_entry_command()
{
    std::ifstream entry(QUOREN_DESKTOP_ENTRY);
    std::string line;
    while (std::getline(entry, line))
        if (line.rfind("Exec=", 0) == 0) {
            std::istringstream words(line.substr(5));
            std::vector<std::string> argv;
            for (std::string w; words >> w;)
                argv.push_back(argv.empty() && w == "quoren" ? exe : w);
            return argv;
        }
    return {};
}

// Every option, from every start, on a desktop with a window manager: the picture comes,
// cycles after the second key, and the third key ends the demo with status 0.
TEST(WindowX11, EveryOptionFromEveryStart)
{
    enum class Start { terminal, no_terminal, desktop_entry };
    const char* start_names[] = {"from a terminal", "with no terminal", "as the desktop entry starts it"};
    std::vector<std::vector<std::string>> options = {
        {}, {"--fullscreen"}, {"--integer"}, {"--fullscreen", "--integer"}, {"--fullscreen", "--renderer", "software"},
    };
    // The renderers Debian's SDL has, besides quoren's own choice and its two ways of drawing.
    for (const char* r : {"auto", "software", "opengl", "opengles2"})
        options.push_back({"--renderer", r});
    Desktop desk("1920x1080x24", true);
    std::vector<std::string> entry = desktop_entry_command();
    ASSERT_GE(entry.size(), 1u);
    for (Start start : {Start::terminal, Start::no_terminal, Start::desktop_entry})
        for (const auto& o : options) {
            std::string name = start_names[int(start)];
            for (const auto& w : o)
                name += " " + w;
            SCOPED_TRACE(name);
            std::vector<std::string> argv = start == Start::desktop_entry ? entry : std::vector<std::string>{exe};
            argv.insert(argv.end(), o.begin(), o.end());
            std::vector<std::string> env{"DISPLAY=" + desk.x.display, "LSAN_OPTIONS=detect_leaks=0"};
            std::string log = "/tmp/quoren-every-option-" + std::to_string(getpid()) + ".log";
            std::optional<test::Pty> term;
            pid_t pid = -1;
            if (start == Start::terminal) {
                term.emplace(argv, test::TerminalKind{}, 80, 24, env);
                ASSERT_TRUE(term->read_for("continue...\r\n")) << term->out;
                term->type("a");
                pid = term->pid();
            } else {
                pid = test::spawn(argv, env, log, start == Start::desktop_entry);
            }
            std::string window = desk.find_window("^QUOREN$", pid);
            ASSERT_FALSE(window.empty());
            if (start != Start::terminal) {
                ASSERT_TRUE(drawn(desk, window, false)) << "no banner";
                desk.type(window, "a");
            }
            // The still picture: the same shot twice, with most of it lit, and the frame in its
            // box, every frame pixel's centre in its colours (within a unit, as the palette
            // shader draws them). A window still being resized may show something else for a
            // moment.
            bool integer = std::find(o.begin(), o.end(), "--integer") != o.end();
            Shot still;
            int wrong = -1;
            EXPECT_TRUE(eventually(
                [&] {
                    still = desk.shot(window);
                    int lit = 0;
                    for (size_t i = 0; i < still.px.size(); i += 97)
                        lit += still.px[i] != 0;
                    if (lit * 97 <= int(still.px.size()) / 2 || desk.shot(window) != still)
                        return false;
                    wrong = wrong_pixels(still, box_in(still.w, still.h, integer), test::dac_after(0), 1);
                    return wrong == 0;
                },
                15))
                << "no still picture: " << wrong << " frame pixels wrong in " << still.w << " x " << still.h;
            desk.type(window, "b");
            EXPECT_TRUE(eventually(
                [&] {
                    Shot s = desk.shot(window);
                    return s.w == still.w && s.h == still.h && s != still;
                },
                15))
                << "the colours do not move";
            EXPECT_EQ(test::wait_for(pid, 0), -1) << "ended before the third key";
            desk.type(window, "c");
            int status = term ? term->wait_exit(15) : test::wait_for(pid, 15);
            EXPECT_EQ(status, 0) << (term ? term->out : test::output_of("cat " + log));
            if (status < 0)
                test::stop(pid);
            std::remove(log.c_str());
            // The server lets a window go some time after its client has ended; the next case
            // must not find this one.
            EXPECT_TRUE(eventually([&] { return desk.find_window("^QUOREN$", 0, false).empty(); }));
        }
}

// A display that refuses us: the reason is the display's own (Xlib's), whichever way the
// window was asked for, and never the terminal's.
// A socket of X display n: in the abstract namespace (which Xlib tries first) or at its path,
// listening (a server that never answers) or not (none there); -1 where the name is taken.
int x_socket(int n, bool abstract, bool listens)
{
    std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + abstract, name.data(), name.size());
    auto size = socklen_t(offsetof(sockaddr_un, sun_path) + abstract + name.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), size) == 0 && (!listens || listen(fd, 8) == 0))
        return fd;
    close(fd);
    return -1;
}

// Started from a terminal, the banner is shown before anything is asked of the display: here
// an X server that takes the connection and never answers, until it goes away and the demo,
// asked for a window (--renderer), ends saying so, with nothing it started left waiting.
TEST(WindowX11, BannerBeforeTheDisplayAnswers)
{
    mkdir("/tmp/.X11-unix", 01777);
    for (const char* renderer : {"auto", "software"}) {
        SCOPED_TRACE(renderer);
        // A display number no server has: its abstract socket (which Xlib tries first) is free.
        int n = 4300 + getpid() % 500, abstract;
        while ((abstract = x_socket(n, true, true)) < 0)
            n++;
        std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
        unlink(path.c_str());
        int named = x_socket(n, false, true);
        ASSERT_GE(named, 0) << std::strerror(errno);
        test::Pty term({exe, "--renderer", renderer}, {}, 80, 24, {"DISPLAY=:" + std::to_string(n)});
        EXPECT_TRUE(term.read_for("Press any key to continue...\r\n")) << term.out;
        close(abstract);
        close(named);
        unlink(path.c_str());
        EXPECT_EQ(term.wait_exit(10), 1) << term.out;
        EXPECT_NE(term.out.find("no X server answers"), std::string::npos) << term.out;
    }
}

// A display that cannot be used, found once the banner is out: the demo goes on in the
// terminal with the banner shown once, unless the window was asked for.
TEST(WindowX11, UnusableDisplayFromATerminal)
{
    // A display number held where no server can take it, and with no server there.
    int n = 4800 + getpid() % 500, held;
    while ((held = x_socket(n, true, false)) < 0 ||
           access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) {
        if (held >= 0)
            close(held);
        n++;
    }
    std::string display = ":" + std::to_string(n);
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        std::vector<std::string> args{exe};
        if (asked)
            args.insert(args.end(), {"--screen", "window"});
        test::Pty term(args, {}, 80, 24, {"DISPLAY=" + display});
        std::string said = "quoren: cannot open a window on the X display " + display;
        ASSERT_TRUE(term.read_for(asked ? said : "instead\r\n")) << term.out;
        if (asked) {
            EXPECT_EQ(term.wait_exit(), 1) << term.out;
            continue;
        }
        term.type("a");
        ASSERT_TRUE(term.read_for("\x1b[?1049h")) << "no picture in the terminal: " << term.out;
        term.type("ab");
        EXPECT_EQ(term.wait_exit(), 0) << term.out;
        size_t banner = term.out.find("Press any key");
        EXPECT_EQ(term.out.find("Press any key", banner + 1), std::string::npos) << "the banner twice: " << term.out;
        EXPECT_NE(term.out.find(said), std::string::npos) << term.out;
        EXPECT_TRUE(test::same_mode(term.before, term.now()));
    }
    // Gone on to the terminal, the demo ends when the terminal is closed, though the hang-up
    // is ignored (nohup): the terminal is now its only source of keys.
    char err[] = "/tmp/quoren-test-err-XXXXXX";
    close(mkstemp(err));
    test::Pty term({"/bin/sh", "-c", "trap '' HUP; exec " + std::string(exe) + " 2>" + err}, {}, 80, 24,
                   {"DISPLAY=" + display});
    auto said = [&] {
        std::ifstream f(err);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    ASSERT_TRUE(term.read_for("continue...\r\n")) << term.out;
    ASSERT_TRUE(eventually([&] { return said().find("instead\n") != std::string::npos; })) << said();
    EXPECT_EQ(term.close_terminal(), 129);
    EXPECT_NE(said().find("quoren: the terminal was closed\n"), std::string::npos) << said();
    unlink(err);
    close(held);
}

TEST(WindowX11, TheDisplaysOwnRefusal)
{
    // A server that lets in only those with its cookie, which the demo does not have.
    std::string cookies = "/tmp/quoren-cookie-" + std::to_string(getpid());
    {
        // One Xauthority entry: any address and display, MIT-MAGIC-COOKIE-1, 16 bytes.
        std::string name = "MIT-MAGIC-COOKIE-1", entry{'\xff', '\xff', 0, 0, 0, 0};
        entry += {0, char(name.size())};
        entry += name;
        entry += {0, 16};
        entry += "quoren-x-cookie!";
        std::ofstream(cookies, std::ios::binary) << entry;
    }
    test::Xvfb x("640x480x24", {"-auth", cookies});
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"--screen", "window"}, {"--renderer", "opengl"}}) {
        args.insert(args.begin(), exe);
        SCOPED_TRACE(args.size());
        std::string log = "/tmp/quoren-refused-" + std::to_string(getpid()) + ".log";
        pid_t pid = test::spawn(args, {"DISPLAY=" + x.display, "XAUTHORITY=/nonexistent/quoren-no-cookies"}, log);
        EXPECT_EQ(test::wait_for(pid, 10), 1);
        std::string said = test::output_of("cat " + log);
        EXPECT_NE(said.find("quoren: cannot open a window on the X display " + x.display), std::string::npos) << said;
        EXPECT_NE(said.find("Authorization required"), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), std::string::npos) << "not one line: " << said;
        std::remove(log.c_str());
    }
    std::remove(cookies.c_str());
}

// Minimised, or covered by another window, on a desktop with a window manager: nothing is
// shown meanwhile (the steps shown have a gap as long as that), the machine keeps its time,
// and on return the window shows the current step at once.
TEST(WindowX11, NothingShownWhileNobodySees)
{
    for (bool minimise : {true, false}) {
        SCOPED_TRACE(minimise ? "minimised" : "covered");
        Desktop desk("1280x1024x24", true);
        test::Pty term({exe, "--screen", "window", "--stats"}, {}, 80, 24, {"DISPLAY=" + desk.x.display});
        ASSERT_TRUE(term.read_for("continue...\r\n"));
        term.type("a");
        std::string window = desk.find_window("^QUOREN$", term.pid());
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(drawn(desk, window)) << "no still picture";
        desk.type(window, "b");
        auto cycling = std::chrono::steady_clock::now();
        long before = -1;
        ASSERT_TRUE(eventually([&] { return (before = step_shown(desk.shot(window))) > 0; }));
        auto gone = std::chrono::steady_clock::now();
        if (minimise)
            desk.xdotool("windowminimize --sync " + window);
        else
            desk.cover(true);
        pause(3);  // away for three seconds: what the steps shown on return must have skipped
        if (minimise)
            desk.xdotool("windowactivate --sync " + window);
        else
            desk.cover(false);
        long after = -1;
        EXPECT_TRUE(eventually([&] { return (after = step_shown(desk.shot(window))) >= 0; }, 1)) << "no step at once";
        double away = std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count();
        // 35.04 steps a second (every second retrace of 25.175 MHz / (800 x 449)); the step
        // shown has moved on by most of them, as if the window had been seen all along.
        double rate = 25.175e6 / (800.0 * 449.0) / 2;
        long moved = (after - before + 511) % 511;
        EXPECT_GE(double(moved), 0.8 * rate * 3) << before << " then " << after;
        EXPECT_LE(double(moved), 1.2 * rate * away + 10) << before << " then " << after;
        desk.type(window, "c");
        double cycled = std::chrono::duration<double>(std::chrono::steady_clock::now() - cycling).count();
        EXPECT_EQ(term.wait_exit(15), 0) << term.out;
        // --stats: the time away as time unseen, no interval and no step dropped; the steps
        // shown only those of the time seen.
        size_t longest_at = term.out.find("longest ");
        ASSERT_NE(longest_at, std::string::npos) << term.out;
        std::string line = term.out.substr(term.out.rfind("quoren: ", longest_at));
        double unseen = figure(line, "unseen for "), longest = figure(line, "longest ");
        EXPECT_GE(unseen, 2.9) << line;
        EXPECT_LE(unseen, away + 0.5) << line;
        EXPECT_LT(longest, 1000) << line;
        EXPECT_LT(figure(line, "ms; "), 10) << "refreshes dropped: " << line;
        EXPECT_LE(figure(line, "quoren: "), rate * (cycled - 2.9) + 10) << "steps were shown meanwhile: " << line;
    }
}

// Stopped for 0.3 s while seen (as under full load), the demo left about ten steps unshown:
// --stats counts them as dropped, and the gap as the longest interval.
TEST(WindowX11, StatsCountStepsNotShownOnTime)
{
    Desktop desk("1280x1024x24", true);
    test::Pty term({exe, "--screen", "window", "--stats"}, {}, 80, 24, {"DISPLAY=" + desk.x.display});
    ASSERT_TRUE(term.read_for("continue...\r\n"));
    term.type("a");
    std::string window = desk.find_window("^QUOREN$", term.pid());
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(drawn(desk, window)) << "no still picture";
    desk.type(window, "b");
    ASSERT_TRUE(eventually([&] { return step_shown(desk.shot(window)) > 0; }));
    kill(term.pid(), SIGSTOP);
    pause(0.3);
    kill(term.pid(), SIGCONT);
    pause(0.5);
    desk.type(window, "c");
    EXPECT_EQ(term.wait_exit(15), 0) << term.out;
    size_t at = term.out.find("longest ");
    ASSERT_NE(at, std::string::npos) << term.out;
    std::string line = term.out.substr(at);
    EXPECT_GE(figure(line, "longest "), 300) << line;
    EXPECT_GE(figure(line, "ms; "), 8) << "refreshes dropped: " << line;
    EXPECT_NE(line.find("unseen for 0.00 s"), std::string::npos) << line;
}

// The retrace's rate: the VGA's by default, a number of hertz, or the display's refresh divided
// by the whole number nearest 70.086 Hz. Xvfb tells no refresh until given a mode that has one
// (xrandr): then --rate display follows it. The steps come two retraces apart, as --stats says.
TEST(WindowX11, RateOfTheRetrace)
{
    // clang-format off
    struct { double refresh; std::vector<std::string> args; const char* said; double step_ms; } cases[] = {
        {0, {}, "the retrace at 70.086 Hz (the VGA's)", 2000 * 800 * 449 / 25.175e6},
        {0, {"--rate", "60"}, "the retrace at 60 Hz (--rate 60)", 2000 / 60.0},
        {0, {"--rate", "display"}, "the retrace at 60 Hz (the display tells no refresh rate, so 60 Hz is taken)", 2000 / 60.0},
        {144, {"--rate=display"}, "the retrace at 72 Hz (the display's refresh of 144 Hz divided by 2)", 2000 / 72.0},
        {75, {"--rate", "disp"}, "", 0},
        {75, {"--ra", "display"}, "the retrace at 75 Hz (the display's refresh of 75 Hz)", 2000 / 75.0},
    };
    // clang-format on
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " at " + std::to_string(c.refresh) + " Hz");
        Desktop desk("1024x768x24");
        if (c.refresh > 0) {
            // A mode of 1250 x 800 dots in all, its dot clock making exactly `refresh` frames a second.
            char mode[128];
            std::snprintf(mode, sizeof mode, "%.2f 1024 1048 1184 1250 768 771 777 800", 1250 * 800 * c.refresh / 1e6);
            std::string xrandr = "DISPLAY=" + desk.x.display + " xrandr ";
            ASSERT_EQ(std::system((xrandr + "--newmode test " + mode).c_str()), 0);
            ASSERT_EQ(std::system((xrandr + "--addmode screen test").c_str()), 0);
            ASSERT_EQ(std::system((xrandr + "--output screen --mode test").c_str()), 0);
        }
        std::vector<std::string> argv{exe, "--screen", "window", "--stats"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        test::Pty term(argv, {}, 80, 24, {"DISPLAY=" + desk.x.display});
        if (!*c.said) {
            EXPECT_EQ(term.wait_exit(), 2);
            EXPECT_NE(term.out.find("invalid value 'disp' for --rate"), std::string::npos) << term.out;
            continue;
        }
        ASSERT_TRUE(term.read_for("continue...\r\n"));
        term.type("a");
        std::string window = desk.find_window("^QUOREN$", term.pid());
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(drawn(desk, window)) << "no still picture";
        desk.type(window, "b");
        pause(2.5);  // cycling for long enough that --stats has a mean over many steps
        desk.type(window, "c");
        EXPECT_EQ(term.wait_exit(15), 0) << term.out;
        EXPECT_NE(term.out.find(std::string("; ") + c.said + "\r\n"), std::string::npos) << term.out;
        size_t at = term.out.find(" ms apart on average");
        ASSERT_NE(at, std::string::npos) << term.out;
        double mean = std::atof(term.out.c_str() + term.out.rfind(' ', at - 1) + 1);
        EXPECT_NEAR(mean, c.step_ms, 0.6) << term.out;
    }
}

}

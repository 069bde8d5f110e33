// SPDX-License-Identifier: MIT
// The window on native Wayland: real compositors on their headless backends (sway, weston,
// cage, drawing with pixman), the window's pixels read back with grim, the demo started from
// a terminal.
#include "compositor.h"
#include "fixture.h"
#include "pty_session.h"
#include "shot.h"
#include "wait.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>

namespace {

const std::string exe = QUOREN_EXE;

using test::Compositor;
using test::eventually;
using test::pause;
using test::Shot;

// How many frame pixels, at their centres in the 960 x 720 output, are more than `tolerance`
// off the colour the frame gives them after k steps.
int wrong_pixels(const Shot& s, long k, int tolerance)
{
    if (s.w != 960 || s.h != 720)
        return host::pixels;
    return test::wrong_pixels(s, {0, 0, 960, 720}, test::dac_after(k), tolerance);
}

struct Demo {
    Compositor sway;
    test::Pty term;
    explicit Demo(const std::string& renderer, Compositor::Kind kind = Compositor::Kind::sway)
        : sway(kind), term({exe, "--screen", "window", "--renderer", renderer}, {}, 80, 24, [&] {
              std::vector<std::string> env = sway.env();
              // Mesa's drivers, unloaded at the end, leave allocations that no one can free.
              env.push_back("LSAN_OPTIONS=detect_leaks=0");
              return env;
          }())
    {
    }
    // The banner in the terminal, a key there, and the still picture in the window.
    bool to_picture(int tolerance)
    {
        if (!term.read_for("continue...\r\n"))
            return false;
        term.type("a");
        return eventually([&] { return wrong_pixels(sway.shot(), 0, tolerance) == 0; }, 10);
    }
};

// The software path (the picture scaled on the CPU into a streaming texture: a Wayland window
// has no surface of its own) exactly, the palette shader within one unit: the still picture,
// the colours cycling after the second key, the third ending it with status 0. The keys come
// from the terminal: SDL 2.26 does not survive wtype's virtual keyboards (it crashes in
// xkb_state_update_mask, or loses keys), and sway's headless backend has no other keyboard.
TEST(WindowWayland, PictureCyclingAndTheEnd)
{
    struct {
        const char* renderer;
        int tolerance;
    } cases[] = {{"software", 0}, {"opengl", 1}};
    for (auto c : cases) {
        SCOPED_TRACE(c.renderer);
        Demo run(c.renderer);
        ASSERT_TRUE(run.to_picture(c.tolerance)) << run.term.out;
        run.term.type("b");
        EXPECT_TRUE(eventually([&] {
            Shot s = run.sway.shot();
            for (long k = 1; k < 511; k++)
                if (s.w == 960 && s.h == 720 && test::shows(s, {0, 0, 960, 720}, test::dac_after(k), c.tolerance))
                    return true;
            return false;
        })) << "the window shows no step of the rotation";
        EXPECT_EQ(test::wait_for(run.term.pid(), 0), -1) << "ended before the third key";
        run.term.type("c");
        EXPECT_EQ(run.term.wait_exit(), 0) << run.term.out;
        EXPECT_TRUE(test::same_mode(run.term.before, run.term.now()));
    }
}

// The compositor gone while the colours cycle: one line saying so, status 1, the terminal as it was.
TEST(WindowWayland, LosingTheCompositor)
{
    for (const char* renderer : {"software", "opengl"}) {
        SCOPED_TRACE(renderer);
        Demo run(renderer);
        ASSERT_TRUE(run.to_picture(1)) << run.term.out;
        run.term.type("b");
        pause(0.5);
        kill(run.sway.pid(), SIGKILL);
        EXPECT_EQ(run.term.wait_exit(), 1);
        run.term.read_for("\n", 0.5);
        size_t at = run.term.out.find("quoren: lost the connection to the Wayland compositor");
        ASSERT_NE(at, std::string::npos) << run.term.out;
        std::string rest = run.term.out.substr(at);
        EXPECT_EQ(rest.find('\n'), rest.size() - 1) << "not one line: " << rest;
        EXPECT_TRUE(test::same_mode(run.term.before, run.term.now()));
    }
}

// Each compositor runs as root only where it may: as root, under a user id no account has, and
// the machine's accounts are as they were once it has gone.
TEST(WindowWayland, CompositorsLeaveNoAccountBehind)
{
    auto read = [](const char* file) {
        std::ifstream f(file);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    std::string users = read("/etc/passwd"), groups = read("/etc/group");
    for (auto kind : {Compositor::Kind::sway, Compositor::Kind::weston, Compositor::Kind::cage}) {
        Compositor c(kind);
        std::ifstream status("/proc/" + std::to_string(c.pid()) + "/status");
        uid_t uid = 0;
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("Uid:"))
                uid = uid_t(std::stoul(line.substr(4)));
        if (geteuid() == 0) {
            EXPECT_NE(uid, 0u) << c.name();
            EXPECT_EQ(getpwuid(uid), nullptr) << c.name() << " runs as an account's user";
        } else {
            EXPECT_EQ(uid, geteuid()) << c.name();
        }
    }
    EXPECT_EQ(read("/etc/passwd"), users);
    EXPECT_EQ(read("/etc/group"), groups);
}

// Started as a desktop launcher starts it (no terminal), the window shows the text console:
// the banner in grey on black.
TEST(WindowWayland, StartedWithNoTerminalTheWindowIsTheConsole)
{
    Compositor sway;
    std::vector<std::string> env = sway.env();
    env.push_back("LSAN_OPTIONS=detect_leaks=0");
    pid_t pid = test::spawn({exe, "--screen", "window"}, env);
    Shot text;
    // Mostly black, with grey text (blended with black at the glyphs' edges by the scaling);
    // the compositor's own background is grey all over.
    auto console = [&] {
        int black = 0, grey = 0;
        for (uint32_t p : text.px) {
            black += p == 0;
            grey += p != 0 && (p & 0xff) == (p >> 8 & 0xff) && (p & 0xff) == (p >> 16);
        }
        return black > int(text.px.size()) / 2 && grey > 2000;
    };
    EXPECT_TRUE(eventually(
        [&] {
            text = sway.shot();
            return console();
        },
        10))
        << "no banner in the window";
    EXPECT_EQ(test::wait_for(pid, 0), -1) << "it did not wait for a key";
    test::stop(pid);
}

}

namespace {

std::vector<std::string> client_env(const Compositor& c)
{
    std::vector<std::string> env = c.env();
    env.push_back("LSAN_OPTIONS=detect_leaks=0");
    return env;
}

// The line from `at` to its end is the whole rest of the output: one line.
bool one_last_line(const std::string& out, size_t at)
{
    return at != std::string::npos && out.find('\n', at) == out.size() - 1;
}

// weston's headless backend has no input devices and so offers no seat, and SDL 2 crashes as
// it starts without one: the demo says so and shows itself in the terminal it was started
// from; with the window asked for, or with no terminal, it ends with status 1 and the reason.
TEST(WindowWayland, WestonWithNoSeat)
{
    Compositor weston(Compositor::Kind::weston);
    const std::string reason =
        "quoren: cannot open a window on the Wayland display wayland-1: the compositor "
        "offers no seat (no keyboard or pointer), without which SDL cannot start";
    {
        SCOPED_TRACE("the terminal instead");
        test::Pty term({exe}, {}, 80, 24, client_env(weston));
        // The banner first, and the window tried once the demo waits.
        ASSERT_TRUE(term.read_for("instead\r\n")) << term.out;
        EXPECT_NE(term.out.find("continue...\r\n" + reason + "; showing the demo in the terminal instead\r\n"),
                  std::string::npos)
            << term.out;
        term.type("a");
        EXPECT_TRUE(term.read_for("\x1b[?1049h")) << "no picture in the terminal";
        term.type("b");
        pause(0.3);
        term.type("c");
        EXPECT_EQ(term.wait_exit(), 0) << term.out;
        EXPECT_TRUE(test::same_mode(term.before, term.now()));
    }
    {
        SCOPED_TRACE("--screen window");
        test::Pty term({exe, "--screen", "window"}, {}, 80, 24, client_env(weston));
        EXPECT_EQ(term.wait_exit(), 1);
        term.read_for("\n", 0.5);
        EXPECT_TRUE(one_last_line(term.out, term.out.find(reason + "\r\n"))) << term.out;
        EXPECT_TRUE(test::same_mode(term.before, term.now()));
    }
    {
        SCOPED_TRACE("started with no terminal");
        test::TempDir dir;
        pid_t pid = test::spawn({exe}, client_env(weston), dir / "err", true);
        EXPECT_EQ(test::wait_for(pid, 10), 1);
        std::string err = test::output_of("cat " + dir / "err");
        EXPECT_EQ(err.rfind(reason, 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    }
}

// What is not black in a shot: the picture, whose corners are not black at any step.
test::Rect picture_in(const Shot& s)
{
    int x0 = s.w, y0 = s.h, x1 = -1, y1 = -1;
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++)
            if (s.at(x, y) != 0) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    return x1 < 0 ? test::Rect{} : test::Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The step a shot shows exactly, in a 4:3 box, or -1 for none.
long step_shown(const Shot& s)
{
    test::Rect box = picture_in(s);
    if (box.w == 0 || std::abs(box.w * 3 - box.h * 4) > 4)
        return -1;
    for (long k = 0; k < 511; k++)
        if (test::shows(s, box, test::dac_after(k)))
            return k;
    return -1;
}

// cage, a kiosk compositor, asks for client-side decorations; SDL 2.26 then maps the window
// anew with libdecor, and where that request came while the window was being shown, left it
// unmapped: the demo counted the steps it drew while nobody saw any. The window is maximised
// to the output, the picture exact in it, and it moves.
TEST(WindowWayland, CageShowsTheColoursMoving)
{
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        Demo run("software", Compositor::Kind::cage);
        ASSERT_TRUE(run.term.read_for("continue...\r\n")) << run.term.out;
        run.term.type("a");
        ASSERT_TRUE(eventually([&] { return step_shown(run.sway.shot()) == 0; }, 10)) << "no still picture";
        run.term.type("b");
        std::set<long> seen;
        eventually(
            [&] {
                seen.insert(step_shown(run.sway.shot()));
                return seen.size() >= 4;
            },
            10);
        seen.erase(-1);
        EXPECT_GE(seen.size(), 3u) << "the picture does not move";
        run.term.type("c");
        EXPECT_EQ(run.term.wait_exit(), 0) << run.term.out;
    }
}

}

namespace {

// With both DISPLAY and WAYLAND_DISPLAY set, as in a Wayland session with Xwayland, the window
// goes to the X server, as --help says; SDL_VIDEODRIVER=wayland sends it to the compositor.
TEST(WindowWayland, BothDisplaysSetTheWindowGoesToX)
{
    Compositor sway;
    test::Xvfb x;
    for (bool wayland : {false, true}) {
        SCOPED_TRACE(wayland ? "SDL_VIDEODRIVER=wayland" : "no driver named");
        std::vector<std::string> env = client_env(sway);
        std::erase(env, "SDL_VIDEODRIVER=wayland");
        env.push_back("DISPLAY=" + x.display);
        if (wayland)
            env.push_back("SDL_VIDEODRIVER=wayland");
        test::Pty term({exe, "--screen", "window"}, {}, 80, 24, env);
        ASSERT_TRUE(term.read_for("continue...\r\n")) << term.out;
        term.type("a");
        auto on_x = [&] {
            return !test::output_of("DISPLAY=" + x.display + " xdotool search --name '^QUOREN$'").empty();
        };
        auto on_wayland = [&] { return step_shown(sway.shot()) == 0; };
        EXPECT_TRUE(eventually([&] { return wayland ? on_wayland() : on_x(); }, 10));
        EXPECT_FALSE(wayland ? on_x() : on_wayland());
        term.type("b");
        term.type("c");
        EXPECT_EQ(term.wait_exit(), 0) << term.out;
    }
}

}

namespace {

// The software path into buffers of the program's own, at sizes other than 960 x 720 and at
// HiDPI scale 2 (the window's pixels twice its size): every frame pixel exact in the 4:3 box.
TEST(WindowWayland, ExactAtOtherSizesAndScales)
{
    for (const char* output : {"1280x720", "800x800", "1280x720 scale 2", "1024x768 scale 2"}) {
        SCOPED_TRACE(output);
        Compositor sway(Compositor::Kind::sway, output);
        test::Pty term({exe, "--screen", "window", "--renderer", "software"}, {}, 80, 24, client_env(sway));
        ASSERT_TRUE(term.read_for("continue...\r\n")) << term.out;
        term.type("a");
        Shot s;
        EXPECT_TRUE(eventually([&] { return step_shown(s = sway.shot()) == 0; }, 10));
        test::Rect box = picture_in(s);
        int w = std::atoi(output), h = std::atoi(std::strchr(output, 'x') + 1);
        EXPECT_EQ(s.w, w);
        EXPECT_EQ(box.w, std::min(w, h * 4 / 3)) << box.x << " " << box.y << " " << box.w << " " << box.h;
        term.type("b");
        term.type("c");
        EXPECT_EQ(term.wait_exit(), 0) << term.out;
    }
}

}

namespace {

// On a hidden workspace no client is told it is hidden, but the compositor shows no frame of
// it: the demo draws nothing there, --stats counts that time as unseen, and the picture is back
// at once when the workspace is.
TEST(WindowWayland, AHiddenWorkspaceIsUnseen)
{
    Compositor sway;
    test::Pty term({exe, "--screen", "window", "--renderer", "software", "--stats"}, {}, 80, 24, client_env(sway));
    ASSERT_TRUE(term.read_for("continue...\r\n")) << term.out;
    term.type("a");
    ASSERT_TRUE(eventually([&] { return step_shown(sway.shot()) == 0; }, 10));
    term.type("b");
    ASSERT_TRUE(eventually([&] { return step_shown(sway.shot()) > 0; }, 10));
    ASSERT_NE(sway.swaymsg("workspace 2").find("\"success\": true"), std::string::npos);
    pause(2);
    sway.swaymsg("workspace 1");
    EXPECT_TRUE(eventually([&] { return step_shown(sway.shot()) > 0; }, 1)) << "no picture at once";
    term.type("c");
    EXPECT_EQ(term.wait_exit(), 0) << term.out;
    size_t at = term.out.find("unseen for ");
    ASSERT_NE(at, std::string::npos) << term.out;
    double unseen = std::atof(term.out.c_str() + at + 11);
    EXPECT_GE(unseen, 1.5) << term.out.substr(at);
    EXPECT_LE(unseen, 3) << term.out.substr(at);
}

}

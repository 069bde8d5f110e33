// SPDX-License-Identifier: MIT
// The window under Xvfb with each kind of window manager, and with none (a kiosk, `xinit
// quoren`): fullscreen covers the screen with the picture exact, and Alt+Enter leaves it and
// comes back.
#include "fixture.h"
#include "pty_session.h"

#include <gtest/gtest.h>
#include <sstream>
// After the test framework: Xlib's macros (None, Status) would clash with its names.
#include "desktop.h"

namespace {

using test::Desktop;
using test::eventually;
using test::Manager;
using test::Rect;
using test::Shot;

const std::string exe = QUOREN_EXE;
constexpr int screen_w = 1920, screen_h = 1080;

// Where the server has the window, on the root window.
Rect placed(Desktop& desk, const std::string& window)
{
    std::istringstream in(desk.xdotool("getwindowgeometry --shell " + window));
    Rect r;
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        int value = std::atoi(line.c_str() + eq + 1);
        (key == "X" ? r.x : key == "Y" ? r.y : key == "WIDTH" ? r.w : key == "HEIGHT" ? r.h : value) = value;
    }
    return r;
}

class Fullscreen : public testing::TestWithParam<Manager> {};

TEST_P(Fullscreen, CoversTheScreenWithThePictureExactAndComesBack)
{
    Desktop desk("1920x1080x24", GetParam());
    test::Pty term({exe, "--screen", "window", "--fullscreen"}, {}, 80, 24,
                   {"DISPLAY=" + desk.x.display, "LSAN_OPTIONS=detect_leaks=0"});
    ASSERT_TRUE(term.read_for("continue...\r\n")) << term.out;
    term.type("a");
    std::string window = desk.find_window("^QUOREN$");
    ASSERT_FALSE(window.empty());
    // The still picture, every frame pixel at its centre, in the largest 4:3 box of the window
    // as the server has it; fullscreen, that window is the screen.
    Rect at;
    Shot shot;
    auto exact = [&](bool full) {
        at = placed(desk, window);
        bool screen = at.x == 0 && at.y == 0 && at.w == screen_w && at.h == screen_h;
        if (full != screen && !(GetParam() == Manager::i3 && !full))
            return false;
        shot = desk.shot(window);
        return shot.w == at.w && shot.h == at.h &&
               test::wrong_pixels(shot, test::box_in(shot.w, shot.h), test::dac_after(0), 1) == 0;
    };
    auto where = [&] {
        return std::to_string(at.w) + " x " + std::to_string(at.h) + " at " + std::to_string(at.x) + ", " +
               std::to_string(at.y) + ", the shot " + std::to_string(shot.w) + " x " + std::to_string(shot.h);
    };
    EXPECT_TRUE(eventually([&] { return exact(true); }, 10)) << "started fullscreen: " << where();
    desk.type(window, "alt+Return");
    EXPECT_TRUE(eventually([&] { return exact(false); }, 10)) << "out of fullscreen: " << where();
    desk.type(window, "alt+Return");
    EXPECT_TRUE(eventually([&] { return exact(true); }, 10)) << "fullscreen again: " << where();
    desk.type(window, "b");
    desk.type(window, "c");
    EXPECT_EQ(term.wait_exit(10), 0) << term.out;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, Fullscreen,
                         testing::Values(Manager::none, Manager::openbox, Manager::icewm, Manager::fluxbox, Manager::i3,
                                         Manager::xfwm4),
                         [](const testing::TestParamInfo<Manager>& p) {
                             std::string n = test::name_of(p.param);
                             return n == "no window manager" ? std::string("none") : n;
                         });

}

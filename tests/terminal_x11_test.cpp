// SPDX-License-Identifier: MIT
// The terminal screen in the terminals people use, each under an X server of its own: the demo
// started in the real terminal, keys typed with xdotool, the screen read back from the X server.
// Checked: the colours the terminal shows are the frame's in the mode chosen, the picture moves
// and is a step of the rotation, it is 4:3, and afterwards the terminal is as it was.
#include "fixture.h"
#include "terminal_picture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sstream>
// After the test framework: Xlib's macros (None, Status) would clash with its names.
#include "desktop.h"

namespace {

using test::Desktop;
using test::eventually;
using test::pause;
using test::Shot;

namespace fs = std::filesystem;
const std::string exe = QUOREN_EXE, probe = PROBE_EXE;

using namespace test::term_picture;

// Shots a tenth of a second apart: a terminal still drawing shows a change between two of them.
constexpr double shot_every = 0.1;

struct Terminal {
    const char* name;
    std::vector<std::string> command;  // before the program it runs; {dir} is the test's folder, {tmux} its tmux socket
    bool tmux = false;                 // a tmux server to end afterwards
    const char* window_class = nullptr;  // where its window names no process: found by its class
    std::vector<std::string> args{};     // the demo's own options
    const char* mode = nullptr;          // the mode it must choose, as --stats names it, where that is known
    int exact = -1;                      // an image: every frame pixel's colour within this of its own (-1: cells)
};

// Each at 100 x 30 cells, on black, with no scroll bar.
const Terminal terminals[] = {
    {"xterm", {"xterm", "-geometry", "100x30", "-bg", "black", "-fg", "white", "-u8", "-e"}},
    {"urxvt", {"urxvt", "-geometry", "100x30", "-bg", "black", "-fg", "white", "+sb", "-e"}},
    {"st", {"st", "-g", "100x30", "-e"}},
    {"xfce4_terminal",
     {"xfce4-terminal", "--disable-server", "--geometry", "100x30", "--hide-menubar", "--hide-toolbar",
      "--hide-scrollbar", "-x"}},
    {"sakura", {"sakura", "-c", "100", "-r", "30", "-e"}},
    // Eterm has no UTF-8: spaces of one pixel each.
    {"eterm",
     {"Eterm", "-g", "100x30", "-b", "black", "-f", "white", "--scrollbar", "0", "--buttonbar", "0", "-P", "", "-e"},
     false,
     "Eterm",
     {},
     "colours: 256, Eterm's, cells: spaces"},
    // Konsole's cells: it answers the palette read-back but never shows it, so 24-bit cells (it
    // sets COLORTERM).
    {"konsole_cells",
     {"konsole", "--nofork", "--separate", "-p", "TerminalColumns=100", "-p", "TerminalRows=30", "-p",
      "ColorScheme=WhiteOnBlack", "-p", "ScrollBarPosition=2", "-p", "ShowTerminalSizeHint=false", "-e"},
     false,
     nullptr,
     {"--colors", "cells"},
     "colours: truecolor"},
    // qterminal tells no cell size: it is measured in its window.
    {"qterminal", {"qterminal", "-e"}, false, nullptr, {}, "colours: truecolor"},
    // Terminals that draw images: the picture in the terminal's pixels. Sixel states colours in
    // percent, within 2 units of 8 bits; kitty's protocol takes them exactly.
    {"konsole_image",
     {"konsole", "--nofork", "--separate", "-p", "TerminalColumns=100", "-p", "TerminalRows=30", "-p",
      "ColorScheme=WhiteOnBlack", "-p", "ScrollBarPosition=2", "-p", "ShowTerminalSizeHint=false", "-e"},
     false,
     nullptr,
     {},
     "colours: kitty image",
     0},
    {"konsole_sixel",
     {"konsole", "--nofork", "--separate", "-p", "TerminalColumns=100", "-p", "TerminalRows=30", "-p",
      "ColorScheme=WhiteOnBlack", "-p", "ScrollBarPosition=2", "-p", "ShowTerminalSizeHint=false", "-e"},
     false,
     nullptr,
     {"--colors", "sixel"},
     "colours: sixel image",
     2},
    {"xterm_vt340",
     {"xterm", "-ti", "vt340", "-geometry", "100x30", "-bg", "black", "-fg", "white", "-u8", "-e"},
     false,
     nullptr,
     {},
     "colours: sixel image",
     2},
    {"mlterm",
     {"mlterm", "-g", "100x30", "-bg", "black", "-fg", "white", "--sb=false", "-e"},
     false,
     nullptr,
     {},
     "colours: sixel image",
     2},
    // kitty draws images right but needs a whole core for them, so its cells are chosen.
    {"kitty",
     {"kitty", "-o", "initial_window_width=100c", "-o", "initial_window_height=30c", "-o", "remember_window_size=no",
      "-o", "background=black", "-o", "foreground=white"},
     false,
     nullptr,
     {},
     "colours: palette"},
    {"kitty_image",
     {"kitty", "-o", "initial_window_width=100c", "-o", "initial_window_height=30c", "-o", "remember_window_size=no",
      "-o", "background=black", "-o", "foreground=white"},
     false,
     nullptr,
     {"--colors", "kitty"},
     "colours: kitty image",
     0},
    {"tmux_in_xterm",
     {"xterm", "-tn", "xterm-256color", "-geometry", "100x30", "-bg", "black", "-fg", "white", "-u8", "-e", "tmux",
      "-L", "{tmux}", "-f", "{dir}/tmux.conf", "new"},
     true,
     nullptr,
     {},
     "colours: 256"},
    // With passthrough allowed, xterm's own palette, asked and set through tmux.
    {"tmux_passthrough_in_xterm",
     {"xterm", "-tn", "xterm-256color", "-geometry", "100x30", "-bg", "black", "-fg", "white", "-u8", "-e", "tmux",
      "-L", "{tmux}", "-f", "{dir}/tmux-passthrough.conf", "new"},
     true,
     nullptr,
     {},
     "colours: palette, 256 a sequence, through tmux"},
    {"screen_in_xterm",
     {"xterm", "-tn", "xterm-256color", "-geometry", "100x30", "-bg", "black", "-fg", "white", "-u8", "-e", "screen",
      "-q", "-c", "{dir}/screenrc"}},
};

void PrintTo(const Terminal& t, std::ostream* os) { *os << t.name; }

class RealTerminal : public testing::TestWithParam<Terminal> {};

// Ends the terminal (its process group) and whatever server it used, and removes the files.
struct Cleanup {
    pid_t pid;
    std::string tmux;  // its socket's name, if any
    fs::path dir;
    ~Cleanup()
    {
        if (pid > 0)
            kill(-pid, SIGTERM);
        test::stop(pid);
        if (!tmux.empty())
            test::output_of("TMUX_TMPDIR=" + dir.string() + " tmux -L " + tmux + " kill-server 2>/dev/null");
        if (testing::Test::HasFailure())
            std::fprintf(stderr, "the run's files and screen shots are kept in %s\n", dir.c_str());
        else
            fs::remove_all(dir);
    }
};

TEST_P(RealTerminal, RightMovingPictureAndTheTerminalBack)
{
    const Terminal& t = GetParam();
    Desktop desk("1600x1000x24");
    fs::path dir = fs::temp_directory_path() / ("quoren-term-" + std::string(t.name) + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    // The terminal's own environment, as a desktop would give it: none of the test run's
    // COLORTERM, tmux or screen.
    std::vector<std::string> argv{"env", "-u", "COLORTERM", "-u", "TMUX", "-u", "STY", "-u", "TERM"};
    std::string tmux = t.tmux ? "quoren-test-" + std::to_string(getpid()) : "";
    for (std::string a : t.command)
        argv.push_back(a == "{tmux}" ? tmux : a.starts_with("{dir}") ? dir.string() + a.substr(5) : a);
    std::ofstream(dir / "tmux.conf") << "set -g status off\n";
    std::ofstream(dir / "tmux-passthrough.conf") << "set -g status off\nset -g allow-passthrough on\n";
    // Ended with its terminal rather than detached and left running, its sockets in the folder.
    std::ofstream(dir / "screenrc") << "autodetach off\n";
    // qterminal with no menu, tab bar or scroll bar, larger than its default.
    fs::create_directories(dir / "home" / "qterminal.org");
    std::ofstream(dir / "home" / "qterminal.org" / "qterminal.ini")
        << "[General]\nMenuVisible=false\nHideTabBarWithOneTab=true\nScrollbarPosition=0\nSaveSizeOnExit=true\n"
           "[MainWindow]\nsize=@Size(900 600)\n";
    fs::create_directories(dir / "screens");
    fs::permissions(dir / "screens", fs::perms::owner_all);
    for (std::string a :
         {probe, dir.string(), exe, std::string("--screen"), std::string("terminal"), std::string("--stats")})
        argv.push_back(a);
    argv.insert(argv.end(), t.args.begin(), t.args.end());
    pid_t term = test::spawn(argv,
                             {"DISPLAY=" + desk.x.display, "HOME=" + (dir / "home").string(),
                              "XDG_CONFIG_HOME=" + (dir / "home").string(), "NO_AT_BRIDGE=1",
                              "TMUX_TMPDIR=" + dir.string(), "SCREENDIR=" + (dir / "screens").string()},
                             (dir / "terminal.log").string());
    Cleanup cleanup{term, tmux, dir};

    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "ready"); }, 30, shot_every))
        << read_file(dir / "terminal.log");
    std::string window =
        desk.xdotool("search --sync --onlyvisible " +
                     (t.window_class ? "--class " + std::string(t.window_class) : "--pid " + std::to_string(term)) +
                     " 2>/dev/null | tail -1");
    ASSERT_FALSE(window.empty());
    // Focused from the start: a terminal that draws its focus (qterminal's frame, a cursor
    // filled in) looks the same at the banner as at the end.
    desk.xdotool("windowfocus --sync " + window);
    // The probe's line, as the terminal shows it once it has settled.
    Shot before;
    eventually(
        [&] {
            Shot now = desk.shot(window);
            bool same = now == before && now.w > 0;
            before = now;
            return same;
        },
        10, shot_every);
    std::ofstream(dir / "go") << "go\n";
    // The banner, as the terminal shows it once it has settled: what must be back at the end.
    Shot banner;
    ASSERT_TRUE(eventually(
        [&] {
            Shot now = desk.shot(window);
            bool settled = now != before && now == banner;
            banner = now;
            return settled;
        },
        20, shot_every))
        << "no banner";
    desk.xdotool("key --clearmodifiers a");

    // The still picture, once painted: a slow (sanitized) build may leave the cleared screen
    // there for a while first. Which colours it is in is told at the end.
    Shot still;
    std::optional<Box> box;
    auto painted = [&](const Shot& s, Box b) {
        for (Mode m : {Mode::palette, Mode::truecolor, Mode::xterm256, Mode::eterm256})
            if (matching(s, b, test::dac_after(0), m) >= 0.9)
                return true;
        return false;
    };
    EXPECT_TRUE(eventually(
        [&] {
            Shot now = desk.shot(window);
            bool settled = now == still && (box = find_box(now)) && box->w > 100 && painted(now, *box);
            still = now;
            return settled;
        },
        30, shot_every))
        << "no still picture";
    // Two moments while cycling, each a step of the rotation. A terminal that lags behind may be
    // caught half way through showing one: such a shot is taken again, for long enough that a
    // slow (sanitized) build still gets a few clean ones.
    desk.xdotool("key --clearmodifiers b");
    pause(1.0);
    Shot moments[2];
    for (Shot& moment : moments) {
        // The mode is told at the end: here a shot is good if it is a step in either rounding,
        // and for an image every pixel of it.
        eventually(
            [&] {
                moment = desk.shot(window);
                if (!box)
                    return false;
                auto exact = best_step(moment, *box, Mode::truecolor);
                if (t.exact >= 0)
                    return exact.second >= 0.9 && wrong_near(moment, *box, exact.first, t.exact) == 0;
                return std::max({exact.second, best_step(moment, *box, Mode::xterm256).second,
                                 best_step(moment, *box, Mode::eterm256).second}) >= 0.9;
            },
            20, shot_every);
        pause(0.3);
    }
    desk.xdotool("key --clearmodifiers c");
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "result"); }, 30, shot_every)) << "the demo did not end";
    Shot after;
    eventually(
        [&] {
            Shot now = desk.shot(window);
            bool same = now == after;
            after = now;
            return same;
        },
        10, shot_every);

    std::string result = read_file(dir / "result"), stats = read_file(dir / "stats");
    // A terminal that falls behind (on a busy machine, any may) is moved to a cheaper mode: a shot
    // may be in either.
    std::vector<Mode> modes = modes_in(stats);
    bool moved = modes.size() > 1;
    auto best = [&](const Shot& s) {
        std::pair<long, double> b{-1, 0};
        for (Mode m : modes)
            if (auto x = best_step(s, *box, m); x.second > b.second)
                b = x;
        return b;
    };
    SCOPED_TRACE(stats);
    EXPECT_NE(result.find("status 0\n"), std::string::npos) << result;

    ASSERT_TRUE(box);
    double aspect = double(box->w) / box->h;
    std::printf("%s: the picture is %d x %d pixels, %.3f wide for 1 high\n", t.name, box->w, box->h, aspect);
    EXPECT_NEAR(aspect, 4.0 / 3.0, 4.0 / 3.0 * 0.02) << box->w << " x " << box->h;
    EXPECT_GE(matching(still, *box, test::dac_after(0), modes[0]), 0.9) << "the still picture's colours are wrong";
    auto [k1, m1] = best(moments[0]);
    auto [k2, m2] = best(moments[1]);
    EXPECT_GE(m1, 0.9) << "no step of the rotation: best " << k1;
    EXPECT_GE(m2, 0.9) << "no step of the rotation: best " << k2;
    EXPECT_NE(k1, k2) << "the picture does not move";
    EXPECT_GT(k1, 0) << "cycling never began";
    if (t.mode) {
        EXPECT_NE(stats.find(t.mode), std::string::npos) << "not chosen: " << t.mode;
    }
    if (t.exact >= 0) {
        EXPECT_EQ(wrong_pixels(still, *box, test::dac_after(0), t.exact), 0) << "the still picture's pixels are wrong";
        if (!moved) {
            EXPECT_EQ(wrong_near(moments[0], *box, k1, t.exact), 0) << "the pixels are wrong at step " << k1;
            EXPECT_EQ(wrong_near(moments[1], *box, k2, t.exact), 0) << "the pixels are wrong at step " << k2;
        }
    }

    EXPECT_NE(result.find("mode same\n"), std::string::npos) << result;
    EXPECT_NE(result.find("flags same\n"), std::string::npos) << result;
    EXPECT_EQ(result.find("palette changed"), std::string::npos) << result;
    if ((t.command[0] == std::string("xterm") && !t.tmux && t.command.back() == "-e") ||
        std::string(t.name) == "tmux_passthrough_in_xterm") {
        EXPECT_NE(result.find("palette same"), std::string::npos) << result;
    }
    // The screen as it was at the banner; where there is no alternate screen, cleared, as
    // mode 03h clears it.
    int changed = 0, lit = 0;
    ASSERT_EQ(after.w, banner.w);
    ASSERT_EQ(after.h, banner.h);
    for (size_t i = 0; i < after.px.size(); i++) {
        changed += after.px[i] != banner.px[i];
        lit += after.px[i] != 0;
    }
    bool alternate = std::string(t.name) != "screen_in_xterm";
    if (alternate) {
        EXPECT_LT(changed, int(after.px.size() / 500)) << "the screen is not as it was";
    } else {
        EXPECT_LT(lit, int(after.px.size() / 200)) << "the picture is left on the screen";
    }
    if (HasFailure()) {
        std::pair<const char*, const Shot*> all[] = {
            {"banner", &banner}, {"still", &still}, {"first", &moments[0]}, {"second", &moments[1]}, {"after", &after}};
        for (auto [name, shot] : all)
            write_ppm(dir / (std::string(name) + ".ppm"), *shot);
    }
}

// A terminal of the table running a shell of its own, under an X server of the test's own.
struct Shell {
    Desktop desk{"1600x1000x24"};
    fs::path dir;
    pid_t pid = -1;
    std::string window;
    std::optional<Cleanup> cleanup;

    Shell(const Terminal& t, const std::string& what)
    {
        dir = fs::temp_directory_path() / ("quoren-term-" + what + "-" + t.name + "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "home");
        std::vector<std::string> argv{"env", "-u", "COLORTERM", "-u", "TMUX", "-u", "STY", "-u", "TERM"};
        argv.insert(argv.end(), t.command.begin(), t.command.end());
        argv.insert(argv.end(), {"/bin/bash", "--norc", "--noprofile", "-i"});
        pid = test::spawn(argv,
                          {"DISPLAY=" + desk.x.display, "HOME=" + (dir / "home").string(),
                           "XDG_CONFIG_HOME=" + (dir / "home").string(), "NO_AT_BRIDGE=1", "PS1=$ "},
                          (dir / "terminal.log").string());
        cleanup.emplace(pid, "", dir);
        window = desk.xdotool("search --sync --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null | tail -1");
        if (!window.empty())
            desk.xdotool("windowfocus --sync " + window);
    }
    // Types a line into the shell, as a person would.
    void line(const std::string& text)
    {
        desk.xdotool("windowfocus --sync " + window + " type --delay 5 '" + text + "'");
        desk.type(window, "Return");
    }
    // The window once two shots a tenth of a second apart are alike, and `holds` for it.
    std::optional<Shot> settled(const std::function<bool(const Shot&)>& holds, double seconds = 20)
    {
        Shot last;
        std::optional<Shot> got;
        eventually(
            [&] {
                Shot now = desk.shot(window);
                if (now == last && now.w > 0 && holds(now))
                    got = now;
                last = now;
                return got.has_value();
            },
            seconds, shot_every);
        return got;
    }
};

bool picture_shown(const Shot& s)
{
    std::optional<Box> b = find_box(s);
    return b && b->w > 100 && b->h > 75;
}

// The demo's own options for a terminal, each after a space, for a shell's command line.
std::string options(const Terminal& t)
{
    std::string line;
    for (const std::string& a : t.args)
        line += " " + a;
    return line;
}

// Ctrl-Z in a terminal that draws images: the shell's prompt comes back on a screen without the
// picture, and fg brings the picture back.
class ImageTerminal : public testing::TestWithParam<Terminal> {};

TEST_P(ImageTerminal, CtrlZLeavesNoPictureOverTheShell)
{
    const Terminal& t = GetParam();
    Shell sh(t, "ctrl-z");
    ASSERT_FALSE(sh.window.empty());
    ASSERT_TRUE(sh.settled([](const Shot&) { return true; }));
    sh.line(exe + " --screen terminal" + options(t));
    ASSERT_TRUE(sh.settled([](const Shot&) { return true; })) << "no banner";
    sh.desk.type(sh.window, "a");
    ASSERT_TRUE(sh.settled(picture_shown)) << "no still picture";
    sh.desk.type(sh.window, "b");
    pause(1.0);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        sh.desk.type(sh.window, "ctrl+z");
        std::optional<Shot> stopped = sh.settled([](const Shot& s) { return !picture_shown(s); }, 10);
        EXPECT_TRUE(stopped) << "the picture stays over the shell";
        // Still so a moment later, once the terminal has drawn all it was sent.
        pause(1.0);
        EXPECT_FALSE(picture_shown(sh.desk.shot(sh.window))) << "the picture came back over the shell";
        if (stopped && HasFailure())
            write_ppm(sh.dir / "stopped.ppm", *stopped);
        sh.line("fg");
        EXPECT_TRUE(eventually([&] { return picture_shown(sh.desk.shot(sh.window)); }, 20, shot_every))
            << "fg brought no picture back";
    }
    sh.desk.type(sh.window, "c");
    EXPECT_TRUE(sh.settled([](const Shot& s) { return !picture_shown(s); }, 10)) << "the demo did not end";
}

// The terminal's window killed (its X connection cut, as xkill does): the demo ends with one
// line, whichever of the hang-up and the terminal's end it sees first.
class KilledTerminal : public testing::TestWithParam<Terminal> {};

TEST_P(KilledTerminal, AKilledWindowIsSaidToBeClosed)
{
    const Terminal& t = GetParam();
    Shell sh(t, "killed");
    ASSERT_FALSE(sh.window.empty());
    ASSERT_TRUE(sh.settled([](const Shot&) { return true; }));
    std::string err = (sh.dir / "stderr").string();
    // The shell (its hang-up caught, which the demo does not inherit) outlives the terminal and
    // writes the demo's status down.
    sh.line("trap : HUP; " + exe + " --screen terminal" + options(t) + " 2>" + err + "; echo $? >" + err + ".status");
    ASSERT_TRUE(sh.settled([](const Shot&) { return true; })) << "no banner";
    sh.desk.type(sh.window, "a");
    ASSERT_TRUE(sh.settled(picture_shown)) << "no still picture";
    sh.desk.type(sh.window, "b");
    pause(1.0);
    sh.desk.xdotool("windowkill " + sh.window);
    EXPECT_TRUE(eventually([&] { return fs::exists(err + ".status"); }, 10, shot_every)) << "the demo did not end";
    EXPECT_EQ(read_file(err), "quoren: the terminal was closed\n");
    EXPECT_EQ(read_file(err + ".status"), "129\n");
}

INSTANTIATE_TEST_SUITE_P(, RealTerminal, testing::ValuesIn(terminals),
                         [](const auto& i) { return std::string(i.param.name); });

// The terminals of the table that draw images, and those whose window is the demo's terminal's
// own (not tmux's or screen's, and found by its process).
std::vector<Terminal> where(bool (*keep)(const Terminal&))
{
    std::vector<Terminal> out;
    std::copy_if(std::begin(terminals), std::end(terminals), std::back_inserter(out), keep);
    return out;
}
INSTANTIATE_TEST_SUITE_P(, ImageTerminal, testing::ValuesIn(where([](const Terminal& t) { return t.exact >= 0; })),
                         [](const auto& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(, KilledTerminal, testing::ValuesIn(where([](const Terminal& t) {
                             std::string n = t.name;
                             return n == "xterm" || n == "kitty" || n == "mlterm" || n == "konsole_image";
                         })),
                         [](const auto& i) { return std::string(i.param.name); });

}

// SPDX-License-Identifier: MIT
// The terminal screen, driven through a pseudo-terminal as a person at a terminal would.
#include "fixture.h"
#include "pty_session.h"
#include "term_cells.h"
#include "wait.h"
#include "xterm256.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>

namespace {

const std::string exe = QUOREN_EXE;
const std::string banner =
    "quoren, by the quoren developers\r\nProgram  ==>  QUOREN\r\nPress any key to continue...\r\n";
const std::string enter = "\x1b[?1049h\x1b[?25l";
const std::string leave = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?1049l";
const std::string cell = "\u2580";
// A picture's first cell: its pen is set first. (The terminal is asked whether it shows the
// half block by writing one after a cursor move.)
const std::string first_cell = "m" + cell;

size_t count(const std::string& s, const std::string& what, size_t from = 0)
{
    size_t n = 0;
    for (size_t at = s.find(what, from); at != std::string::npos; at = s.find(what, at + 1))
        n++;
    return n;
}

// Up to the banner, a key, and the whole picture on the screen.
void to_picture(test::Pty& t, const std::string& keys = "a")
{
    ASSERT_TRUE(t.read_until([](const std::string& s) { return s.find("continue...\r\n") != std::string::npos; }));
    t.type(keys);
    ASSERT_TRUE(t.read_for(first_cell));
    t.drain(0.3);
}

TEST(Terminal, WholeSequenceIn256Colours)
{
    test::Pty t({exe, "--screen", "terminal"});
    ASSERT_TRUE(t.read_for("continue...\r\n"));
    EXPECT_EQ(t.out, banner);
    to_picture(t);
    EXPECT_NE(t.out.find(enter), std::string::npos);
    EXPECT_NE(t.out.find("\x1b[0;48;5;16m\x1b[2J"), std::string::npos);
    EXPECT_NE(t.out.find("38;5;"), std::string::npos);
    size_t still = t.out.size();
    t.drain(0.3);
    EXPECT_EQ(t.out.size(), still) << "the still picture is written again";
    t.type("b");
    EXPECT_TRUE(t.read_until([&](const std::string& s) { return s.size() > still; })) << "cycling changes no cell";
    t.type("c");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_TRUE(t.out.ends_with(leave));
    EXPECT_TRUE(test::same_mode(t.before, t.now()));
}

// Where each palette batch of the cycling ends (a palette step in palette mode).
size_t steps_in(const std::string& s, size_t from = 0)
{
    return count(s, "\x07\x1b[m", from) + count(s, "\x1b\\\x1b[m", from);
}

// The palette entries that the OSC 4 sequences from `from` on set, in order.
std::vector<int> entries_set(const std::string& s, size_t from)
{
    std::vector<int> out;
    for (size_t at = s.find("\x1b]4;", from); at != std::string::npos; at = s.find("\x1b]4;", at + 1)) {
        size_t end = s.find_first_of("\x07\x1b", at + 1);
        if (end == std::string::npos)
            break;  // the last one, not all read yet
        std::istringstream parts(s.substr(at + 4, end - at - 4));
        for (std::string n, colour; std::getline(parts, n, ';') && std::getline(parts, colour, ';');)
            out.push_back(std::stoi(n));
    }
    return out;
}

// The step of the rotation whose colours, in 8 bits, the terminal's palette holds on every
// entry of the picture that was set; -1 if none, or if too few were set to tell.
long step_of(const test::Pty::Palette& p)
{
    for (long k = 0; k < 511; k++) {
        host::Colours8 want = test::colours_after(k);
        int set = 0, right = 0;
        for (int n = 24; n <= 232; n++) {
            if (p[size_t(n)] == test::own_colour(n))
                continue;
            set++;
            host::Colour8 c = want[size_t(n)];
            right += p[size_t(n)] == std::array<int, 3>{c.r, c.g, c.b};
        }
        if (set >= 100 && right == set)
            return k;
    }
    return -1;
}

bool own_palette_back(const test::Pty& t)
{
    for (int n = 0; n < 256; n++)
        if (t.palette()[size_t(n)] != test::own_colour(n))
            return false;
    return true;
}

TEST(Terminal, PaletteModeRedefinesColoursAndRedrawsNoCell)
{
    test::Pty t({exe}, {.attributes = true, .palette = true}, 160, 50);
    // Two keys typed ahead: cycling starts as soon as the picture is painted.
    to_picture(t, "ab");
    // The first step after the picture's cells: the picture is all there.
    ASSERT_TRUE(t.read_until([](const std::string& s) {
        size_t first = s.find(first_cell);
        return first != std::string::npos && steps_in(s, first) > 0;
    }));
    size_t cells = count(t.out, cell), steps0 = steps_in(t.out), bytes = t.out.size();
    t.drain(1.0);
    size_t steps = steps_in(t.out) - steps0;
    EXPECT_GE(steps, 20u);
    EXPECT_EQ(count(t.out, cell), cells);
    // The shown entries change at every step, in sequences of a few each.
    EXPECT_LE((t.out.size() - bytes) / steps, 4096u);
    for (size_t at = t.out.find("\x1b]4;", bytes); at != std::string::npos; at = t.out.find("\x1b]4;", at + 1)) {
        if (size_t end = t.out.find('\x07', at); end != std::string::npos) {  // else not all read yet
            EXPECT_LT(end - at, 3500u) << "an OSC 4 too long for some terminals at " << at;
        }
    }
    // Entries 1 to 23 and 233 to 255 are on no cell: neither the picture nor a step sends them.
    std::vector<int> sent = entries_set(t.out, t.out.find(first_cell));
    EXPECT_GE(sent.size(), steps);
    for (int n : sent)
        EXPECT_TRUE(n == 0 || (n >= 24 && n <= 232)) << "entry " << n << " sent";
    // Each palette the terminal is to show is a step of the rotation in the picture's entries,
    // the steps in order.
    long last = -1;
    size_t shown = 0;
    for (const test::Pty::Shown& p : t.palettes_shown()) {
        if (p.at < t.out.find(first_cell))
            continue;  // the terminal's test steps, before the picture
        long k = step_of(p.palette);
        ASSERT_GT(k, last) << "palette " << shown << ", at byte " << p.at;
        last = k;
        shown++;
    }
    EXPECT_GE(shown, steps);
    t.type("c");
    EXPECT_EQ(t.wait_exit(), 0);
    // The terminal's own colours, as it gave them, are written back.
    EXPECT_NE(t.out.find("\x1b]4;5;rgb:0505/0000/fafa\x07"), std::string::npos);
    EXPECT_GT(t.out.rfind("\x1b]4;255;rgb:ffff/0000/0000\x07"), t.out.rfind("\x1b[?1049h"));
    EXPECT_TRUE(own_palette_back(t));
    EXPECT_TRUE(t.out.ends_with(leave));
    EXPECT_TRUE(test::same_mode(t.before, t.now()));
}

// Colours the terminal answered in a form not read here are reset at the end (OSC 104), not
// written back as they came: an answer can carry anything, another entry's colour included.
TEST(Terminal, OddColourAnswersAreResetNotEchoed)
{
    // clang-format off
    static const std::map<int, const char*> odd = {
        {5, "rgb:ff/00/00;7;rgb:00/ff/00"}, {10, "rgb:12/34"}, {20, "#102030"}, {30, "rgbi:0.5/0.5/0.5"},
        {200, "rgb:12345/00/00"},
    };
    // clang-format on
    test::TerminalKind kind{.attributes = true, .palette = true};
    kind.odd_answer = [](int n) { return odd.contains(n) ? odd.at(n) : nullptr; };
    test::Pty t({exe}, kind, 160, 50);
    to_picture(t, "ab");
    t.drain(0.3);
    size_t at = t.out.size();
    t.type("c");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_NE(t.out.find("\x1b]104;5;10;20;30;200\x07", at), std::string::npos)
        << testing::PrintToString(t.out.substr(at));
    for (auto& [n, answer] : odd)
        EXPECT_EQ(t.out.find(answer), std::string::npos) << answer;
    EXPECT_NE(t.out.find("\x1b]4;6;rgb:0606/0000/f9f9\x07", at), std::string::npos);
    EXPECT_TRUE(own_palette_back(t));
    EXPECT_TRUE(t.out.ends_with(leave));
}

// Palette mode only where a test step in the cycling's own form is seen to take; the
// terminal's colours are its own again at the end whatever was chosen.
TEST(Terminal, PaletteModeOnlyWhereItIsShown)
{
    using Sets = test::TerminalKind::Sets;
    // clang-format off
    struct {
        const char* what;
        test::TerminalKind kind;
        std::vector<std::string> env;
        bool palette, several;  // palette mode; several entries to a sequence
        const char* end;
        const char* colors = nullptr;  // --colors
    } cases[] = {
        {"takes every entry of a sequence", {.palette = true}, {}, true, true, "\x07"},
        {"drops a sequence over 4096 bytes", {.palette = true, .longest = 4096}, {}, true, true, "\x07"},
        {"takes only a sequence's first entry", {.palette = true, .sets = Sets::first}, {}, true, false, "\x07"},
        {"answers with ESC backslash", {.palette = true, .st = true}, {}, true, true, "\x1b\\"},
        {"answers but shows no change", {.palette = true, .sets = Sets::none}, {}, false, false, ""},
        {"answers, shows no change, 24-bit", {.palette = true, .sets = Sets::none}, {"COLORTERM=truecolor"}, false, false, ""},
        {"too slow to cycle", {.palette = true, .slow = true}, {}, false, false, ""},
        // Konsole, rxvt-unicode and mlterm, by their own secondary attributes: the first stores
        // the colours it answers but shows its own, the second shows them seconds late, the
        // third dims its text once its palette has been cycled.
        {"Konsole's answers", {.palette = true, .secondary = "1;115;0"}, {"COLORTERM=truecolor"}, false, false, ""},
        {"Konsole's answers, no 24-bit", {.palette = true, .secondary = "1;115;0"}, {}, false, false, ""},
        {"rxvt-unicode's answers", {.palette = true, .secondary = "85;95;0"}, {}, false, false, ""},
        {"mlterm's answers", {.palette = true, .secondary = "24;279;0"}, {}, false, false, ""},
        {"another terminal's answers", {.palette = true, .secondary = "1;4000;19"}, {}, true, true, "\x07"},
        {"at the end of a slow link", {.palette = true, .delay_ms = 150}, {}, true, true, "\x07"},
        // Forced, the mode takes the form the terminal is seen to show, else the plainest.
        {"forced, takes every entry", {.palette = true}, {}, true, true, "\x07", "palette"},
        {"forced, shows no change", {.palette = true, .sets = Sets::none}, {}, true, false, "\x07", "palette"},
    };
    // clang-format on
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv{exe, "--screen", "terminal"};
        if (c.colors)
            argv.insert(argv.end(), {"--colors", c.colors});
        test::Pty t(argv, c.kind, 160, 50, c.env);
        to_picture(t, "ab");
        t.drain(0.5);
        size_t from = t.out.find(first_cell);
        ASSERT_NE(from, std::string::npos);
        size_t steps = steps_in(t.out, from);
        EXPECT_EQ(steps > 5, c.palette);
        if (c.palette && !c.colors) {
            // Bytes a step at 160 x 50 in the form chosen, once the picture is painted (it may
            // take a few frames).
            size_t begun = t.out.find("\x1b[m", t.out.rfind(cell));
            size_t mark = steps_in(t.out.substr(0, begun));
            EXPECT_LE((t.out.size() - begun) / (steps_in(t.out) - mark), 4096u);
        }
        bool several = false;
        for (size_t at = t.out.find("\x1b]4;", from); at != std::string::npos; at = t.out.find("\x1b]4;", at + 1)) {
            size_t end = t.out.find_first_of("\x07\x1b", at + 1);
            if (end == std::string::npos)
                break;  // the last one, not all read yet
            several |= count(t.out.substr(at, end - at), ";#") > 1;
            if (c.palette) {
                EXPECT_EQ(t.out.substr(end, std::string_view(c.end).size()), c.end);
            }
        }
        EXPECT_EQ(several, c.several);
        if (!c.palette) {
            EXPECT_NE(t.out.find(c.env.empty() ? "38;5;" : "38;2;", from), std::string::npos);
        }
        t.type("c");
        EXPECT_EQ(t.wait_exit(), 0);
        EXPECT_TRUE(own_palette_back(t));
    }
}

// Inside tmux, whose passthrough is on: the terminal outside is asked through it and, where it
// shows palette changes, its palette is cycled through tmux, each step a step of the rotation,
// and given back at the end. Otherwise the 256 colours.
TEST(Terminal, PaletteThroughTmux)
{
    const std::string passed = "\x1bPtmux;\x1b\x1b]4;";
    struct {
        const char* what;
        test::TerminalKind kind;
        bool palette;
        std::vector<std::string> args = {};
    } cases[] = {
        {"passthrough on", {.palette = true, .tmux = true, .passthrough = true}, true},
        {"passthrough off", {.palette = true, .tmux = true}, false},
        {"outside, Konsole", {.palette = true, .secondary = "1;115;0", .tmux = true, .passthrough = true}, false},
        {"outside, no change shown",
         {.palette = true, .sets = test::TerminalKind::Sets::none, .tmux = true, .passthrough = true},
         false},
        {"256 colours asked for", {.palette = true, .tmux = true, .passthrough = true}, false, {"--colors", "256"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv{exe, "--screen", "terminal"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        test::Pty t(argv, c.kind, 160, 50);
        to_picture(t, "ab");
        t.drain(1.0);
        size_t from = t.out.find(first_cell);
        ASSERT_NE(from, std::string::npos);
        size_t steps = count(t.out, passed, from);
        EXPECT_TRUE(c.palette ? steps > 20 : steps == 0) << steps << " palette steps through tmux";
        long last = -1;
        size_t shown = 0;
        for (const test::Pty::Shown& p : t.palettes_shown()) {
            if (p.at < from)
                continue;
            long k = step_of(p.palette);
            ASSERT_GT(k, last) << "palette " << shown;
            last = k;
            shown++;
        }
        EXPECT_EQ(shown > 20, c.palette);
        t.type("c");
        EXPECT_EQ(t.wait_exit(), 0);
        EXPECT_TRUE(own_palette_back(t));
        EXPECT_TRUE(t.out.ends_with(leave));
    }
}

TEST(Terminal, ColoursWhenThereIsNoPalette)
{
    struct {
        const char* what;
        test::TerminalKind kind;
        std::vector<std::string> env;
        const char *must, *never;
    } cases[] = {
        {"no answer at all: 256 colours", {.attributes = false}, {}, "38;5;", "38;2;"},
        {"COLORTERM says 24-bit", {}, {"COLORTERM=truecolor"}, "38;2;", "38;5;"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::Pty t({exe, "--screen", "terminal"}, c.kind, 80, 24, c.env);
        to_picture(t);
        EXPECT_NE(t.out.find(c.must), std::string::npos);
        EXPECT_EQ(t.out.find(c.never), std::string::npos);
        EXPECT_EQ(t.out.find(";rgb:"), std::string::npos) << "a palette was set";
        EXPECT_EQ(t.out.find(";#"), std::string::npos) << "a palette was set";
        t.type("bc");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

TEST(Terminal, SignalsEndItWithTheTerminalRestored)
{
    struct {
        const char* what;
        int sig;            // sent, or
        const char* typed;  // typed
        int status;
    } cases[] = {{"Ctrl-C", 0, "\x03", 130},
                 {"SIGTERM", SIGTERM, nullptr, 143},
                 {"SIGHUP", SIGHUP, nullptr, 129},
                 {"a crash", SIGSEGV, nullptr, 128 + SIGSEGV},
                 {"Ctrl-\\", 0, "\x1c", 128 + SIGQUIT},
                 {"SIGUSR1", SIGUSR1, nullptr, 128 + SIGUSR1},
                 {"SIGPIPE", SIGPIPE, nullptr, 128 + SIGPIPE},
                 {"SIGXCPU", SIGXCPU, nullptr, 128 + SIGXCPU},
                 {"a real-time signal", SIGRTMIN + 3, nullptr, 128 + SIGRTMIN + 3}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::Pty t({exe, "--screen", "terminal"}, {.palette = true});
        to_picture(t, "ab");
        if (c.sig)
            kill(t.pid(), c.sig);
        else
            t.type(c.typed);
        EXPECT_EQ(t.wait_exit(), c.status);
        EXPECT_TRUE(t.out.ends_with(leave));
        EXPECT_NE(t.out.find("\x1b]4;7;rgb:0707/0000/f8f8\x07", t.out.rfind(enter)), std::string::npos);
        EXPECT_TRUE(own_palette_back(t));
        EXPECT_TRUE(test::same_mode(t.before, t.now()));
    }
}

TEST(Terminal, SignalAtTheBannerGivesTheModeBack)
{
    for (int sig : {SIGQUIT, SIGUSR2, SIGALRM}) {
        SCOPED_TRACE(sig);
        test::Pty t({exe, "--screen", "terminal"});
        ASSERT_TRUE(t.read_for("continue...\r\n"));
        t.drain(0.1);
        EXPECT_FALSE(test::same_mode(t.before, t.now())) << "the terminal is not in raw mode at the banner";
        kill(t.pid(), sig);
        EXPECT_EQ(t.wait_exit(), 128 + sig);
        EXPECT_EQ(t.out.find(enter), std::string::npos);
        EXPECT_TRUE(test::same_mode(t.before, t.now()));
    }
}

// Ctrl-\ at any moment of start-up, in an answer to the terminal's queries (as random bytes
// may hold it) or typed while the terminal is being proven, ends the demo with the status of
// SIGQUIT and gives the terminal back: the alternate screen left, the cursor shown, its own
// palette and its mode.
TEST(Terminal, QuitDuringStartUpGivesTheTerminalBack)
{
    static int quit_entry;
    test::TerminalKind kind{.attributes = true, .palette = true};
    kind.odd_answer = [](int n) { return n == quit_entry ? "rgb:00/\x1c/00" : nullptr; };
    // The palette entry whose answer holds it, or how long after the first key it is typed.
    // clang-format off
    struct { int entry; double after; } cases[] = {
        {0, -1}, {1, -1}, {128, -1}, {255, -1},
        {-1, 0}, {-1, 0.002}, {-1, 0.005}, {-1, 0.01}, {-1, 0.02}, {-1, 0.04}, {-1, 0.08}, {-1, 0.16}, {-1, 0.3},
    };
    // clang-format on
    for (auto c : cases) {
        SCOPED_TRACE(c.entry >= 0 ? "in the answer for entry " + std::to_string(c.entry)
                                  : "typed " + std::to_string(c.after) + " s after the key");
        quit_entry = c.entry;
        test::Pty t({exe, "--screen", "terminal"}, kind, 160, 50);
        ASSERT_TRUE(t.read_for("continue...\r\n"));
        t.type("a");
        if (c.after >= 0) {
            t.drain(c.after);
            t.type("\x1c");
        }
        EXPECT_EQ(t.wait_exit(), 128 + SIGQUIT);
        size_t entered = t.out.rfind("\x1b[?1049h");
        if (entered != std::string::npos) {
            std::string after = t.out.substr(entered);
            EXPECT_NE(after.find("\x1b[?1049l"), std::string::npos) << "the alternate screen left on";
            EXPECT_NE(after.find("\x1b[?25h"), std::string::npos) << "the cursor left hidden";
        }
        EXPECT_TRUE(own_palette_back(t));
        EXPECT_TRUE(test::same_mode(t.before, t.now()));
    }
}

// The shell shares the terminal's open file with the demo: it must get it back blocking.
TEST(Terminal, CtrlBackslashLeavesTheShellsFileBlocking)
{
    test::Pty t({"/bin/bash", "--norc", "--noprofile", "-i"}, {}, 80, 24, {"PS1=$ "});
    ASSERT_TRUE(t.read_for("$ "));
    t.type(exe + " --screen terminal; grep ^flags: /proc/self/fdinfo/0 | tr a-z A-Z\r");
    to_picture(t);
    t.type("\x1c");
    ASSERT_TRUE(t.read_until([](const std::string& s) {
        size_t at = s.rfind("FLAGS:");
        return at != std::string::npos && s.find('\n', at) != std::string::npos;
    }));
    std::string flags = t.out.substr(t.out.rfind("FLAGS:") + 6);
    EXPECT_EQ(std::stoul(flags, nullptr, 8) & O_NONBLOCK, 0u) << flags;
    EXPECT_NE(t.out.find(leave, t.out.rfind(enter)), std::string::npos);
    t.type("exit\r");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Terminal, AnIgnoredHangupStaysIgnored)
{
    test::Pty t({"/bin/sh", "-c", "trap '' HUP; exec " + exe + " --screen terminal"});
    to_picture(t, "ab");
    kill(t.pid(), SIGHUP);
    size_t at = t.out.size();
    // Cycling goes on well past the hangup: more cells written than the box holds.
    EXPECT_TRUE(t.read_until([&](const std::string& s) { return count(s, cell, at) > 80 * 24; })) << "cycling stopped";
    EXPECT_EQ(t.wait_exit(0.1), -1) << "ended by a hangup its parent ignored";
    EXPECT_GT(t.out.size(), at) << "cycling stopped";
    t.type("c");
    EXPECT_EQ(t.wait_exit(), 0);
}

// The terminal closed, at the banner or while cycling: the demo ends with the status of a
// hang-up (129) whether SIGHUP ends it or is ignored (nohup) and the closed terminal is seen
// in its input, and says so where standard error is not that terminal, whichever came first.
TEST(Terminal, ClosedTerminalIsNoEnter)
{
    // clang-format off
    // hung_up_first: the terminal hangs up, then closes a moment later (as kitty does).
    struct { bool hup_ignored; const char* keys; bool hung_up_first; } cases[] = {
        {true, "ab", false},
        {true, "", false},
        {false, "ab", false},
        {false, "", false},
        {false, "ab", true},
        {false, "", true},
    };
    // clang-format on
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.hup_ignored ? "SIGHUP ignored" : "SIGHUP") + (*c.keys ? ", cycling" : ", banner") +
                     (c.hung_up_first ? ", hung up first" : ""));
        char err[] = "/tmp/quoren-test-err-XXXXXX";
        close(mkstemp(err));
        std::string trap = c.hup_ignored ? "trap '' HUP; " : "";
        test::Pty t({"/bin/sh", "-c", trap + "exec " + exe + " --screen terminal 2>" + err});
        if (*c.keys)
            to_picture(t, c.keys);
        else
            ASSERT_TRUE(t.read_for("continue...\r\n"));
        if (c.hung_up_first) {
            kill(t.pid(), SIGHUP);
            test::pause(0.05);
        }
        EXPECT_EQ(t.close_terminal(), 129);
        std::ifstream said(err);
        std::string text(std::istreambuf_iterator<char>(said), {});
        EXPECT_EQ(text, "quoren: the terminal was closed\n");
        unlink(err);
    }
}

long resident_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::atol(line.c_str() + 6);
    return -1;
}

// Input that never pauses: signals and the screen are still served, and memory stays bounded.
TEST(Terminal, InputThatNeverPauses)
{
    for (const char* file : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(file);
        test::Pty t({exe, "--screen", "terminal"}, {}, 80, 24, {}, open(file, O_RDONLY | O_CLOEXEC));
        t.drain(0.3);
        kill(t.pid(), SIGTERM);
        int status = t.wait_exit(1.0);
        EXPECT_TRUE(status == 0 || status == 143) << status;  // its keys may have run the demo through
        EXPECT_TRUE(t.out.find(enter) == std::string::npos || t.out.ends_with(leave));
    }
    // Answers a terminal might send, without end and without a key among them.
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    std::atomic<bool> done = false;
    std::thread flood([&] {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);  // a closed pipe ends the loop instead
        std::string answers;
        for (int i = 0; i < 1000; i++)
            answers += "\x1b[?64;1;22c\x1b]4;1;rgb:0000/0000/0000\x07";
        while (!done && write(fds[1], answers.data(), answers.size()) > 0) {
        }
    });
    {
        // The sanitizer's quarantine of freed memory would count as growth.
        std::string asan =
            "ASAN_OPTIONS=quarantine_size_mb=1:" + std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "");
        test::Pty t({exe, "--screen", "terminal"}, {}, 80, 24, {asan}, fds[0]);
        ASSERT_TRUE(t.read_for("continue...\r\n"));
        t.drain(0.5);
        long early = resident_kb(t.pid());
        t.drain(1.5);
        long late = resident_kb(t.pid());
        EXPECT_GT(early, 0);
        EXPECT_LT(late, early + 8192) << "memory grows";
        auto sent = std::chrono::steady_clock::now();
        kill(t.pid(), SIGTERM);
        EXPECT_EQ(t.wait_exit(1.0), 143);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
        EXPECT_TRUE(test::same_mode(t.before, t.now()));
    }
    done = true;
    close(fds[0]);
    flood.join();
    close(fds[1]);
}

// Like a PC's keyboard buffer the queue holds 15 keys: typed ones beyond are lost and counted,
// while keys from a file are read only as the demo takes them, so none is lost.
TEST(Terminal, TheKeyQueueHasALimit)
{
    test::Pty t({exe, "--screen", "terminal", "--stats"});
    ASSERT_TRUE(t.read_for("continue...\r\n"));
    t.type(std::string(40, 'x'));
    EXPECT_EQ(t.wait_exit(), 0);
    size_t at = t.out.find(" keys dropped");
    ASSERT_NE(at, std::string::npos) << t.out;
    long dropped = std::atol(t.out.c_str() + t.out.rfind(' ', at - 1) + 1);
    EXPECT_GE(dropped, 40 - 15 - 3);
    EXPECT_LE(dropped, 40 - 15);

    char path[] = "/tmp/quoren-keys-XXXXXX";
    int fd = mkstemp(path);
    std::string keys = "a\x1b[Ab" + std::string(100, 'z');
    ASSERT_EQ(write(fd, keys.data(), keys.size()), ssize_t(keys.size()));
    lseek(fd, 0, SEEK_SET);
    unlink(path);
    test::Pty f({exe, "--screen", "terminal", "--stats"}, {}, 80, 24, {}, fd);
    EXPECT_EQ(f.wait_exit(), 0);
    close(fd);
    EXPECT_NE(f.out.find(" 0 keys dropped"), std::string::npos) << f.out;
    // a, then Up, whose two characters are the start key and the key that ends cycling: one
    // pass of the cycling at most, the rest of the file left unread.
    size_t steps = f.out.find("quoren: ");
    ASSERT_NE(steps, std::string::npos);
    EXPECT_LE(std::atol(f.out.c_str() + steps + 8), 1) << f.out;
}

TEST(Terminal, ClearErrors)
{
    test::Pty dumb({exe, "--screen", "terminal"}, {}, 80, 24, {"TERM=dumb"});
    EXPECT_EQ(dumb.wait_exit(), 1);
    EXPECT_NE(dumb.out.find("TERM=dumb"), std::string::npos) << dumb.out;
    EXPECT_EQ(dumb.out.find("Press any key"), std::string::npos);

    test::Pty huge({exe, "--screen", "terminal"}, {}, 65535, 65535);
    ASSERT_TRUE(huge.read_for("continue...\r\n"));
    huge.type("a");
    ASSERT_TRUE(huge.read_for("too large"));
    EXPECT_NE(huge.out.find("at most 2000 x 1000"), std::string::npos);
    huge.resize(80, 24);
    ASSERT_TRUE(huge.read_for(first_cell));
    huge.type("bc");
    EXPECT_EQ(huge.wait_exit(), 0);
}

// The box is 4:3 by the cells' size in pixels, from wherever the terminal tells it; the bars
// beside it are written as black cells, not left to an erase.
TEST(Terminal, AspectFromTheCellSize)
{
    struct {
        const char* what;
        test::TerminalKind kind;
        int xpixel, ypixel;  // in the terminal's size
        int left;            // the box's first column, from 1: 30 rows high, 40 times the cell's shape wide
        std::vector<std::string> args = {}, env = {};
    } cases[] = {
        {"nothing said: cells twice as tall as wide", {}, 0, 0, 11},
        {"cell size from CSI 16 t", {.cell_width = 9, .cell_height = 17}, 0, 0, 13},
        {"text area from CSI 14 t", {.area_width = 900, .area_height = 510}, 0, 0, 13},
        {"pixels in the terminal's size first", {.cell_width = 9, .cell_height = 17}, 900, 450, 1 + (100 - 67) / 2},
        // 8 x 17: 85 cells wide.
        {"the user's size over all", {.cell_width = 9, .cell_height = 17}, 900, 450, 8, {"--cell-size", "8x17"}},
        {"the user's default where nothing is said", {}, 0, 0, 8, {}, {"QUOREN_CELL_SIZE=8x17"}},
        {"the terminal's size over the user's default",
         {.cell_width = 9, .cell_height = 17},
         0,
         0,
         13,
         {},
         {"QUOREN_CELL_SIZE=8x17"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv{exe, "--screen", "terminal"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        test::Pty t(argv, c.kind, 100, 30, c.env);
        if (c.xpixel)
            t.resize(100, 30, c.xpixel, c.ypixel);
        to_picture(t);
        int bar = c.left - 1;
        EXPECT_NE(t.out.find("\x1b[1;" + std::to_string(c.left) + "H"), std::string::npos);
        EXPECT_NE(t.out.find("\x1b[1;1H" + std::string(size_t(bar), ' ') + "\x1b"), std::string::npos);
        t.type("bc");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

// Every cell of the still picture, read back from the output: its upper half shows the frame
// pixel under that half's centre and its lower half likewise, in the colours of the mode
// chosen; the bars around the box are black.
TEST(Terminal, CellsShowTheFrame)
{
    enum class Mode { truecolor, xterm256, palette };
    // clang-format off
    struct {
        const char* what;
        test::TerminalKind kind;
        std::vector<std::string> env;
        int cols, rows;
        int left, top, w, h;  // the box, in cells
        Mode mode;
    } cases[] = {
        {"24-bit", {}, {"COLORTERM=truecolor"}, 100, 30, 10, 0, 80, 30, Mode::truecolor},
        {"256 colours", {.attributes = false}, {}, 100, 30, 10, 0, 80, 30, Mode::xterm256},
        {"palette", {.palette = true}, {}, 160, 50, 13, 0, 133, 50, Mode::palette},
        {"cells of 9 x 17", {.cell_width = 9, .cell_height = 17}, {"COLORTERM=truecolor"}, 100, 30, 12, 0, 76, 30, Mode::truecolor},
        {"bars above and below", {}, {"COLORTERM=truecolor"}, 40, 40, 0, 12, 40, 15, Mode::truecolor},
    };
    // clang-format on
    host::Colours8 colours = test::colours_after(0);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto shows = [&](const std::string& sgr, int n) {
            host::Colour8 want = colours[size_t(n)];
            if (c.mode == Mode::truecolor)
                return sgr ==
                       "2;" + std::to_string(want.r) + ";" + std::to_string(want.g) + ";" + std::to_string(want.b);
            if (c.mode == Mode::palette)
                return sgr == "5;" + std::to_string(n);
            if (!sgr.starts_with("5;"))
                return false;
            int got = std::stoi(sgr.substr(2));
            return got >= 16 && test::distance2(want, test::xterm256(got)) ==
                                    test::distance2(want, test::xterm256(test::nearest_xterm256(want)));
        };
        const char* black = c.mode == Mode::truecolor ? "2;0;0;0" : c.mode == Mode::palette ? "5;0" : "5;16";
        test::Pty t({exe, "--screen", "terminal"}, c.kind, c.cols, c.rows, c.env);
        to_picture(t);
        size_t from = t.out.rfind(enter);
        ASSERT_NE(from, std::string::npos);
        // The picture whole: its last cell written.
        t.read_until([&](const std::string& s) {
            test::Cells cells(c.cols, c.rows);
            cells.feed(std::string_view(s).substr(from));
            return cells.at(c.left + c.w - 1, c.top + c.h - 1).text == cell;
        });
        test::Cells cells(c.cols, c.rows);
        cells.feed(std::string_view(t.out).substr(from));
        int wrong = 0;
        std::string first;
        for (int row = 0; row < c.rows; row++)
            for (int col = 0; col < c.cols; col++) {
                const test::Cell& got = cells.at(col, row);
                bool inside = col >= c.left && col < c.left + c.w && row >= c.top && row < c.top + c.h;
                bool right;
                if (inside) {
                    int x = int(std::floor((col - c.left + 0.5) * 320 / c.w));
                    int upper = int(std::floor((2 * (row - c.top) + 0.5) * 200 / (2 * c.h)));
                    int lower = int(std::floor((2 * (row - c.top) + 1.5) * 200 / (2 * c.h)));
                    right = got.text == cell && shows(got.fg, test::index_at(x, upper)) &&
                            shows(got.bg, test::index_at(x, lower));
                } else {
                    right = (got.text == " " || got.text.empty()) && got.bg == black;
                }
                if (!right && wrong++ == 0)
                    first = "column " + std::to_string(col + 1) + ", row " + std::to_string(row + 1) + ": '" +
                            got.text + "' " + got.fg + " on " + got.bg;
            }
        EXPECT_EQ(wrong, 0) << "first " << first;
        t.type("bc");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

// The cells as the terminal can show them: upper half blocks where it takes UTF-8 and shows the
// block one cell wide (asked with the cursor's position), else spaces of one pixel each; where it
// does not answer, as the locale says. Either way the box is the same 4:3 box of cells, and its
// first cell shows the frame's pixels at its centre (80 x 30 cells at 100 x 30: half blocks
// sample frame rows 1 and 5 at column 2, spaces row 3).
TEST(Terminal, CellsAsTheTerminalShowsThem)
{
    struct {
        const char* what;
        test::TerminalKind kind;
        std::vector<std::string> env;
        bool blocks;
    } cases[] = {
        {"UTF-8", {}, {}, true},
        {"no UTF-8, as Eterm", {.attributes = false, .latin1 = true}, {}, false},
        {"no UTF-8, whatever the locale", {.latin1 = true}, {"LC_ALL=en_US.UTF-8"}, false},
        {"no answer, a Latin-1 locale", {.cursor = false}, {"LANG=de_DE.ISO-8859-1"}, false},
        {"no answer, LC_CTYPE before LANG", {.cursor = false}, {"LC_CTYPE=en_GB", "LANG=C.UTF-8"}, false},
        {"no answer, a UTF-8 locale", {.cursor = false}, {"LANG=fr_FR.utf8"}, true},
        {"no answer, the C locale", {.cursor = false}, {"LC_ALL=C"}, true},
    };
    auto colour = [](int x, int y) {
        auto c = test::colours_after(0)[size_t(test::index_at(x, y))];
        return std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b);
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> env = c.env;
        env.push_back("COLORTERM=truecolor");
        test::Pty t({exe, "--screen", "terminal"}, c.kind, 100, 30, env);
        ASSERT_TRUE(t.read_for("continue...\r\n"));
        t.type("a");
        ASSERT_TRUE(t.read_for("\x1b[30;11H", 3));
        t.drain(0.3);
        std::string first = "\x1b[1;11H\x1b[" + (c.blocks ? "38;2;" + colour(2, 1) + ";48;2;" + colour(2, 5) + "m\u2580"
                                                          : "48;2;" + colour(2, 3) + "m ");
        EXPECT_NE(t.out.find(first), std::string::npos) << testing::PrintToString(first);
        EXPECT_EQ(count(t.out, cell) > 0, c.blocks);
        EXPECT_NE(t.out.find("\x1b[1;1H" + std::string(10, ' ') + "\x1b"), std::string::npos) << "the bar";
        t.type("bc");
        EXPECT_EQ(t.wait_exit(), 0);
        EXPECT_TRUE(t.out.ends_with(leave));
    }
}

TEST(Terminal, AWrongDefaultCellSizeIsNamed)
{
    test::Pty t({exe, "--screen", "terminal"}, {}, 80, 24, {"QUOREN_CELL_SIZE=8:17"});
    EXPECT_EQ(t.wait_exit(), 2);
    EXPECT_NE(t.out.find("quoren: invalid value '8:17' for QUOREN_CELL_SIZE: expected a cell's width and height"),
              std::string::npos)
        << t.out;
    EXPECT_EQ(t.out.find("continue"), std::string::npos) << "the demo began";
}

TEST(Terminal, CtrlCAtTheBanner)
{
    test::Pty t({exe, "--screen", "terminal"});
    ASSERT_TRUE(t.read_for("continue...\r\n"));
    t.type("\x03");
    EXPECT_EQ(t.wait_exit(), 130);
    EXPECT_EQ(t.out.find(enter), std::string::npos);
    EXPECT_TRUE(test::same_mode(t.before, t.now()));
}

TEST(Terminal, ExtendedKeysAreTwoCharacters)
{
    test::Pty t({exe, "--screen", "terminal"}, {.palette = true});
    // Up at the banner satisfies both waits: cycling starts right after painting.
    to_picture(t, "\x1b[A");
    size_t batches = count(t.out, "\x1b]4;");
    EXPECT_TRUE(t.read_until([&](const std::string& s) { return count(s, "\x1b]4;") - batches >= 10; }))
        << "cycling did not start";
    t.type("\x1b[B");
    EXPECT_EQ(t.wait_exit(), 0);
}

// On a terminal of one row the cursor's position is not asked for: its answer there (CSI 1 ; 2 R)
// would read as Shift+F3, a key the demo would take.
TEST(Terminal, OneRowAsksNoCursorPosition)
{
    test::Pty t({exe, "--screen", "terminal"}, {}, 80, 1);
    ASSERT_TRUE(t.read_for("continue...\r\n"));
    t.type("a");
    ASSERT_TRUE(t.read_for("too small"));
    EXPECT_EQ(t.out.find("\x1b[6n"), std::string::npos);
    t.drain(0.3);
    EXPECT_EQ(t.wait_exit(0.1), -1) << "a key was taken";
    t.type("bc");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Terminal, ResizeLaysOutAgainAndTooSmallRecovers)
{
    test::Pty t({exe, "--screen", "terminal"}, {}, 12, 4);
    ASSERT_TRUE(t.read_for("continue...\r\n"));
    t.type("a");
    ASSERT_TRUE(t.read_for("too small"));
    EXPECT_EQ(t.out.find(first_cell), std::string::npos);
    t.resize(100, 30);
    ASSERT_TRUE(t.read_for(first_cell));
    // 100 x 30 cells hold a 4:3 box of 80 x 30, centred: its first cell is column 11.
    EXPECT_NE(t.out.find("\x1b[1;11H"), std::string::npos);
    t.type("b");
    t.drain(0.2);
    size_t at = t.out.size();
    t.resize(60, 20);
    ASSERT_TRUE(t.read_for("\x1b[2J"));
    // A box of 53 x 20.
    EXPECT_TRUE(t.read_until([&](const std::string& s) { return s.find("\x1b[1;4H", at) != std::string::npos; }));
    t.type("c");
    EXPECT_EQ(t.wait_exit(), 0);
}

// A terminal too small says what it needs, in cells and as an image, and what it says is enough.
TEST(Terminal, TooSmallSaysWhatItNeeds)
{
    const struct {
        const char* what;
        std::vector<std::string> args;
        test::TerminalKind kind;
        int cols, rows;
        const char* says;
        int need_cols, need_rows;
        const char* picture;  // what shows once the terminal is as large as it said
    } cases[] = {
        {"cells", {}, {}, 20, 6, "(20 x 6 cells; it needs at least 32 x 12)", 32, 12, "m\u2580"},
        {"an image",
         {"--colors", "kitty"},
         {.cell_width = 10, .cell_height = 20},
         15,
         5,
         "(15 x 5 cells; it needs at least 16 x 6)",
         16,
         6,
         "\x1b_Ga=T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv{exe, "--screen", "terminal"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        test::Pty t(argv, c.kind, c.cols, c.rows);
        ASSERT_TRUE(t.read_for("continue...\r\n"));
        t.type("a");
        ASSERT_TRUE(t.read_for(std::string("quoren: the terminal is too small for the picture ") + c.says));
        // A cell short of it, either way, is still too small.
        t.resize(c.need_cols - 1, c.need_rows);
        ASSERT_TRUE(t.read_for("it needs at least"));
        t.resize(c.need_cols, c.need_rows - 1);
        ASSERT_TRUE(t.read_for("it needs at least"));
        size_t at = t.out.size();
        t.resize(c.need_cols, c.need_rows);
        EXPECT_TRUE(t.read_until([&](const std::string& s) { return s.find(c.picture, at) != std::string::npos; }));
        t.type("bc");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

// Inside GNU screen (STY, or screen's own secondary attributes over SSH), whose TERM has fewer
// than 256 colours, the last row and --stats say why the colours are coarse; 24-bit colour,
// which screen does not pass on, is not used there.
TEST(Terminal, CoarseColoursInsideScreenAreSaid)
{
    const char* says = "coarse: GNU screen shows 8 colours here (TERM=screen)";
    const struct {
        const char* what;
        std::vector<std::string> env;
        const char* secondary;
        bool coarse;
    } cases[] = {
        {"screen in a terminal of 8 colours", {"STY=1.pts-0.here", "TERM=screen"}, nullptr, true},
        {"and COLORTERM passed on", {"STY=1.pts-0.here", "TERM=screen", "COLORTERM=truecolor"}, nullptr, true},
        {"over SSH, told by its answer", {"TERM=screen"}, "83;40900;0", true},
        {"screen in a terminal of 256 colours", {"STY=1.pts-0.here", "TERM=screen.xterm-256color"}, nullptr, false},
        {"no screen", {"TERM=screen"}, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::Pty t({exe, "--screen", "terminal", "--stats"}, {.secondary = c.secondary}, 80, 24, c.env);
        to_picture(t, "ab");
        t.type("c");
        EXPECT_EQ(t.wait_exit(), 0);
        size_t picture = t.out.find(first_cell);
        EXPECT_EQ(t.out.find("38;2;", picture), std::string::npos) << "24-bit colour";
        EXPECT_EQ(t.out.find(says) != std::string::npos, c.coarse) << t.out.substr(t.out.rfind("quoren:"));
        EXPECT_EQ(t.out.find("\x1b[24;1H\x1b[0mquoren: the colours are coarse: GNU screen shows 8") !=
                      std::string::npos,
                  c.coarse);
    }
}

TEST(Terminal, InputThatIsNotATerminalRunsStraightThrough)
{
    test::Pty t({exe, "--screen", "terminal"}, {}, 80, 24, {}, open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(t.wait_exit(5), 0);
    EXPECT_TRUE(t.out.starts_with(banner));
    EXPECT_NE(t.out.find(first_cell), std::string::npos);
    EXPECT_TRUE(t.out.ends_with(leave));
}

TEST(Terminal, CtrlZGivesTheTerminalBackAndResumes)
{
    test::Pty t({"/bin/bash", "--norc", "--noprofile", "-i"}, {}, 80, 24, {"PS1=$ "});
    ASSERT_TRUE(t.read_for("$ "));
    t.type(exe + " --screen terminal\r");
    to_picture(t);
    t.type("\x1a");
    ASSERT_TRUE(t.read_for("Stopped"));
    size_t stopped = t.out.rfind("Stopped");
    EXPECT_LT(t.out.rfind(leave), stopped);
    t.type("fg\r");
    ASSERT_TRUE(t.read_for(enter));
    ASSERT_TRUE(t.read_for(cell));
    // Resumed, Ctrl-Z is taken over again: a second one gives the terminal back the same way.
    size_t resumed = t.out.size();
    t.type("\x1a");
    ASSERT_TRUE(t.read_for("Stopped"));
    size_t given_back = t.out.find(leave, resumed);
    EXPECT_NE(given_back, std::string::npos);
    EXPECT_LT(given_back, t.out.rfind("Stopped"));
    t.type("fg\r");
    ASSERT_TRUE(t.read_for(enter));
    ASSERT_TRUE(t.read_for(cell));
    t.type("bc");
    ASSERT_TRUE(t.read_for(leave));
    t.type("echo STATUS=$?\r");
    ASSERT_TRUE(t.read_for("STATUS=0"));
    t.type("exit\r");
    EXPECT_EQ(t.wait_exit(), 0);
}

}

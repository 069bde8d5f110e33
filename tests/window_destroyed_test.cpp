// SPDX-License-Identifier: MIT
// A window another program destroys (a panel's close, a tiling manager's kill binding, a session
// manager: XDestroyWindow, not a request to close) at the banner, at the still picture and
// while cycling, under window managers of each kind, round after round: the demo ends at once
// with status 1 and one line, the terminal as it was. And a display that stops answering
// leaves the program waiting inside the library: a signal still ends it, the terminal given back,
// as a destroyed window still does.
#include "fixture.h"
#include "pty_session.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
// After the test framework: Xlib's macros (None, Status) would clash with its names.
#include "desktop.h"

namespace {

using test::Desktop;
using test::eventually;
using test::Manager;
using test::pause;

const std::string exe = QUOREN_EXE;

// The demo's window, shown or not, once there is one.
std::string window_of(Desktop& desk, pid_t pid)
{
    std::string found;
    eventually(
        [&] {
            found = desk.xdotool("search --pid " + std::to_string(pid) + " --name '^QUOREN$' 2>/dev/null | head -1");
            return !found.empty();
        },
        10, 0.02);
    return found;
}

// Whether the window shows anything yet.
bool lit(Desktop& desk, const std::string& window)
{
    return eventually(
        [&] {
            test::Shot s = desk.shot(window);
            for (size_t i = 0; i < s.px.size(); i += 97)
                if (s.px[i] != 0)
                    return true;
            return false;
        },
        10);
}

enum class Moment { banner, still, cycling };
const char* const moment_names[] = {"at the banner", "at the still picture", "while cycling"};

class WindowDestroyed : public testing::TestWithParam<Manager> {};

TEST_P(WindowDestroyed, EndsTheDemoAtOnceEveryRound)
{
    const int rounds = 8;
    Desktop desk("1280x1024x24", GetParam());
    double slowest = 0;
    for (Moment moment : {Moment::banner, Moment::still, Moment::cycling})
        for (int round = 0; round < rounds; round++) {
            SCOPED_TRACE(std::string(moment_names[int(moment)]) + ", round " + std::to_string(round + 1));
            test::Pty term({exe, "--screen", "window"}, {}, 80, 24, {"DISPLAY=" + desk.x.display});
            ASSERT_TRUE(term.read_for("continue...\r\n"));
            if (moment != Moment::banner)
                term.type("a");
            std::string window = window_of(desk, term.pid());
            ASSERT_FALSE(window.empty());
            if (moment != Moment::banner) {
                ASSERT_TRUE(lit(desk, window));
            }
            if (moment == Moment::cycling)
                desk.key(window, "b");
            // Each round a little later, so the destruction meets the program at other places.
            term.drain(0.013 * round);
            // By xdotool (windowclose) as a person would, or by the test's own connection.
            auto destroyed = std::chrono::steady_clock::now();
            if (round % 2)
                desk.xdotool("windowclose " + window);
            else
                desk.destroy(window);
            int status = term.wait_exit(5);
            double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - destroyed).count();
            slowest = std::max(slowest, took);
            ASSERT_EQ(status, 1) << term.out;
            // At once (tens of milliseconds here); a hang never ends, and a machine shared with
            // other tests, or a sanitized build, may be slow for a moment.
            EXPECT_LT(took, 3.0);
            term.read_for("\n", 0.5);
            const std::string message = "quoren: the window was destroyed by another program";
            size_t at = term.out.find(message);
            ASSERT_NE(at, std::string::npos) << term.out;
            std::string rest = term.out.substr(at);
            EXPECT_EQ(rest.find('\n'), rest.size() - 1) << "not one line: " << rest;
            EXPECT_TRUE(test::same_mode(term.before, term.now()));
        }
    std::printf("%s: %d rounds at each of 3 moments, the slowest ended %.0f ms after the window was destroyed\n",
                test::name_of(GetParam()), rounds, slowest * 1000);
}

INSTANTIATE_TEST_SUITE_P(Managers, WindowDestroyed,
                         testing::Values(Manager::openbox, Manager::icewm, Manager::fluxbox, Manager::xfwm4,
                                         Manager::i3),
                         [](const auto& info) { return std::string(test::name_of(info.param)); });

// Started with no terminal (from a launcher), the window shows the banner itself: destroyed
// there or at the still picture, the demo ends with status 1 and says why in one line.
TEST(WindowDestroyed, WithNoTerminal)
{
    Desktop desk("1280x1024x24", Manager::openbox);
    for (Moment moment : {Moment::banner, Moment::still})
        for (int round = 0; round < 4; round++) {
            SCOPED_TRACE(std::string(moment_names[int(moment)]) + ", round " + std::to_string(round + 1));
            std::string log = "/tmp/quoren-destroyed-" + std::to_string(getpid()) + ".log";
            pid_t pid = test::spawn({exe, "--screen", "window"}, {"DISPLAY=" + desk.x.display}, log, true);
            std::string window = window_of(desk, pid);
            ASSERT_FALSE(window.empty());
            ASSERT_TRUE(lit(desk, window));
            if (moment == Moment::still) {
                desk.key(window, "a");
                pause(0.3);
            }
            desk.destroy(window);
            int status = test::wait_for(pid, 5);
            if (status < 0)
                test::stop(pid);
            EXPECT_EQ(status, 1);
            std::string said = test::output_of("cat " + log);
            EXPECT_TRUE(said.starts_with("quoren: the window was destroyed by another program")) << said;
            EXPECT_EQ(said.find('\n'), std::string::npos) << "not one line: " << said;
            std::remove(log.c_str());
        }
}

// The program's main thread held where it is (by ptrace, as if it waited inside SDL for an
// answer about the window) when the window is destroyed, at the still picture and while
// cycling: the program still ends, with status 1 and one line, the terminal's mode given back.
TEST(WindowStuck, ADestroyedWindowEndsItWhileTheProgramWaitsInsideALibrary)
{
    for (Moment moment : {Moment::still, Moment::cycling}) {
        SCOPED_TRACE(moment_names[int(moment)]);
        Desktop desk;
        test::Pty term({exe, "--screen", "window"}, {}, 80, 24, {"DISPLAY=" + desk.x.display});
        ASSERT_TRUE(term.read_for("continue...\r\n"));
        term.type("a");
        std::string window = window_of(desk, term.pid());
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(lit(desk, window));
        if (moment == Moment::cycling) {
            desk.key(window, "b");
            pause(0.2);
        }
        ASSERT_EQ(ptrace(PTRACE_SEIZE, term.pid(), 0, 0), 0) << std::strerror(errno);
        ASSERT_EQ(ptrace(PTRACE_INTERRUPT, term.pid(), 0, 0), 0) << std::strerror(errno);
        int st = 0;
        ASSERT_EQ(waitpid(term.pid(), &st, __WALL), term.pid());
        ASSERT_TRUE(WIFSTOPPED(st));
        desk.destroy(window);
        EXPECT_EQ(term.wait_exit(5), 1);
        term.read_for("\n", 0.5);
        const std::string message = "quoren: the window was destroyed by another program";
        size_t at = term.out.find(message);
        ASSERT_NE(at, std::string::npos) << term.out;
        std::string rest = term.out.substr(at);
        EXPECT_EQ(rest.find('\n'), rest.size() - 1) << "not one line: " << rest;
        EXPECT_TRUE(test::same_mode(term.before, term.now()));
    }
}

// The X server stopped (SIGSTOP) while the demo cycles: the program waits inside Xlib for an
// answer that does not come. SIGTERM, SIGINT and SIGHUP still end it, with their status and
// the terminal's mode given back.
TEST(WindowStuck, SignalsEndItWhileTheDisplayDoesNotAnswer)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Desktop desk;
        test::Pty term({exe, "--screen", "window"}, {}, 80, 24, {"DISPLAY=" + desk.x.display});
        ASSERT_TRUE(term.read_for("continue...\r\n"));
        term.type("a");
        std::string window = window_of(desk, term.pid());
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(lit(desk, window));
        desk.key(window, "b");
        pause(0.3);
        kill(desk.x.pid(), SIGSTOP);
        EXPECT_EQ(term.wait_exit(0.5), -1) << "ended before the signal";
        kill(term.pid(), sig);
        EXPECT_EQ(term.wait_exit(5), 128 + sig);
        EXPECT_TRUE(test::same_mode(term.before, term.now()));
        kill(desk.x.pid(), SIGCONT);
    }
}

}

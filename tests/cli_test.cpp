// SPDX-License-Identifier: MIT
// The quoren executable's command line: its options, its messages, and the screen it picks.
#include "fixture.h"
#include "images.h"
#include "run.h"
#include "temp_dir.h"
#include "wait.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Each bad command line: its exit status and how its one-line message begins.
TEST(CommandLine, BadUseIsNamed)
{
    // clang-format off
    struct { std::vector<std::string> args; int status; const char* begins; } cases[] = {
        {{"--record", "x.bmp"}, 2, "cannot record to x.bmp"},
        {{"--record", "noext"}, 2, "cannot record to noext"},
        {{"--record", "x.mkv"}, 2, "cannot record to x.mkv"},
        {{"--record", "x.png.tmp"}, 2, "cannot record to x.png.tmp"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--bogus=1"}, 2, "unknown option --bogus"},
        {{"-x"}, 2, "unknown option -x"},
        {{"stray"}, 2, "unexpected argument stray"},
        {{"--", "--stats"}, 2, "unexpected argument --stats"},
        {{"--record"}, 2, "option --record needs a value"},
        {{"--re=a.png"}, 2, "option --re is ambiguous"},
        {{"--help=yes"}, 2, "option --help takes no value"},
        {{"--record", "a.gif", "--frames", "0"}, 2, "invalid value '0' for --frames"},
        {{"--record", "a.png", "--passes", "-1"}, 2, "invalid value '-1' for --passes"},
        {{"--record", "a.png", "--passes", "3x"}, 2, "invalid value '3x' for --passes: expected a whole number"},
        {{"--record", "a.png", "--passes", "99999999999999999999"}, 2, "invalid value '99999999999999999999' for --passes: too large"},
        {{"--record", "a.png", "--scale", "0"}, 2, "invalid value '0' for --scale"},
        {{"--record", "a.png", "--scale=9"}, 2, "invalid value '9' for --scale: too large"},
        {{"--record", "a.png", "--scale", "x"}, 2, "invalid value 'x' for --scale"},
        {{"--record", "a.mp4", "--scale="}, 2, "invalid value '' for --scale"},
        {{"--record", "a.png", "--frames", "3"}, 2, "--frames goes with an animated recording"},
        {{"--record", "a.gif", "--passes", "3"}, 2, "--passes goes with a .png recording"},
        {{"--record", "a.webm", "--passes", "3"}, 2, "--passes goes with a .png recording"},
        {{"--passes", "3"}, 2, "--passes goes with --record"},
        {{"--scale", "2"}, 2, "--scale goes with --record"},
        {{"--record", "a.gif", "--stats"}, 2, "--stats is for showing the demo live"},
        {{"--record", "a.png", "--colors", "256"}, 2, "--colors is for showing the demo live"},
        {{"--record", "a.png", "--fullscreen"}, 2, "--fullscreen is for showing the demo live"},
        {{"--colors", "256", "--screen", "window"}, 2, "--colors is for the terminal screen"},
        {{"--screen=terminal", "--renderer", "software"}, 2, "--renderer is for the window"},
        {{"--renderer", "vulkan"}, 2, "there is no renderer \"vulkan\"; there are auto, software, opengl"},
        {{"--colors", "256", "--integer"}, 2, "--colors is for the terminal and --integer for the window"},
        {{"--screen", "tv"}, 2, "invalid value 'tv' for --screen"},
        {{"--colors=16"}, 2, "invalid value '16' for --colors"},
        {{"--cell-size", "8"}, 2, "invalid value '8' for --cell-size: expected a cell's width and height"},
        {{"--cell-size", "0x17"}, 2, "invalid value '0x17' for --cell-size"},
        {{"--cell-size=8x1001"}, 2, "invalid value '8x1001' for --cell-size"},
        {{"--cell-size", "8x17x2"}, 2, "invalid value '8x17x2' for --cell-size"},
        {{"--cell-size", "x17"}, 2, "invalid value 'x17' for --cell-size"},
        {{"--cell-size", "-8x17"}, 2, "invalid value '-8x17' for --cell-size"},
        {{"--cell-size", "8X17"}, 2, "invalid value '8X17' for --cell-size"},
        {{"--record", "a.png", "--cell-size", "8x17"}, 2, "--cell-size is for showing the demo live"},
        {{"--cell-size", "8x17", "--fullscreen"}, 2, "--cell-size is for the terminal and --fullscreen for the window"},
        {{"--cell-size", "8x17", "--screen", "window"}, 2, "--cell-size is for the terminal screen"},
        {{"--rate", "0"}, 2, "invalid value '0' for --rate: expected vga, display or a whole number of hertz from 1 to 1000"},
        {{"--rate", "1001"}, 2, "invalid value '1001' for --rate"},
        {{"--rate", "59.94"}, 2, "invalid value '59.94' for --rate"},
        {{"--rate", "60hz"}, 2, "invalid value '60hz' for --rate"},
        {{"--rate", "VGA"}, 2, "invalid value 'VGA' for --rate"},
        {{"--rate"}, 2, "option --rate needs a value"},
        {{"--record", "a.gif", "--rate", "display"}, 2, "--rate display is for showing the demo live"},
        {{"--record", "/nonexistent/dir/a.png"}, 1, "cannot write /nonexistent/dir/a.png"},
        {{"--record", "/nonexistent/dir/a.gif"}, 1, "cannot write /nonexistent/dir/a.gif"},
        {{"--record", "/nonexistent/dir/a.mp4"}, 1, "cannot write /nonexistent/dir/a.mp4"},
        {{"--record", "/nonexistent/dir/a.webm"}, 1, "cannot write /nonexistent/dir/a.webm"},
    };
    // clang-format on
    TempDir dir;
    // The runs share one directory, so a file left behind by one of them still shows in the count
    // after the loop.
    for (auto& c : cases) {
        test::Ran r = test::run(c.args, dir.path.c_str());
        EXPECT_EQ(r.status, c.status) << c.args[0];
        // The table holds just the start of a message, so an entry such as "unknown option -x"
        // leaves the wording after it free. The newline count below still holds the whole message
        // to a single line.
        EXPECT_TRUE(r.err.starts_with(std::string("quoren: ") + c.begins)) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // A refused command line must leave nothing on disk, neither the recording it named nor a
    // partial one. The check also covers the status 1 cases, whose target folder does not exist.
    EXPECT_EQ(dir.files(), 0u);
}

// Names and values that carry terminal controls, through the real program: each message shows
// them as visible text and no byte of standard error but the line's end is one a terminal obeys.
TEST(CommandLine, HostileBytesAreShownNotObeyed)
{
    // clang-format off
    struct { std::vector<std::string> args; int status; const char* line; } cases[] = {
        {{"--record", "/nonexistent/\x1b]0;owned\a.gif"}, 1,
         "cannot write /nonexistent/\\x1b]0;owned\\x07.gif: No such file or directory"},
        {{"--record", "/nonexistent/\x1b[2J.png"}, 1, "cannot write /nonexistent/\\x1b[2J.png: No such file or directory"},
        {{"--record", "/nonexistent/\xff\xfe.mp4"}, 1, "cannot write /nonexistent/\\xff\\xfe.mp4: No such file or directory"},
        {{"--record", "/nonexistent/\xc2\x9b" "2J.webm"}, 1, "cannot write /nonexistent/\\u009b2J.webm: No such file or directory"},
        {{"--record", "caf\xc3\xa9/a.png"}, 1, "cannot write caf\xc3\xa9/a.png: No such file or directory"},
        {{"\x1b[2J"}, 2, "unexpected argument \\x1b[2J (see quoren --help)"},
        {{"\xe2\x80\xae" "gpj.exe"}, 2, "unexpected argument \\u202egpj.exe (see quoren --help)"},
        {{"a\nquoren: fake"}, 2, "unexpected argument a\\nquoren: fake (see quoren --help)"},
        {{"--record", "x\x1b[2J.bmp"}, 2,
         "cannot record to x\\x1b[2J.bmp: the file must end in .png, .gif, .mp4 or .webm (see quoren --help)"},
        {{"--record", "a.png", "--scale", "\x1b[31m"}, 2,
         "invalid value '\\x1b[31m' for --scale: expected a whole number of at least 1 (see quoren --help)"},
        {{"--record", "a.gif", "--frames=9\x7f"}, 2,
         "invalid value '9\\x7f' for --frames: expected a whole number of at least 1 (see quoren --help)"},
        {{"--screen", "\x9b" "2J"}, 2, "invalid value '\\x9b2J' for --screen: expected one of terminal, window (see quoren --help)"},
        {{"--colors", "\xc2\x9b" "2J"}, 2,
         "invalid value '\\u009b2J' for --colors: expected one of cells, palette, truecolor, 256, sixel, kitty (see quoren --help)"},
        {{"--bogus\x1b"}, 2, "unknown option --bogus\\x1b (see quoren --help)"},
        {{"--\x1b]2;x\a=1"}, 2, "unknown option --\\x1b]2;x\\x07 (see quoren --help)"},
        {{"-\a"}, 2, "unknown option -\\x07 (see quoren --help)"},
        {{"--renderer", "\x1b]0;x\a"}, 2, "there is no renderer \"\\x1b]0;x\\x07\"; there are auto, software, opengl"},
    };
    // Values from the environment, with the window run on SDL's display-less driver.
    struct { const char* name; const char* value; const char* line; } environment[] = {
        {"QUOREN_FONT", "/nonexistent/\x1b]0;owned\a.psf", "cannot read the console font /nonexistent/\\x1b]0;owned\\x07.psf"},
    };
    // clang-format on
    unsetenv("DISPLAY");
    // With both display variables gone, the runs of the first table cannot depend on the desktop
    // the tests were started from. The environment table names a display of its own further down.
    unsetenv("WAYLAND_DISPLAY");
    TempDir dir;
    // Both tables go through this check. `shown` labels a failure with the offending value already
    // escaped, so the test's own log does not send those bytes to a terminal.
    auto check = [&](const std::vector<std::string>& args, int status, const char* line, const std::string& shown) {
        test::Ran r = test::run(args, dir.path.c_str());
        EXPECT_EQ(r.status, status) << shown;
        EXPECT_TRUE(r.err.starts_with(std::string("quoren: ") + line)) << shown << ": " << r.err;
        // An assertion that stops: without the closing newline, the loop below would leave out a
        // byte that belongs to the message. The return leaves just this lambda, and the next case
        // still runs.
        ASSERT_TRUE(r.err.ends_with("\n")) << r.err;
        // The bound stops one short of the end, which skips the newline checked above and keeps
        // the look-ahead at i + 1 inside the string.
        for (size_t i = 0; i + 1 < r.err.size(); i++) {
            // Plain char may be signed, and then 0xc3 would compare as a negative number and fail
            // the test against 0x20. The cast gives its value as a byte.
            auto b = uint8_t(r.err[i]);
            // Besides the controls below 0x20 and 0x7f, this refuses 0xc2 followed by a byte under
            // 0xa0, which is how UTF-8 writes U+0080 to U+009F. So c2 9b fails, while the c3 a9 of
            // the "caf\xc3\xa9" case passes and may be shown as it is.
            EXPECT_TRUE(b >= 0x20 && b != 0x7f && !(b == 0xc2 && uint8_t(r.err[i + 1]) < 0xa0))
                << shown << ": byte " << i << " of " << testing::PrintToString(r.err);
        }
        EXPECT_EQ(r.out, "");
    };
    for (auto& c : cases)
        check(c.args, c.status, c.line, testing::PrintToString(c.args.back()));
    // The dummy driver needs no display, but a window asked for with neither variable set is
    // refused before that. Naming a display lets the run get as far as reading the font.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("DISPLAY", ":4244", 1);
    for (auto& c : environment) {
        // The child inherits the variable from this process. It is removed again straight after
        // the run, so one entry's value does not reach the next.
        setenv(c.name, c.value, 1);
        check({"--screen", "window"}, 1, c.line, testing::PrintToString(c.value));
        unsetenv(c.name);
    }
    // The environment belongs to the whole test process. Left in place, the dummy driver would let
    // later tests open a window where they expect a failure.
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    EXPECT_EQ(dir.files(), 0u);
}

// The GNU forms: abbreviations, `=`, and `--` ending the options.
TEST(CommandLine, GnuForms)
{
    TempDir dir;
    // An abbreviation must fit a single option: --rec can only be --record, while --re, refused in
    // BadUseIsNamed, also fits --renderer. In the second list the closing `--` has nothing after
    // it and must not count as an argument.
    for (auto args : {std::vector<std::string>{"--rec=a.png", "--pass", "1"},
                      std::vector<std::string>{"--record", "a.png", "--passes=1", "--"}}) {
        test::Ran r = test::run(args, dir.path.c_str());
        EXPECT_EQ(r.status, 0) << r.err;
        test::Png png = test::read_png(dir / "a.png");
        // The palette shows that the value 1 arrived, through the separate argument as well as
        // through `=`. A status of 0 alone would not tell one pass from another number of them.
        EXPECT_EQ(png.palette, test::palette_after(1));
    }
}

// --colors chooses the terminal even where a display is named: one message, no try at a window.
TEST(CommandLine, NoTerminalNoScreen)
{
    setenv("DISPLAY", ":4242", 1);
    // The second list does not name a screen at all: --colors belongs to the terminal, so it has
    // to settle the choice by itself.
    for (auto args : {std::vector<std::string>{"--screen", "terminal"}, std::vector<std::string>{"--colors", "256"}}) {
        // The run's standard output is captured into r.out, so it is not a terminal, whatever the
        // tests themselves were started from.
        test::Ran r = test::run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.starts_with("quoren: standard output is not a terminal")) << r.err;
        // The message has to name the way that works without a screen, which is recording to a
        // file.
        EXPECT_NE(r.err.find("--record"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Started where there is neither a window nor a terminal (a desktop launcher with no display
// that works): status 1 and the reason, never a fall-back to the terminal that is not there.
TEST(CommandLine, NeitherDisplayNorTerminal)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied because the pointer from getenv need not stay valid once the variable is
    // unset. The pointer itself then serves just to tell whether there was a value.
    std::string saved_runtime = runtime ? runtime : "";
    // A Wayland display given as a bare name is looked up in this folder. Without it, a compositor
    // running on the tester's desktop cannot be found and open a real window.
    unsetenv("XDG_RUNTIME_DIR");
    // clang-format off
    struct { const char* display; const char* wayland; std::vector<std::string> args; const char* reason; } cases[] = {
        {nullptr, nullptr, {}, "there is no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {nullptr, nullptr, {"--screen", "window"}, "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {":4244", nullptr, {}, "cannot open a window on the X display :4244: no X server answers at :4244\n"},
        {":4244", nullptr, {"--integer"}, "cannot open a window on the X display :4244: no X server answers at :4244\n"},
        {nullptr, "quoren-test-none", {}, "cannot open a window on the Wayland display quoren-test-none"},
        {":4244", "quoren-test-none", {}, "cannot open a window on the X display :4244 or the Wayland display "
                                          "quoren-test-none: no X server answers at :4244 (and on Wayland: "},
    };
    // clang-format on
    for (auto& c : cases) {
        // A null entry is shown as empty text, since building a std::string from a null pointer is
        // undefined.
        SCOPED_TRACE(std::string(c.display ? c.display : "") + " " + (c.wayland ? c.wayland : ""));
        // Null means unset, which is not the same as set to an empty string. Both variables are
        // set or cleared for each case, so nothing is carried over from the case before.
        c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
        test::Ran r = test::run(c.args);
        EXPECT_EQ(r.status, 1);
        // Where a reason ends in a newline, it must also end the message: with DISPLAY alone set,
        // no words about Wayland may follow.
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // A message with "instead" in it would speak of another screen taking the window's place,
        // and here there is none to take it.
        EXPECT_EQ(r.err.find("instead"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Restored only if it was set before; otherwise it stays unset, rather than becoming an empty
    // value.
    if (runtime)
        setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
}

// A window's option chooses the window, which cannot open without a display.
TEST(CommandLine, NoDisplayNoWindow)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // --integer and --renderer belong to the window, so either must choose it without --screen.
    for (auto args : {std::vector<std::string>{"--screen", "window"}, std::vector<std::string>{"--integer"},
                      std::vector<std::string>{"--renderer=software"}}) {
        test::Ran r = test::run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("window"), std::string::npos) << r.err;
        // Standard output is captured here too, so a run that had wrongly chosen the terminal
        // would give itself away with this message.
        EXPECT_EQ(r.err.find("not a terminal"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A display named but unusable: what SDL's libraries print while SDL looks for one stays
// out of the way, and only quoren's own lines reach standard error.
TEST(CommandLine, UnusableDisplayOnlyOwnWords)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string saved_runtime = runtime ? runtime : "";
    unsetenv("XDG_RUNTIME_DIR");
    setenv("DISPLAY", ":4243", 1);
    setenv("WAYLAND_DISPLAY", "quoren-test-no-such-display", 1);
    // `lines` is how many lines standard error must hold. The second entry passes no options, so
    // the program picks the screen itself and must be as brief as when the window is asked for.
    struct {
        std::vector<std::string> args;
        size_t lines;
    } cases[] = {{{"--screen", "window"}, 1}, {{}, 1}};
    for (auto& c : cases) {
        test::Ran r = test::run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(size_t(std::count(r.err.begin(), r.err.end(), '\n')), c.lines) << r.err;
        std::istringstream lines(r.err);
        // The count alone could be met by a library's line standing in for the program's own, so
        // the prefix is checked line by line.
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.starts_with("quoren: ")) << line;
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (runtime)
        setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
}

// Checks that the help names the options listed here and fits a terminal of 80 columns. Then both
// options must report a failed write: output that goes nowhere has to end in status 1, not in a
// silent success.
TEST(CommandLine, HelpAndVersion)
{
    test::Ran help = test::run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--record", "--scale", "--passes", "--frames", "--screen", "--colors", "--cell-size", "--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    std::istringstream lines(help.out);
    // At most 79 characters, so that a line does not touch the last column and wrap.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LT(line.size(), 80u) << line;
    test::Ran version = test::run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("quoren ")) << version.out;
    for (const char* option : {"--help", "--version"}) {
        // Writes to /dev/full fail with "no space left". Output that is buffered may not meet the
        // error until it is flushed, so the program has to check that step as well before it picks
        // its status.
        test::Ran full = test::run({option}, nullptr, "/dev/full");
        EXPECT_EQ(full.status, 1) << option;
        EXPECT_TRUE(full.err.starts_with("quoren: cannot write to standard output")) << full.err;
        // Here there is no standard output at all, a different failure from a full device, and the
        // message must say so word for word.
        test::Ran closed = test::run({option}, nullptr, test::closed_output);
        EXPECT_EQ(closed.status, 1) << option;
        EXPECT_EQ(closed.err, "quoren: cannot write to standard output: it is closed\n") << option;
    }
}

// The window on SDL's display-less driver, which saves each frame it is given to the folder it
// runs in, with `font` as its console font and at most 30 s to live. With `until_shown`, it
// is stopped (SIGTERM) once its first frame is saved. Its status, standard error and the most
// memory it held.
struct FontRun {
    int status = -1;
    std::string err;
    // In kilobytes, the unit Linux uses for ru_maxrss.
    long peak_kb = 0;
};

// Forks by hand because it needs more than test::run gives: an alarm on the child, a signal sent
// while it runs, and its own memory use. The child sets up its environment and files and then
// becomes the program; the parent may wait for the first frame, then collects the status and reads
// the error file.
FontRun window_with_font(const std::string& font, const TempDir& dir, bool until_shown)
{
    std::string err_file = dir / "err";
    pid_t pid = fork();
    // The variables are set after the fork, so they reach the program without changing the
    // environment of the test process.
    if (pid == 0) {
        setenv("QUOREN_FONT", font.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);
        setenv("DISPLAY", ":4244", 1);
        unsetenv("WAYLAND_DISPLAY");
        int null = open("/dev/null", O_RDWR), err = open(err_file.c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        // The saved frames land in the working directory, where the parent looks for them. _exit
        // leaves at once, without running the exit handlers or flushing the buffers copied from
        // the test process.
        if (chdir(dir.path.c_str()) != 0)
            _exit(126);
        // A pending alarm is kept across exec but not inherited through fork, so it is set here.
        // Unless the program handles SIGALRM, it is ended by it and the status becomes 128 + 14 =
        // 142.
        alarm(30);
        test::exec({QUOREN_EXE, "--screen", "window"});
    }
    if (until_shown) {
        // The 20 s wait ends before the child's 30 s alarm. A miss is noted without leaving the
        // function, so the child is still stopped and collected below.
        EXPECT_TRUE(test::eventually([&] { return fs::exists(dir.path / "SDL_window1-00000001.bmp"); }, 20))
            << "no frame shown";
        kill(pid, SIGTERM);
    }
    FontRun r;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, whereas getrusage for children would give the
    // largest peak of those collected so far.
    wait4(pid, &status, 0, &usage);
    // The shell's convention: an exit gives its own status and a death by signal 128 plus its
    // number, so a child killed by SIGTERM, 15, gives 143.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peak_kb = usage.ru_maxrss;
    std::ifstream err(err_file);
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    return r;
}

// A console font is a regular file: a device, a FIFO (which nobody writes) or a folder is
// refused at once, named; a font followed by 256 MiB of compressed zeros is read only as far
// as its header says, and the window shows it with little memory.
TEST(CommandLine, ConsoleFontReadWithinItsBound)
{
    TempDir dir;
    // Opening a FIFO for reading normally blocks until someone opens it for writing. A program
    // that did so here would hang until the alarm and show 142 instead of 1.
    ASSERT_EQ(mkfifo((dir / "fifo.psf").c_str(), 0600), 0);
    fs::create_directory(dir.path / "folder.psf");
    // clang-format off
    struct { std::string font, kind; } refused[] = {
        {"/dev/zero", "a device"},
        {dir / "fifo.psf", "a FIFO"},
        {dir / "folder.psf", "a folder"},
    };
    // clang-format on
    for (auto& c : refused) {
        // A fresh folder for each run keeps its error file and saved frames apart from those of
        // the others.
        TempDir run;
        FontRun r = window_with_font(c.font, run, false);
        EXPECT_EQ(r.status, 1) << c.font;
        EXPECT_EQ(r.err, "quoren: the console font " + c.font + " is " + c.kind + ", not a regular file\n");
        // /dev/zero has no end, so a program that read it before looking at its kind would keep
        // growing. The limit is 100 MiB, counted in kilobytes.
        EXPECT_LT(r.peak_kb, 100 * 1024) << c.font;
    }

    std::string bomb = dir / "bomb.psf.gz";
    gzFile gz = gzopen(bomb.c_str(), "wb1");
    ASSERT_TRUE(gz);
    // The third byte announces a Unicode table after the glyphs, so the font proper is 4 + 256 *
    // 16 = 4100 bytes and the zeros start where the table should be. Entries in such a table end
    // with FFFF, which zeros do not contain, so looking for the end would run through the whole
    // file.
    std::vector<uint8_t> font = {0x36, 0x04, 0x02, 16};  // 256 glyphs and a table
    for (int g = 0; g < 256; g++)
        font.insert(font.end(), 16, uint8_t(g));
    std::vector<uint8_t> zeros(1 << 20);
    ASSERT_EQ(gzwrite(gz, font.data(), unsigned(font.size())), int(font.size()));
    for (int mib = 0; mib < 256; mib++)
        ASSERT_EQ(gzwrite(gz, zeros.data(), unsigned(zeros.size())), int(zeros.size()));
    ASSERT_EQ(gzclose(gz), Z_OK);
    // Checked after gzclose, which writes out what is still buffered. The file stays under 2 MiB
    // while it unpacks to over 256 MiB, so its size on disk gives no warning.
    ASSERT_LT(fs::file_size(bomb), 2u << 20);
    TempDir run;
    // A window that opens goes on running, so this run is stopped after its first frame.
    FontRun r = window_with_font(bomb, run, true);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.status, 128 + SIGALRM) << "still reading the font after 30 s";
    // Well below the 256 MiB of zeros, so unpacking the whole file into memory would fail here.
    EXPECT_LT(r.peak_kb, 100 * 1024);
}

}

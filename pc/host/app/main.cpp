// SPDX-License-Identifier: MIT
// The host's process entry: reads the command line, picks the screen, boots the emulated PC
// and runs the demo on it.
#include "live_rate.h"
#include "machine/machine.h"
#include "options.h"
#include "process/end_signals.h"
#include "record/recorder.h"
#include "terminal/terminal_screen.h"
#include "text/visible.h"
#include "window/display.h"
#include "window/window_screen.h"
#include "x11/terminal_cells.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Every message of the program goes to standard error through here, one line each. Messages
// carry names, values and library errors from outside: shown visible, none can drive the terminal.
void say(std::string_view message) { std::fprintf(stderr, "quoren: %s\n", host::visible(message).c_str()); }

// Descriptors 0 to 2 closed at start would be taken by the first files opened: each is opened
// on /dev/null. Returns whether standard output was closed.
bool open_standard_descriptors()
{
    bool stdout_closed = false;
    for (int fd = 0; fd < 3; fd++)
        if (fcntl(fd, F_GETFD) < 0) {
            stdout_closed = stdout_closed || fd == STDOUT_FILENO;
            if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
                _exit(1);
        }
    return stdout_closed;
}

// Standard output buffered by stdio, written out: a full disk, a closed pipe or a standard
// output closed before the start (what was asked for went nowhere) is an error.
int flushed_stdout(bool was_closed)
{
    if (was_closed) {
        say("cannot write to standard output: it is closed");
        return 1;
    }
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    say(std::string("cannot write to standard output: ") + std::strerror(errno));
    return 1;
}

int record(const host::Options& o)
{
    host::RecordJob job;
    job.file = *o.record;
    job.format = o.format;
    job.size = host::picture_size(job.format, o.scale);
    job.passes = o.passes.value_or(0);
    job.frames = o.frames.value_or(511);
    job.progress = isatty(STDERR_FILENO);
    job.rate = host::choose_rate(o.rate, 0).rate;
    try {
        host::Recorder recorder(job);
        host::Machine machine(host::Clock::virtual_time(job.rate), recorder);
        machine.run();
        recorder.finish();
    } catch (const host::Exit& e) {
        return e.status;
    }
    return 0;
}

std::optional<host::term::Colours> colours(host::ColourChoice c)
{
    switch (c) {
    case host::ColourChoice::palette: return host::term::Colours::palette;
    case host::ColourChoice::truecolor: return host::term::Colours::truecolor;
    case host::ColourChoice::xterm256: return host::term::Colours::xterm256;
    case host::ColourChoice::sixel: return host::term::Colours::sixel;
    case host::ColourChoice::kitty: return host::term::Colours::kitty;
    default: return std::nullopt;
    }
}

// A terminal that tells no cell size has them measured in its X window.
std::optional<host::term::CellPixels> cells_in_x11_window(int cols, int rows,
                                                          const std::function<void(std::string_view)>& write)
{
    if (auto c = host::x11::cells_in_window(cols, rows, write))
        return host::term::CellPixels{c->width, c->height};
    return std::nullopt;
}

host::term::TerminalOptions cells(const host::Options& o, bool sole_source)
{
    std::optional<host::CellSize> fallback = host::default_cell_size();
    return {.sole_source = sole_source,
            .cell_shape = o.cell_size ? std::optional(o.cell_size->shape()) : std::nullopt,
            .default_shape = fallback ? std::optional(fallback->shape()) : std::nullopt,
            .images = o.colours != host::ColourChoice::cells,
            .measure_cells = cells_in_x11_window};
}

// Runs the demo live on `screen` with the retrace at the rate chosen for it (`refresh` is the
// display's, 0 where it tells none), returning the exit status.
int run_demo(host::Screen& screen, host::StepStats& stats, const host::RateChoice& rate, int refresh)
{
    host::ChosenRate chosen = host::choose_rate(rate, refresh);
    stats.timing(chosen.said);
    stats.step_period(2e3 / chosen.rate.hz());
    host::Machine machine(host::Clock::real(chosen.rate), screen);
    int status = 0;
    try {
        machine.run();
    } catch (const host::Exit& e) {
        status = e.status;
    }
    stats.end(host::Clock::Real::now());
    stats.count_dropped_keys(machine.keys().dropped());
    return status;
}

bool dumb_terminal()
{
    const char* term = std::getenv("TERM");
    return term && !std::strcmp(term, "dumb");
}

int terminal(const host::Options& o)
{
    if (!isatty(STDOUT_FILENO)) {
        say("standard output is not a terminal, so there is nowhere to show the demo; "
            "use --record FILE.png, .gif, .mp4 or .webm to write it to a file");
        return 1;
    }
    if (dumb_terminal()) {
        say("this terminal (TERM=dumb) has no cursor movement or colours to show the picture with; "
            "run quoren in a terminal emulator, or use --record FILE.png, .gif, .mp4 or .webm");
        return 1;
    }
    host::StepStats stats;
    int status;
    {
        host::term::TerminalScreen screen(colours(o.colours), stats, cells(o, true));
        status = run_demo(screen, stats, o.rate, 0);
    }
    // Once the screen has given the terminal back.
    if (o.stats)
        std::fprintf(stderr, "%s\n", host::visible(stats.summary()).c_str());
    return status;
}

// A renderer this build does not have is named with those it has.
void check_renderer(const std::string& name)
{
    std::vector<std::string> names = host::window::renderer_names();
    if (std::find(names.begin(), names.end(), name) != names.end())
        return;
    std::string known;
    for (const std::string& n : names)
        known += (known.empty() ? "" : ", ") + n;
    throw host::UsageError("there is no renderer \"" + host::visible(name) + "\"; there are " + host::visible(known));
}

using Given = host::window::WindowOptions::Given;

// The X window to draw in instead of a window of quoren's own, if any: the one --window-id
// names; a screen saver's (XSCREENSAVER_WINDOW), with --root or where no option chose a
// screen; else, with --root, the root window.
std::optional<Given> given_window(const host::Options& o)
{
    if (o.window_id) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", *o.window_id);
        return Given{*o.window_id, std::string("the window ") + hex};
    }
    const char* saver = std::getenv("XSCREENSAVER_WINDOW");
    if (saver && *saver && (o.root || o.screen == host::ScreenKind::best))
        return Given{host::window_id_of(saver, "XSCREENSAVER_WINDOW"),
                     "the screen saver's window (XSCREENSAVER_WINDOW=" + host::visible(saver) + ")"};
    if (o.root)
        return Given{0, "the root window"};
    return std::nullopt;
}

int window(const host::Options& o, std::optional<Given> given)
{
    check_renderer(o.renderer);
    host::StepStats stats;
    int status;
    {
        // The terminal the demo was started from shows the banner; the window gives keys too.
        // A given window is drawn in as a screen saver's hack: no banner, nothing read.
        std::optional<host::term::TerminalScreen> console;
        if (isatty(STDOUT_FILENO) && !given)
            console.emplace(colours(o.colours), stats, cells(o, false));
        host::window::WindowOptions options{o.fullscreen, o.integer, o.renderer, std::move(given), nullptr};
        // The window opens after the banner: where it cannot, the terminal goes on with the demo.
        if (console && o.screen == host::ScreenKind::best && !dumb_terminal())
            options.fall_back = [&console](const std::string& why) {
                say(why + "; showing the demo in the terminal instead");
                console->become_sole_source();
            };
        host::window::WindowScreen screen(options, console ? &*console : nullptr, stats);
        // Only --rate display asks the display before the banner.
        int refresh = o.rate.kind == host::RateChoice::display ? screen.refresh_rate() : 0;
        status = run_demo(screen, stats, o.rate, refresh);
    }
    if (o.stats)
        std::fprintf(stderr, "%s\n", host::visible(stats.summary()).c_str());
    return status;
}

int live(const host::Options& o)
{
    using host::window::DisplayKind;
    if (o.screen == host::ScreenKind::terminal)
        return terminal(o);
    if (std::optional<Given> given = given_window(o))
        return window(o, std::move(given));
    bool here = isatty(STDOUT_FILENO);
    if (o.screen == host::ScreenKind::best && host::window::named_display() == DisplayKind::none) {
        if (here)
            return terminal(o);
        // Started from a launcher with no display: there is no terminal to fall back to.
        say("there is no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set) and standard "
            "output is not a terminal, so there is nowhere to show the demo; use --record FILE.png, .gif, .mp4 or "
            ".webm to write it to a file");
        return 1;
    }
    return window(o, std::nullopt);
}

}

int main(int argc, char** argv)
{
    bool stdout_closed = open_standard_descriptors();
    try {
        host::Options o = host::parse(std::vector<std::string>(argv + 1, argv + argc));
        if (o.help || o.version) {
            std::fputs(o.help ? host::usage : "quoren " QUOREN_VERSION "\n", stdout);
            return flushed_stdout(stdout_closed);
        }
        host::process::EndSignals signals(o.record ? host::process::BrokenPipe::ignored
                                                   : host::process::BrokenPipe::ends);
        // SDL's own handlers would make SIGINT and SIGTERM a request to quit, and keep others'.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        return o.record ? record(o) : live(o);
    } catch (const host::term::TerminalGone& e) {
        // The status a hang-up gives where SIGHUP is not ignored.
        say(e.what());
        return 128 + SIGHUP;
    } catch (const host::UsageError& e) {
        say(std::string(e.what()) + " (see quoren --help)");
        return 2;
    } catch (const std::exception& e) {
        say(e.what());
        return 1;
    }
}

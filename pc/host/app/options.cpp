// SPDX-License-Identifier: MIT
#include "options.h"

#include "text/numbers.h"
#include "text/visible.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <getopt.h>

namespace host {

// Turns the command line into an Options, or throws a UsageError, which main prints before exiting
// with status 2. getopt_long walks the arguments and gives an Id for an option it knows; parse
// then stores the value, through a reader that checks it where its form is limited. Two pointers
// remember the last option that belongs to the terminal or to the window. After the loop they
// serve to refuse options that do not fit together, then to choose the screen.
const char* const usage =
    "Usage: quoren [OPTION]...\n"
    "A 320 x 200, 256-colour VGA palette-cycling demo.\n"
    "With no option it runs live on the best screen available.\n"
    "\n"
    "Recording (runs headless, as fast as the computer can):\n"
    "  --record FILE    FILE.png: the still picture; FILE.gif, FILE.mp4, FILE.webm:\n"
    "                   one full palette cycle, looping\n"
    "  --scale N        a 4:3 picture of 320N x 240N, N from 1 to 8 (default:\n"
    "                   320 x 200 for PNG and GIF, 960 x 720 for video)\n"
    "  --passes N       with a PNG: the picture after N palette steps (default 0)\n"
    "  --frames N       with an animation: N frames (default 511, one seamless loop)\n"
    "\n"
    "Showing it live:\n"
    "  --screen NAME    terminal or window (default: the window where a display\n"
    "                   works, else the terminal); with both DISPLAY and\n"
    "                   WAYLAND_DISPLAY set the window goes to the X server, as SDL\n"
    "                   2 tries X11 first (in a Wayland session that is Xwayland);\n"
    "                   SDL_VIDEODRIVER=wayland chooses Wayland\n"
    "  --colors MODE    how the terminal shows the picture: as an image, sixel or\n"
    "                   kitty (its graphics protocol); in cells, palette, truecolor\n"
    "                   or 256; or cells, the best cells it shows (default: what\n"
    "                   the terminal shows, an image where it draws them)\n"
    "  --cell-size WxH  a terminal cell's size in pixels, for the picture's 4:3\n"
    "                   (default: what the terminal says, else QUOREN_CELL_SIZE)\n"
    "  --fullscreen     start the window fullscreen (Alt+Enter toggles it)\n"
    "  --integer        the window's picture in whole multiples of 320 x 240 only\n"
    "  --renderer NAME  how the window draws: auto, software (no OpenGL), opengl (a\n"
    "                   palette shader) or another of SDL's renderers\n"
    "  --rate RATE      the retrace's rate: vga (70.086 Hz, the default), display\n"
    "                   (its refresh divided by the whole number that comes\n"
    "                   nearest 70.086 Hz, for even motion) or N hertz, 1 to 1000;\n"
    "                   a recording takes vga or N\n"
    "  --root           draw in the root window, as the desktop's background; in\n"
    "                   a screen saver (XSCREENSAVER_WINDOW set), in its window\n"
    "  --window-id ID   draw in the X window ID (decimal, or hex as 0x...)\n"
    "  --stats          at exit, print palette-step timing on standard error\n"
    "\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n";

namespace {

// What getopt_long returns. help is the letter h, so -h and --help reach the same case; the rest
// count up from 256, clear of character codes and of the ':' and '?' that report a fault.
enum Id {
    help = 'h',
    version = 256,
    record,
    scale,
    passes,
    frames,
    screen,
    colors,
    cell_size,
    fullscreen,
    integer,
    renderer,
    stats,
    rate,
    root,
    window_id
};

// The null third field makes getopt_long return the last one, the Id. The all-null row ends the
// table for getopt_long and for the loops in find and refuse. An option with a row but no case in
// parse would land in refuse.
constexpr option long_options[] = {
    {"help", no_argument, nullptr, help},
    {"version", no_argument, nullptr, version},
    {"record", required_argument, nullptr, record},
    {"scale", required_argument, nullptr, scale},
    {"passes", required_argument, nullptr, passes},
    {"frames", required_argument, nullptr, frames},
    {"screen", required_argument, nullptr, screen},
    {"colors", required_argument, nullptr, colors},
    {"cell-size", required_argument, nullptr, cell_size},
    {"fullscreen", no_argument, nullptr, fullscreen},
    {"integer", no_argument, nullptr, integer},
    {"renderer", required_argument, nullptr, renderer},
    {"stats", no_argument, nullptr, stats},
    {"rate", required_argument, nullptr, rate},
    {"root", no_argument, nullptr, root},
    {"window-id", required_argument, nullptr, window_id},
    {nullptr, 0, nullptr, 0},
};

// Null where no row has the Id. The loop stops at the ending row before comparing its 0, so
// find(0) is null too, which refuse relies on.
const option* find(int id)
{
    for (const option* o = long_options; o->name; o++)
        if (o->val == id)
            return o;
    return nullptr;
}

std::string name_of(int id)
{
    const option* o = find(id);
    return o ? std::string("--") + o->name : "-" + visible(std::string(1, char(id)));
}

// The range includes both ends. from_chars skips no spaces and takes no plus sign, and the tests
// of end refuse anything after the digits, so 3x is not read as 3.
long number(int id, const std::string& value, long least, long most)
{
    long n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    std::string bad = "invalid value '" + visible(value) + "' for " + name_of(id) + ": ";
    // For --scale, 9 is over 8 and so too large, while 9x goes on to the next test as no number. A
    // value past a long's range leaves n at 0, so only ec tells of it.
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && end == value.data() + value.size() && n > most))
        throw UsageError(bad + "too large (at most " + std::to_string(most) + ")");
    if (ec != std::errc() || end != value.data() + value.size() || n < least)
        throw UsageError(bad + "expected a whole number of at least " + std::to_string(least));
    return n;
}

// The match is exact, case included. known gathers the names passed over, so it holds the whole
// table by the time the message needs it.
template <class T, size_t N>
T choice(int id, const std::string& value, const std::pair<const char*, T> (&names)[N])
{
    std::string known;
    for (auto& [name, v] : names) {
        if (value == name)
            return v;
        known += known.empty() ? name : std::string(", ") + name;
    }
    throw UsageError("invalid value '" + visible(value) + "' for " + name_of(id) + ": expected one of " + known);
}

// best is left out, so --screen cannot ask for it: check_fit and chosen_screen take best to mean
// that --screen was not given.
constexpr std::pair<const char*, ScreenKind> screens[] = {{"terminal", ScreenKind::terminal},
                                                          {"window", ScreenKind::window}};
constexpr std::pair<const char*, ColourChoice> colour_modes[] = {
    {"cells", ColourChoice::cells},  {"palette", ColourChoice::palette}, {"truecolor", ColourChoice::truecolor},
    {"256", ColourChoice::xterm256}, {"sixel", ColourChoice::sixel},     {"kitty", ColourChoice::kitty}};
constexpr std::pair<const char*, RecordFormat> formats[] = {{".png", RecordFormat::png},
                                                            {".gif", RecordFormat::gif},
                                                            {".mp4", RecordFormat::mp4},
                                                            {".webm", RecordFormat::webm}};

// hz is filled in only for the hertz kind, the one case where choose_rate reads it.
RateChoice rate_of(const std::string& value)
{
    if (value == "vga")
        return {RateChoice::vga};
    if (value == "display")
        return {RateChoice::display};
    std::optional<int> hz = whole_number(value);
    if (!hz || *hz < 1 || *hz > 1000)
        throw UsageError("invalid value '" + visible(value) +
                         "' for --rate: expected vga, display or a whole number of hertz from 1 to 1000");
    return {RateChoice::hertz, *hz};
}

// Goes by the name's ending, whatever its case: LOOP.GIF gives .GIF, then .gif. A file called just
// .gif has no extension to std::filesystem, so it is refused.
RecordFormat format_of(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (auto& [name, f] : formats)
        if (ext == name)
            return f;
    throw UsageError("cannot record to " + visible(file.string()) + ": the file must end in .png, .gif, .mp4 or .webm");
}

// What getopt_long could not take, said in words: `arg` is the argument at fault.
[[noreturn]] void refuse(int result, int id, const std::string& arg)
{
    // The colon that starts parse's short-option string makes a missing value come back as ':'
    // instead of '?', with the option's Id in optopt.
    if (result == ':')
        throw UsageError("option " + name_of(id) + " needs a value");
    if (!arg.starts_with("--"))
        throw UsageError("unknown option -" + visible(std::string(1, char(id))));
    // For a long option glibc sets optopt to the Id when a flag was given a value, as in
    // --stats=1, and to 0 when the name is unknown or ambiguous.
    if (find(id))
        throw UsageError("option " + name_of(id) + " takes no value");
    std::string given = visible(arg.substr(0, arg.find('=')));
    std::string matches;
    for (const option* o = long_options; o->name; o++)
        if (std::string_view(o->name).starts_with(given.substr(2)))
            matches += std::string(matches.empty() ? "" : ", ") + "--" + o->name;
    // A comma means at least two names: --re could be --record or --renderer. A beginning that
    // fits one name alone is taken by getopt_long as that option.
    if (matches.find(',') != std::string::npos)
        throw UsageError("option " + given + " is ambiguous: it could be " + matches);
    throw UsageError("unknown option " + given);
}

// Refuses options that cannot apply together: one that belongs to one screen where another
// runs, or one that belongs to a kind of recording with another.
void check_fit(const Options& o, const char* terminal_option, const char* window_option)
{
    if (o.record) {
        if (terminal_option || window_option || o.stats || o.screen != ScreenKind::best)
            throw UsageError(std::string(terminal_option ? terminal_option
                                         : window_option ? window_option
                                         : o.stats       ? "--stats"
                                                         : "--screen") +
                             " is for showing the demo live, not for a recording");
        // A recording calls choose_rate with a refresh of 0, so without this test display would
        // quietly give it 60 Hz.
        if (o.rate.kind == RateChoice::display)
            throw UsageError(
                "--rate display is for showing the demo live: a recording has no display, so give it "
                "--rate vga or a number of hertz");
        if (!o.animated() && o.frames)
            throw UsageError("--frames goes with an animated recording (.gif, .mp4 or .webm), not a .png");
        if (o.animated() && o.passes)
            throw UsageError("--passes goes with a .png recording");
        return;
    }
    // These are optionals, so --passes 0 counts as given and is refused too.
    if (o.passes || o.frames || o.scale)
        throw UsageError(std::string(o.passes   ? "--passes"
                                     : o.frames ? "--frames"
                                                : "--scale") +
                         " goes with --record");
    if (terminal_option && window_option)
        throw UsageError(std::string(terminal_option) + " is for the terminal and " + window_option +
                         " for the window: give one");
    if (terminal_option && o.screen == ScreenKind::window)
        throw UsageError(std::string(terminal_option) + " is for the terminal screen, not the window");
    if (window_option && o.screen == ScreenKind::terminal)
        throw UsageError(std::string(window_option) + " is for the window, not the terminal screen");
    // Both options set window_option, which keeps only the later one, so the pair has to be found
    // from the options themselves.
    if (o.root && o.window_id)
        throw UsageError("--root and --window-id each name a window to draw in: give one");
    if (o.given_window() && (o.fullscreen || o.renderer != "auto"))
        throw UsageError(std::string(o.fullscreen ? "--fullscreen" : "--renderer") +
                         " is for a window of quoren's own, not one it is given to draw in (" +
                         (o.root ? "--root" : "--window-id") + ")");
}

// The screen the options choose: the one --screen names, else the one an option belongs to.
ScreenKind chosen_screen(const Options& o, const char* terminal_option, const char* window_option)
{
    // --screen wins, as check_fit has already refused an option for the other screen. Otherwise
    // --colors 256 gives the terminal and --root the window; with neither, best stays for live to
    // settle.
    if (o.screen != ScreenKind::best)
        return o.screen;
    return terminal_option ? ScreenKind::terminal : window_option ? ScreenKind::window : ScreenKind::best;
}

}

unsigned long window_id_of(const std::string& value, const std::string& what)
{
    bool hex = value.starts_with("0x") || value.starts_with("0X");
    // from_chars takes no 0x, so the prefix is cut off and sets the base instead: 0x1a is read as
    // 1a in base 16, which is 26. Plain 1a is refused.
    std::string_view digits = std::string_view(value).substr(hex ? 2 : 0);
    unsigned long id = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id, hex ? 16 : 10);
    // X resource ids have 29 bits; 0 is None.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || id == 0 || id > 0x1fffffff)
        throw UsageError("invalid value '" + visible(value) + "' for " + what +
                         ": expected an X window's id, in decimal or as 0x and hex digits (as xwininfo shows it)");
    return id;
}

CellSize cell_size_of(const std::string& value, const std::string& what)
{
    CellSize c;
    size_t x = value.find('x');
    auto whole = [](std::string_view s, int& n) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        return ec == std::errc() && end == s.data() + s.size() && n >= 1 && n <= 1000;
    };
    // The npos test has to come first: npos + 1 wraps to 0, so without an x both halves would be
    // the whole text and 12 would pass as 12 by 12.
    if (x == std::string::npos || !whole(std::string_view(value).substr(0, x), c.width) ||
        !whole(std::string_view(value).substr(x + 1), c.height))
        throw UsageError("invalid value '" + visible(value) + "' for " + what +
                         ": expected a cell's width and height in pixels, each from 1 to 1000, as 8x17");
    return c;
}

// Unset and empty both mean no default; a bad value throws, naming the variable. main asks for it
// when it sets up a terminal screen, so --help and recordings do not meet that error.
std::optional<CellSize> default_cell_size()
{
    const char* v = std::getenv("QUOREN_CELL_SIZE");
    if (!v || !*v)
        return std::nullopt;
    return cell_size_of(v, "QUOREN_CELL_SIZE");
}

// Throws at the first fault; an option given twice keeps its last value. getopt_long holds its
// place in globals, so two calls must not overlap.
Options parse(const std::vector<std::string>& args)
{
    // getopt_long starts reading after argv[0], so the program's name fills that place.
    std::vector<std::string> words{"quoren"};
    words.insert(words.end(), args.begin(), args.end());
    // getopt_long wants writable char pointers. These point into the strings of words, so words
    // must not change while argv is in use.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = int(words.size());

    Options o;
    // Null until such an option is seen. Each serves both as a flag and as the name that check_fit
    // puts in its messages.
    const char* terminal_option = nullptr;
    const char* window_option = nullptr;
    opterr = 0;  // the messages below name the fault in this program's words
    optind = 0;  // glibc: start afresh, so parse can be called more than once
    for (int id; (id = getopt_long(argc, argv.data(), ":h", long_options, nullptr)) != -1;) {
        // optarg is null for an option without a value, and a std::string must not be built from
        // null.
        std::string value = optarg ? optarg : "";
        switch (id) {
        case help: o.help = true; break;
        case version: o.version = true; break;
        case stats: o.stats = true; break;
        case rate: o.rate = rate_of(value); break;
        case root: o.root = true, window_option = "--root"; break;
        case window_id: o.window_id = window_id_of(value, "--window-id"), window_option = "--window-id"; break;
        case fullscreen: o.fullscreen = true, window_option = "--fullscreen"; break;
        case integer: o.integer = true, window_option = "--integer"; break;
        // Any name is taken here; check_renderer in main compares it with the renderers there are.
        case renderer: o.renderer = value, window_option = "--renderer"; break;
        // The ending is judged only after the loop, so --help still shows the help beside a file
        // name that cannot be recorded to.
        case record: o.record = value; break;
        case screen: o.screen = choice(id, value, screens); break;
        case colors: o.colours = choice(id, value, colour_modes), terminal_option = "--colors"; break;
        case cell_size: o.cell_size = cell_size_of(value, "--cell-size"), terminal_option = "--cell-size"; break;
        case scale: o.scale = int(number(id, value, 1, 8)); break;
        case passes: o.passes = number(id, value, 0, LONG_MAX); break;
        case frames: o.frames = number(id, value, 1, LONG_MAX); break;
        default: refuse(id, optopt, argv[size_t(optind - 1)]);
        }
    }
    if (optind < argc)
        throw UsageError("unexpected argument " + visible(words[size_t(optind)]));
    // --help and --version skip the checks across options, though a bad value has already thrown
    // in the loop.
    if (!o.help && !o.version) {
        if (o.record)
            o.format = format_of(*o.record);
        check_fit(o, terminal_option, window_option);
        o.screen = chosen_screen(o, terminal_option, window_option);
    }
    return o;
}

}

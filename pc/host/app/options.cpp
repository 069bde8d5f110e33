#include "options.h"

#include <charconv>

namespace host {

const char* const usage =
    "Usage: quoren [OPTION]...\n"
    "A 320 x 200, 256-colour VGA palette-cycling demo.\n"
    "With no option it runs live on the best screen available.\n"
    "\n"
    "  --record FILE.png   write the still picture as an indexed PNG\n"
    "  --record FILE.gif   write one full palette cycle as a looping animated GIF\n"
    "  --passes N          with a PNG: the picture after N palette steps (default 0)\n"
    "  --frames N          with a GIF: record N frames (default 511, one seamless loop)\n"
    "  --screen NAME       where to show the demo: terminal or window (default: the best available)\n"
    "  --colors MODE       terminal colours: palette, truecolor or 256 (default: what the terminal supports)\n"
    "  --fullscreen        start the window fullscreen (Alt+Enter toggles it)\n"
    "  --integer           scale the window's picture by whole multiples of 320 x 240 only\n"
    "  --renderer NAME     the window's SDL renderer: auto, software, opengl, ... (default auto)\n"
    "  --stats             at exit, print palette-step timing on standard error\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n";

namespace {

long number(const std::string& option, const std::string& value, long least)
{
    long n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size() || n < least)
        throw UsageError("invalid value '" + value + "' for " + option + ": expected a whole number of at least " +
                         std::to_string(least));
    return n;
}

template <class T, size_t N>
T choice(const std::string& option, const std::string& value, const std::pair<const char*, T> (&names)[N])
{
    std::string known;
    for (auto& [name, v] : names) {
        if (value == name)
            return v;
        known += known.empty() ? name : std::string(", ") + name;
    }
    throw UsageError("invalid value '" + value + "' for " + option + ": expected one of " + known);
}

constexpr std::pair<const char*, ScreenKind> screens[] = {{"terminal", ScreenKind::terminal}, {"window", ScreenKind::window}};
constexpr std::pair<const char*, ColourChoice> colour_modes[] = {
    {"palette", ColourChoice::palette}, {"truecolor", ColourChoice::truecolor}, {"256", ColourChoice::xterm256}};

}

Options parse(const std::vector<std::string>& args)
{
    Options o;
    for (size_t i = 0; i < args.size(); i++) {
        std::string arg = args[i], value;
        bool has_value = false;
        if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            has_value = true;
        }
        auto next = [&]() -> const std::string& {
            if (!has_value) {
                if (i + 1 >= args.size())
                    throw UsageError("option " + arg + " needs a value");
                value = args[++i];
            }
            return value;
        };
        auto flag = [&] {
            if (has_value)
                throw UsageError("option " + arg + " takes no value");
            return true;
        };
        if (arg == "--help" || arg == "-h")
            o.help = flag();
        else if (arg == "--version")
            o.version = flag();
        else if (arg == "--stats")
            o.stats = flag();
        else if (arg == "--fullscreen")
            o.fullscreen = flag();
        else if (arg == "--integer")
            o.integer = flag();
        else if (arg == "--renderer")
            o.renderer = next();
        else if (arg == "--record")
            o.record = next();
        else if (arg == "--screen")
            o.screen = choice(arg, next(), screens);
        else if (arg == "--colors")
            o.colours = choice(arg, next(), colour_modes);
        else if (arg == "--passes")
            o.passes = number(arg, next(), 0);
        else if (arg == "--frames")
            o.frames = number(arg, next(), 1);
        else
            throw UsageError(arg.starts_with("-") ? "unknown option " + arg : "unexpected argument " + arg);
    }
    if (o.record) {
        std::string ext = o.record->extension().string();
        if (ext != ".png" && ext != ".gif")
            throw UsageError("cannot record to " + o.record->string() + ": the file must end in .png or .gif");
        if (ext == ".png" && o.frames)
            throw UsageError("--frames goes with a .gif recording");
        if (ext == ".gif" && o.passes)
            throw UsageError("--passes goes with a .png recording");
    } else if (o.passes || o.frames) {
        throw UsageError(std::string(o.passes ? "--passes" : "--frames") + " goes with --record");
    }
    return o;
}

}

#include "options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

namespace host {

const char* const usage =
    "Usage: quoren [OPTION]...\n"
    "A 320 x 200, 256-colour VGA palette-cycling demo.\n"
    "With no option it runs live on the best screen available.\n"
    "\n"
    "  --record FILE.png   write the still picture as an indexed PNG\n"
    "  --record FILE.gif   write one full palette cycle as a looping animated GIF\n"
    "  --record FILE.mp4   ... as 960 x 720 H.264 video (FILE.webm: VP9)\n"
    "  --scale N           record a 4:3 picture of 320N x 240N, N from 1 to 8 (default: 320 x 200\n"
    "                      for PNG and GIF, 960 x 720 for video)\n"
    "  --passes N          with a PNG: the picture after N palette steps (default 0)\n"
    "  --frames N          with an animation: record N frames (default 511, one seamless loop)\n"
    "  --screen NAME       where to show the demo: terminal or window (default: the best available)\n"
    "  --colors MODE       terminal colours: palette, truecolor or 256 (default: what the terminal supports)\n"
    "  --fullscreen        start the window fullscreen (Alt+Enter toggles it)\n"
    "  --integer           scale the window's picture by whole multiples of 320 x 240 only\n"
    "  --renderer NAME     the window's SDL renderer: auto, software, opengl, ... (default auto)\n"
    "  --stats             at exit, print palette-step timing on standard error\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n";

namespace {

long number(const std::string& option, const std::string& value, long least, long most = LONG_MAX)
{
    long n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size() || n < least || n > most)
        throw UsageError("invalid value '" + value + "' for " + option + ": expected a whole number " +
                         (most == LONG_MAX ? "of at least " + std::to_string(least)
                                           : "from " + std::to_string(least) + " to " + std::to_string(most)));
    return n;
}

RecordFormat format_of(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    constexpr std::pair<const char*, RecordFormat> formats[] = {
        {".png", RecordFormat::png}, {".gif", RecordFormat::gif}, {".mp4", RecordFormat::mp4}, {".webm", RecordFormat::webm},
    };
    for (auto& [name, f] : formats)
        if (ext == name)
            return f;
    throw UsageError("cannot record to " + file.string() + ": the file must end in .png, .gif, .mp4 or .webm");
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
        else if (arg == "--scale")
            o.scale = int(number(arg, next(), 1, 8));
        else
            throw UsageError(arg.starts_with("-") ? "unknown option " + arg : "unexpected argument " + arg);
    }
    if (o.record) {
        o.format = format_of(*o.record);
        if (o.format == RecordFormat::png && o.frames)
            throw UsageError("--frames goes with an animated recording (.gif, .mp4 or .webm)");
        if (o.format != RecordFormat::png && o.passes)
            throw UsageError("--passes goes with a .png recording");
    } else if (o.passes || o.frames || o.scale) {
        throw UsageError(std::string(o.passes ? "--passes" : o.frames ? "--frames" : "--scale") + " goes with --record");
    }
    return o;
}

}

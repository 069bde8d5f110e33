// SPDX-License-Identifier: MIT
#include "terminal_screen.h"

#include "frame_cut.h"
#include "terminal/proof/terminfo.h"
#include "text/visible.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace host::term {

namespace {

using namespace std::chrono_literals;
constexpr auto escape_wait = 50ms;   // a lone ESC is the Esc key after this long
constexpr auto answer_wait = 300ms;  // the longest a terminal may take to answer a query
constexpr size_t slice = 1024;       // input read at one go: signals and the screen are served between slices
constexpr auto answer_lost = 2s;     // a frame's answer not come by then is taken as lost (typed over)
constexpr auto lag = 60ms;           // how far behind a terminal may be, beyond its link's delay
constexpr auto give_back_wait = 1s;  // the longest the terminal is given to take the reset at the end
constexpr auto hangup_wait = 200ms;  // how long after a hang-up the terminal may take to close

// What is sent to the terminal outside the picture; none of it has an answer but the first.
// The device-attributes request, answered CSI ? Pp ; ... c by nearly every terminal: the end of
// each round of queries.
constexpr std::string_view attributes_query = "\x1b[c";
// The alternate screen (CSI ? 1049 h), the cursor hidden (CSI ? 25 l).
constexpr std::string_view enter_screen = "\x1b[?1049h\x1b[?25l";
// Default colours (CSI 0 m), the screen cleared (CSI 2 J), the cursor home (CSI H).
constexpr std::string_view clear_screen = "\x1b[0m\x1b[2J\x1b[H";
// Back: cleared as above, the cursor shown (CSI ? 25 h), the normal screen (CSI ? 1049 l).
constexpr std::string_view leave_screen = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?1049l";
// Synchronized output (mode 2026): a frame begun, and ended (shown).
constexpr std::string_view begin_frame = "\x1b[?2026h", end_frame = "\x1b[?2026l";

timespec until(Clock::Real::time_point deadline)
{
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::Real::now()).count();
    ns = std::max<int64_t>(ns, 0);
    return {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
}

bool truecolor_env()
{
    const char* c = std::getenv("COLORTERM");
    return c && (!std::strcmp(c, "truecolor") || !std::strcmp(c, "24bit"));
}

// Why cells of the 256 colours show coarse inside GNU screen, if they do: screen maps each
// colour to the nearest of those its own TERM's terminfo entry has, which are 8 where the
// terminal outside said TERM=xterm.
std::string coarse_colours()
{
    const char* term = std::getenv("TERM");
    if (!term)
        return "";
    std::optional<int> n = terminfo_colours(terminfo_entry(term));
    if (!n || *n >= 256)
        return "";
    return "GNU screen shows " + std::to_string(*n) + " colours here (TERM=" + host::visible(term) +
           "): run it in a terminal whose TERM has 256 colours, as xterm-256color has";
}

// Eterm answers no query that names it (not even the device attributes), so its name is taken
// from TERM, which it sets and which travels over SSH.
Cube cube_of_term()
{
    const char* t = std::getenv("TERM");
    return t && (!std::strncmp(t, "Eterm", 5) || !std::strncmp(t, "eterm", 5)) ? Cube::eterm : Cube::xterm;
}

// Whether the locale's character set is UTF-8. The C and POSIX locales, or none set, say
// nothing of the terminal: they are taken as UTF-8, as before any locale was looked at.
bool utf8_locale()
{
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* v = std::getenv(name);
        if (!v || !*v)
            continue;
        std::string s = v;
        if (s == "C" || s == "POSIX")
            return true;
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
    }
    return true;
}

}

TerminalScreen::TerminalScreen(std::optional<Colours> colours, StepStats& stats, TerminalOptions options)
    : in_tty_(isatty(0)), options_(options), sole_source_(options.sole_source), forced_(colours), stats_(stats)
{
}

TerminalScreen::~TerminalScreen()
{
    if (graphics_)
        give_back();
    raw_.reset();
    signals::on_fatal(-1, 0, {}, -1, nullptr);
}

void TerminalScreen::write_all(std::string_view bytes)
{
    for (;;) {
        size_t before = bytes.size();
        Sent sent = send(out_, bytes);
        stats_.wrote(before - bytes.size());
        if (sent != Sent::would_block)
            return;
        pollfd p{out_, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
}

void TerminalScreen::print(std::string_view text) { write_all(text); }

// Ctrl-C, SIGTERM and SIGHUP end the program; the destructors on the way out restore.
void TerminalScreen::check_signals()
{
    if (int sig = signals::exit_requested()) {
        // A terminal closing may send the hang-up before it closes (kitty does): a terminal
        // that is gone, or goes a moment later, is said to be closed, as when a read sees it.
        if (sig == SIGHUP && in_tty_ && sole_source_ && gone_within(hangup_wait))
            throw TerminalGone();
        throw Exit{128 + sig};
    }
    if (signals::take_stop())
        suspend();
    if (signals::take_resize() && graphics_) {
        relayout_ = true;
        stale_ = true;
    }
}

bool TerminalScreen::gone_within(std::chrono::milliseconds wait)
{
    Time end = Clock::Real::now() + wait;
    for (;;) {
        pollfd p{in_, POLLIN, 0};
        timespec t = until(end);
        int n = ppoll(&p, 1, &t, nullptr);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            return true;
        char buf[slice];
        ssize_t r = read(in_, buf, sizeof buf);
        if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN))
            return true;
    }
}

// Ctrl-Z: give the terminal back, stop, and on resuming take it again and draw anew.
void TerminalScreen::suspend()
{
    if (graphics_)
        give_back();
    if (raw_)
        raw_->restore();
    signals::stop_process();
    if (raw_)
        raw_->apply();
    if (graphics_) {
        enter();
        stale_ = true;
    }
}

// What a signal that ends the process at once must give back, as things stand now.
// `mode`: the terminal's mode to give back, where it is not yet raw.
void TerminalScreen::guard(const termios* mode)
{
    int flags = nonblocking_ ? nonblocking_->saved_flags() : fcntl(out_, F_GETFL);
    signals::on_fatal(graphics_ ? out_ : -1, flags, graphics_ ? reset_string() : std::string(), in_,
                      mode   ? mode
                      : raw_ ? &raw_->saved()
                             : nullptr);
}

// Raw input, the mode to give back guarded before it changes.
void TerminalScreen::take_input()
{
    if (!in_tty_ || raw_)
        return;
    termios mode{};
    if (tcgetattr(in_, &mode) == 0)
        guard(&mode);
    raw_.emplace(in_);
    guard();
}

// Waits until input can be read (if `input`), pending output can be written, descriptor `also`
// can be read, or the deadline. Returns whether input is ready.
bool TerminalScreen::await(Time deadline, bool input, int also)
{
    pollfd fds[3] = {
        {input && input_open_ ? in_ : -1, POLLIN, 0}, {pending_.empty() ? -1 : out_, POLLOUT, 0}, {also, POLLIN, 0}};
    timespec t = until(deadline);
    if (ppoll(fds, 3, &t, nullptr) <= 0)
        return false;
    if (fds[1].revents)
        flush();
    return fds[0].revents != 0;
}

// Keys from a file or a pipe are read only as the demo takes them, so none is lost; a
// terminal is read on, and keys typed beyond the keyboard queue's room are dropped.
bool TerminalScreen::want_input() const { return in_tty_ || decoder_.keys.empty(); }

// One slice at most, so that input that never pauses still leaves time for all else.
void TerminalScreen::read_input()
{
    char buf[slice];
    ssize_t n = read(in_, buf, sizeof buf);
    if (n > 0) {
        decoder_.feed_all(std::string_view(buf, size_t(n)));
        last_byte_ = Clock::Real::now();
        take_answers();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // A terminal read only once it is ready ends only when it is gone (closed, hung up):
        // no key can come again, and waiting for one with Enter would hide that it went.
        if (in_tty_ && sole_source_)
            throw TerminalGone();
        input_open_ = false;
        decoder_.timeout();
    }
}

// The answers to the requests sent after frames: each one a frame the terminal has taken.
void TerminalScreen::take_answers()
{
    std::erase_if(decoder_.replies, [this](const keys::Reply& r) {
        if (unanswered_.empty() || r.kind != keys::Reply::device_attributes)
            return false;
        unanswered_.pop_front();
        return true;
    });
}

void TerminalScreen::deliver(Keyboard& keys)
{
    if (decoder_.pending() && want_input() && Clock::Real::now() - last_byte_ >= escape_wait)
        decoder_.timeout();
    if (in_tty_) {
        keys.push(decoder_.keys);
        decoder_.keys.clear();
    } else {
        decoder_.keys.erase(0, keys.offer(decoder_.keys));
    }
    decoder_.replies.clear();
    if (!input_open_ && sole_source_ && keys.empty() && decoder_.keys.empty())
        keys.push('\r');
}

void TerminalScreen::poll(Keyboard& keys)
{
    take_input();
    check_signals();
    if (want_input() && await(Clock::Real::now(), true))
        read_input();
    if (stale_ && ready()) {
        stale_ = false;
        paint();
    }
    deliver(keys);
}

void TerminalScreen::idle(Time until, int also)
{
    Time wake = decoder_.pending() ? std::min(until, last_byte_ + escape_wait) : until;
    if (await(wake, want_input(), also))
        read_input();
}

// `through`: to the terminal tmux runs in, answered by it alone.
Answer TerminalScreen::ask(const std::string& query, bool through)
{
    Answer a;
    Time start = Clock::Real::now();
    std::string q = query + std::string(attributes_query);
    write_all(through ? through_tmux(q) : q);
    Time deadline = start + answer_wait;
    while (!a.complete && await(deadline, true)) {
        read_input();
        for (keys::Reply& r : decoder_.replies) {
            if (a.complete)
                break;
            if (r.kind == keys::Reply::device_attributes) {
                a.complete = true;
                a.attributes = r.text;
                a.took = Clock::Real::now() - start;
            } else {
                a.replies.push_back(std::move(r));
            }
        }
        decoder_.replies.clear();
    }
    return a;
}

// The first switch to graphics: what the terminal shows decides the colours.
void TerminalScreen::take_terminal()
{
    Size size = size_of(out_).value_or(Size{});
    if (in_tty_) {
        found_ = examine([this](const std::string& q) { return ask(q); }, forced_, truecolor_env(), size.cols,
                         size.rows, utf8_locale(), {options_.images, size.xpixel, size.ypixel});
    } else {
        found_.emplace();
        found_->colours = forced_.value_or(truecolor_env() ? Colours::truecolor : Colours::xterm256);
        found_->cells = found_->colours;
        found_->truecolor = truecolor_env();
        found_->half_blocks = utf8_locale();
    }
    // Inside tmux, the terminal it runs in may show a palette where tmux does not.
    if (in_tty_ && found_->tmux && found_->colours != Colours::palette && found_->colours != Colours::sixel &&
        found_->colours != Colours::kitty)
        examine_through_tmux([this](const std::string& q) { return ask(q, true); }, forced_, *found_);
    // Inside GNU screen (4.9 passes no 24-bit colour on, whatever COLORTERM it inherited), cells
    // of 256 colours, which it maps to the colours its TERM has.
    bool screen = found_->screen || (std::getenv("STY") && !found_->tmux);
    if (screen) {
        found_->truecolor = false;
        if (!forced_ && found_->colours == Colours::truecolor)
            found_->colours = found_->cells = Colours::xterm256;
        coarse_ = coarse_colours();
    }
    found_->cube = cube_of_term();
    // A terminal that tells no cell size (qterminal) has it measured where it shows them.
    if (in_tty_ && options_.measure_cells && !options_.cell_shape && (size.xpixel <= 0 || size.ypixel <= 0) &&
        found_->cell_width <= 0) {
        if (auto c = options_.measure_cells(size.cols, size.rows, [this](std::string_view s) { write_all(s); })) {
            found_->cell_width = c->width;
            found_->cell_height = c->height;
        }
    }
    palette_used_ = false;
    use(found_->colours);
    how_ = "colours: " + name_of(found_->colours) + (found_->half_blocks ? "" : ", cells: spaces");
    describe();
}

std::string TerminalScreen::name_of(Colours c) const
{
    switch (c) {
    case Colours::sixel: return "sixel image";
    case Colours::kitty: return "kitty image";
    case Colours::palette:
        return "palette, " + std::to_string(found_->form.per_sequence) + " a sequence" +
               (found_->through_tmux ? ", through tmux" : "");
    case Colours::truecolor: return "truecolor";
    case Colours::xterm256: return found_->cube == Cube::eterm ? "256, Eterm's" : "256";
    }
    return "";
}

void TerminalScreen::describe()
{
    stats_.describe(how_ +
                    (coarse_.empty() || images_ || found_->colours == Colours::palette ? "" : "; coarse: " + coarse_));
}

// The painter for mode `c`, in place of the one before.
void TerminalScreen::use(Colours c)
{
    found_->colours = c;
    if (images_)
        before_next_ += images_->remove();
    images_.reset();
    painter_.reset();
    if (c == Colours::sixel || c == Colours::kitty) {
        images_.emplace(c == Colours::sixel ? Protocol::sixel : Protocol::kitty,
                        found_->colour_registers > dac_entries);
        image_removal_ = images_->remove();
    } else {
        painter_.emplace(c, found_->form, found_->half_blocks, found_->cube);
        palette_used_ |= c == Colours::palette;
    }
}

// The terminal fell behind: the next cheaper mode it is proven to show, once.
void TerminalScreen::fall_back()
{
    fell_back_ = true;
    std::optional<Colours> next = cheaper(*found_, found_->colours);
    if (!next)
        return;
    use(*next);
    how_ += "; the terminal fell behind, so " + name_of(*next);
    describe();
    relayout_ = true;
    stale_ = true;
    guard();
}

std::string TerminalScreen::reset_string() const
{
    std::string s = found_ && found_->sync ? std::string(end_frame) : "";
    if (palette_used_)
        s += restore_palette(*found_);
    s += image_removal_;
    // Cleared first: where there is no alternate screen, mode 03h leaves an empty screen, as on a PC.
    return s + std::string(leave_screen);
}

void TerminalScreen::enter()
{
    write_all(enter_screen);
    nonblocking_.emplace(out_);
    relayout_ = true;
}

// The frame under way ended where it stands, and the terminal given back: what closes the
// sequence it was cut in, then the reset, and then the answers still due, all within a bound
// however slow the terminal is. Never throws: the destructor calls it.
void TerminalScreen::give_back()
{
    std::string out;
    if (pending_at_ < pending_.size()) {
        // The request that ends a frame is its last bytes: not sent, it has no answer to wait for.
        if (!unanswered_.empty())
            unanswered_.pop_back();
        if (pending_at_ > 0) {
            out = closing(std::string_view(pending_).substr(0, pending_at_));
            // A kitty image sent in chunks ends with a last, empty one.
            if (images_ && images_->protocol() == Protocol::kitty)
                out += kitty_last_chunk();
        }
    }
    pending_.clear();
    pending_at_ = 0;
    out += reset_string();
    Time deadline = Clock::Real::now() + give_back_wait;
    auto wait = [&](short events) {
        pollfd p{events == POLLIN ? in_ : out_, events, 0};
        timespec t = until(deadline);
        return ppoll(&p, 1, &t, nullptr) > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
    };
    for (std::string_view rest = out; !rest.empty();) {
        size_t before = rest.size();
        Sent sent = send(out_, rest);
        stats_.wrote(before - rest.size());
        if (sent != Sent::would_block || !wait(POLLOUT))
            break;
    }
    // Answers left unread would reach the shell as if typed.
    while (!unanswered_.empty() && in_tty_ && wait(POLLIN)) {
        char buf[slice];
        ssize_t n = read(in_, buf, sizeof buf);
        if (n <= 0 && errno != EINTR && errno != EAGAIN)
            break;
        if (n > 0) {
            decoder_.feed_all(std::string_view(buf, size_t(n)));
            take_answers();
        }
    }
    unanswered_.clear();
    nonblocking_.reset();
}

void TerminalScreen::mode(Mode m)
{
    if (m == Mode::graphics && !graphics_) {
        take_input();
        graphics_ = true;
        bool first = !painter_ && !images_;
        // The palette may be changed from here on: a fatal signal gives it back.
        if (first) {
            found_.emplace();
            palette_used_ = true;
        }
        // What a signal gives back is in place before the terminal changes.
        guard();
        enter();
        if (first)
            take_terminal();
        guard();
    } else if (m == Mode::text && graphics_) {
        graphics_ = false;
        give_back();
        raw_.reset();
        guard();
    }
}

void TerminalScreen::show(const Vga& vga, Change changed, Dots)
{
    vga_ = &vga;
    unshown_.dac |= changed.dac;
    unshown_.vram |= changed.vram;
    if (!graphics_)
        return;
    check_signals();
    bool taken = ready();
    keeping_up_.due(taken, Clock::Real::now());
    if (keeping_up_.behind() && !fell_back_ && !forced_)
        fall_back();
    if (!taken) {
        stale_ = true;
        return;
    }
    paint();
}

// How much taller than wide a cell is: as the user says, else as the terminal's size in pixels
// or its answers say, else as the user's default says; 0 where nothing says.
double TerminalScreen::shape_of(const Size& size) const
{
    if (options_.cell_shape)
        return *options_.cell_shape;
    if (size.xpixel > 0 && size.ypixel > 0 && size.cols > 0 && size.rows > 0)
        return double(size.ypixel) * size.cols / (double(size.xpixel) * size.rows);
    if (found_ && found_->cell_width > 0 && found_->cell_height > 0)
        return found_->cell_height / found_->cell_width;
    return options_.default_shape.value_or(0);
}

// What the screen says in place of the picture, if anything: a terminal too large, or too small
// for what the picture needs (`need`).
std::string TerminalScreen::notice(const Size& size, Cells need) const
{
    auto cells = [](int cols, int rows) { return std::to_string(cols) + " x " + std::to_string(rows); };
    std::string s = std::string(clear_screen) + "quoren: the terminal is too ";
    if (size.cols > max_cols || size.rows > max_rows)
        return s + "large for the picture (" + cells(size.cols, size.rows) + " cells; at most " +
               cells(max_cols, max_rows) + "); make it smaller";
    return s + "small for the picture (" + cells(size.cols, size.rows) + " cells; it needs at least " +
           cells(need.cols, need.rows) + "); make it larger";
}

// Builds the frame due from the machine's current state and sends it.
void TerminalScreen::paint()
{
    if (!vga_ || !graphics_)
        return;
    if (images_) {
        paint_image();
        return;
    }
    bool sync = found_ && found_->sync;
    std::string out = sync ? std::string(begin_frame) : "";
    out += std::exchange(before_next_, "");
    bool redraw = relayout_;
    if (relayout_) {
        relayout_ = false;
        Size size = size_of(out_).value_or(Size{});
        // Where the colours show coarse, the last row says why.
        bool say_coarse = !coarse_.empty() && painter_->colours() != Colours::palette;
        int rows = size.rows - say_coarse;
        Layout layout;
        if (size.cols <= max_cols && size.rows <= max_rows)
            layout = lay_out(size.cols, rows, shape_of(size), painter_->rows_a_cell());
        notice_ = !layout.fits();
        if (notice_) {
            Cells need = smallest_terminal(shape_of(size));
            need.rows += say_coarse;
            out += notice(size, need);
        } else {
            painter_->reset(layout, out);
            if (say_coarse)
                out += "\x1b[" + std::to_string(size.rows) + ";1H\x1b[0m" +
                       ("quoren: the colours are coarse: " + coarse_).substr(0, size_t(size.cols));
        }
    }
    if (!notice_) {
        // In palette mode a step is the palette alone: cells hold indices, and no cell changes.
        std::string cells;
        if (redraw || unshown_.vram || painter_->colours() != Colours::palette)
            painter_->cells(*vga_, cells);
        if (painter_->colours() == Colours::palette)
            painter_->palette(vga_->dac, out);
        out += cells;
    }
    if (unshown_.dac || unshown_.vram)
        stats_.shown(unshown_, Clock::Real::now());
    unshown_ = {};
    if (sync)
        out += end_frame;
    queue(std::move(out));
}

// The frame as an image: its pixels encoded again only when video memory changed.
void TerminalScreen::paint_image()
{
    std::string out = found_->sync ? std::string(begin_frame) : "";
    if (relayout_) {
        relayout_ = false;
        Size size = size_of(out_).value_or(Size{});
        // Cells of an unknown size (a forced protocol) are taken as 8 x 16 pixels.
        int cw = int(found_->cell_width), ch = int(found_->cell_height);
        cw = cw > 0 ? cw : 8;
        ch = ch > 0 ? ch : 16;
        ImageLayout layout;
        if (size.cols <= max_cols && size.rows <= max_rows)
            layout = lay_out_image(images_->protocol(), size.cols, size.rows, cw, ch);
        notice_ = !layout.fits();
        if (notice_)
            out += images_->remove() + notice(size, smallest_image_terminal(images_->protocol(), cw, ch));
        else
            images_->reset(layout, out);
    }
    if (!notice_)
        images_->frame(*vga_, unshown_.vram, out);
    if (unshown_.dac || unshown_.vram)
        stats_.shown(unshown_, Clock::Real::now());
    unshown_ = {};
    if (found_->sync)
        out += end_frame;
    queue(std::move(out));
}

// The frame is sent, and where the terminal answers the device-attributes request, that
// request after it: its answer tells that the terminal has read the whole frame.
void TerminalScreen::queue(std::string&& bytes)
{
    if (found_ && found_->answers && in_tty_) {
        bytes += attributes_query;
        unanswered_.push_back(Clock::Real::now());
    }
    pending_ = std::move(bytes);
    pending_at_ = 0;
    flush();
}

// Writes what it can of the pending frame without blocking. Returns whether all is written.
bool TerminalScreen::flush()
{
    std::string_view rest = std::string_view(pending_).substr(pending_at_);
    Sent sent = send(out_, rest);
    stats_.wrote(pending_.size() - pending_at_ - rest.size());
    pending_at_ = pending_.size() - rest.size();
    if (sent == Sent::would_block)
        return false;
    pending_.clear();
    pending_at_ = 0;
    return true;
}

// Whether the terminal has taken the frames before closely enough for another: all of the last
// written and, where it answers, no frame unanswered for longer than its link takes and a little.
bool TerminalScreen::ready()
{
    if (!flush())
        return false;
    if (unanswered_.empty())
        return true;
    auto late = Clock::Real::now() - unanswered_.front();
    if (late > found_->round_trip + answer_lost) {
        unanswered_.clear();
        return true;
    }
    return late <= found_->round_trip + lag;
}

}

#include "terminal_screen.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace host::term {

namespace {

using namespace std::chrono_literals;
constexpr auto escape_wait = 50ms;   // a lone ESC is the Esc key after this long
constexpr auto answer_wait = 300ms;  // the longest a terminal may take to answer a query

timespec until(Clock::Real::time_point deadline)
{
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::Real::now()).count();
    ns = std::max<int64_t>(ns, 0);
    return {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
}

}

TerminalScreen::TerminalScreen(std::optional<Colours> colours, StepStats& stats, TerminalOptions options)
    : in_tty_(isatty(0)), options_(options), forced_(colours), stats_(stats)
{
}

TerminalScreen::~TerminalScreen()
{
    if (graphics_)
        leave();
}

void TerminalScreen::write_all(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(out_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{out_, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n <= 0)
            return;  // the terminal is gone: nothing more can reach it
        stats_.wrote(size_t(n));
        bytes.remove_prefix(size_t(n));
    }
}

void TerminalScreen::print(std::string_view text) { write_all(text); }

// Ctrl-C, SIGTERM and SIGHUP end the program; the destructors on the way out restore.
void TerminalScreen::check_signals()
{
    if (int sig = signals::exit_requested())
        throw Exit{128 + sig};
    if (signals::take_stop())
        suspend();
    if (signals::take_resize() && graphics_) {
        relayout_ = true;
        stale_ = true;
    }
}

// Ctrl-Z: give the terminal back, stop, and on resuming take it again and draw anew.
void TerminalScreen::suspend()
{
    if (graphics_) {
        nonblocking_.reset();
        write_all(reset_string());
    }
    if (raw_)
        raw_->restore();
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    signals::rearm_stop();
    if (raw_)
        raw_->apply();
    if (graphics_) {
        enter();
        stale_ = true;
    }
}

// Waits until input can be read (if `input`), pending output can be written, or the deadline.
// Returns whether input is ready.
bool TerminalScreen::await(Time deadline, bool input)
{
    pollfd fds[2] = {{input && input_open_ ? in_ : -1, POLLIN, 0}, {pending_.empty() ? -1 : out_, POLLOUT, 0}};
    timespec t = until(deadline);
    if (ppoll(fds, 2, &t, nullptr) <= 0)
        return false;
    if (fds[1].revents)
        flush();
    return fds[0].revents != 0;
}

void TerminalScreen::read_input()
{
    char buf[4096];
    ssize_t n = read(in_, buf, sizeof buf);
    if (n > 0) {
        decoder_.feed_all(std::string_view(buf, size_t(n)));
        last_byte_ = Clock::Real::now();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        input_open_ = false;
        decoder_.timeout();
    }
}

void TerminalScreen::deliver(Keyboard& keys)
{
    if (decoder_.pending() && Clock::Real::now() - last_byte_ >= escape_wait)
        decoder_.timeout();
    keys.push(decoder_.keys);
    decoder_.keys.clear();
    decoder_.replies.clear();
    if (!input_open_ && options_.sole_source && keys.empty())
        keys.push('\r');
}

void TerminalScreen::poll(Keyboard& keys)
{
    if (in_tty_ && !raw_)
        raw_.emplace(in_);
    check_signals();
    while (await(Clock::Real::now(), true))
        read_input();
    if (stale_ && flush()) {
        stale_ = false;
        paint();
    }
    deliver(keys);
}

void TerminalScreen::idle(Time until)
{
    Time wake = decoder_.pending() ? std::min(until, last_byte_ + escape_wait) : until;
    if (await(wake, true))
        read_input();
}

Colours TerminalScreen::choose_colours()
{
    const char* colorterm = std::getenv("COLORTERM");
    bool truecolor = colorterm && (!std::strcmp(colorterm, "truecolor") || !std::strcmp(colorterm, "24bit"));
    if (!in_tty_)
        return forced_.value_or(truecolor ? Colours::truecolor : Colours::xterm256);
    // One palette entry, the synchronized-output mode, then the device attributes, which every
    // terminal answers: if that answer comes first, the terminal has no palette to change.
    write_all("\x1b]4;1;?\x07\x1b[?2026$p\x1b[c");
    bool palette = false, answered = false;
    Time deadline = Clock::Real::now() + answer_wait;
    while (!answered && await(deadline, true)) {
        read_input();
        for (const keys::Reply& r : decoder_.replies) {
            if (r.kind == keys::Reply::osc && r.text.starts_with("4;1;") && !answered)
                palette = true;
            else if (r.kind == keys::Reply::mode_report && (r.text == "2026;1" || r.text == "2026;2"))
                sync_ = true;
            else if (r.kind == keys::Reply::device_attributes)
                answered = true;
        }
        decoder_.replies.clear();
    }
    if (forced_)
        return *forced_;
    if (!answered && !palette)
        return Colours::xterm256;
    return palette ? Colours::palette : truecolor ? Colours::truecolor : Colours::xterm256;
}

// Asks for the colours the demo will change, so they can be given back at the end.
void TerminalScreen::save_palette()
{
    if (!in_tty_)
        return;
    std::string query;
    for (int n = 0; n < 256; n++)
        query += "\x1b]4;" + std::to_string(n) + ";?\x07";
    write_all(query + "\x1b[c");
    bool answered = false;
    Time deadline = Clock::Real::now() + answer_wait;
    while (!answered && await(deadline, true)) {
        read_input();
        for (const keys::Reply& r : decoder_.replies) {
            if (r.kind == keys::Reply::device_attributes)
                answered = true;
            int n = -1;
            size_t at = 0;
            if (r.kind == keys::Reply::osc && std::sscanf(r.text.c_str(), "4;%d;%zn", &n, &at) == 1 && n >= 0 && n < 256 &&
                at > 0)
                saved_palette_[size_t(n)] = r.text.substr(at);
        }
        decoder_.replies.clear();
    }
}

std::string TerminalScreen::reset_string() const
{
    std::string s = sync_ ? "\x1b[?2026l" : "";
    if (painter_ && painter_->colours() == Colours::palette) {
        std::string unknown;
        for (size_t n = 0; n < 256; n++) {
            if (saved_palette_[n].empty())
                unknown += ";" + std::to_string(n);
            else
                s += "\x1b]4;" + std::to_string(n) + ";" + saved_palette_[n] + "\x1b\\";
        }
        if (!unknown.empty())
            s += "\x1b]104" + unknown + "\x1b\\";
    }
    return s + "\x1b[0m\x1b[?25h\x1b[?1049l";
}

void TerminalScreen::enter()
{
    write_all("\x1b[?1049h\x1b[?25l");
    nonblocking_.emplace(out_);
    relayout_ = true;
}

void TerminalScreen::leave()
{
    std::string rest = pending_.substr(pending_at_);
    pending_.clear();
    pending_at_ = 0;
    nonblocking_.reset();
    write_all(rest);
    write_all(reset_string());
    signals::on_fatal(-1, 0, {}, -1, nullptr);
}

void TerminalScreen::mode(Mode m)
{
    if (m == Mode::graphics && !graphics_) {
        if (in_tty_ && !raw_)
            raw_.emplace(in_);
        if (!painter_) {
            painter_.emplace(choose_colours());
            if (painter_->colours() == Colours::palette)
                save_palette();
        }
        graphics_ = true;
        signals::on_fatal(out_, fcntl(out_, F_GETFL), reset_string(), in_, raw_ ? &raw_->saved() : nullptr);
        enter();
    } else if (m == Mode::text && graphics_) {
        graphics_ = false;
        leave();
        raw_.reset();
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
    if (!flush()) {
        stats_.dropped();
        stale_ = true;
        return;
    }
    paint();
}

// Builds the frame due from the machine's current state and sends it.
void TerminalScreen::paint()
{
    if (!vga_ || !graphics_)
        return;
    std::string out = sync_ ? "\x1b[?2026h" : "";
    if (relayout_) {
        relayout_ = false;
        Size size = size_of(out_).value_or(Size{});
        Layout layout = lay_out(size.cols, size.rows, size.xpixel, size.ypixel);
        small_ = !layout.fits();
        if (small_)
            out += "\x1b[0m\x1b[2J\x1b[Hquoren: the terminal is too small for the picture; make it larger";
        else
            painter_->reset(layout, out);
    }
    if (!small_) {
        if (painter_->colours() == Colours::palette)
            painter_->palette(vga_->dac, out);
        painter_->cells(*vga_, out);
    }
    if (unshown_.dac || unshown_.vram)
        stats_.shown(unshown_, Clock::Real::now());
    unshown_ = {};
    if (sync_)
        out += "\x1b[?2026l";
    queue(std::move(out));
}

void TerminalScreen::queue(std::string&& bytes)
{
    pending_ = std::move(bytes);
    pending_at_ = 0;
    flush();
}

// Writes what it can of the pending frame without blocking. Returns whether all is written.
bool TerminalScreen::flush()
{
    while (pending_at_ < pending_.size()) {
        ssize_t n = write(out_, pending_.data() + pending_at_, pending_.size() - pending_at_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return false;
        if (n <= 0) {
            pending_at_ = pending_.size();  // the terminal is gone
            break;
        }
        stats_.wrote(size_t(n));
        pending_at_ += size_t(n);
    }
    pending_.clear();
    pending_at_ = 0;
    return true;
}

}

// SPDX-License-Identifier: MIT
#include "machine.h"

#include "quoren.h"

#include <algorithm>

namespace host {

namespace {

Machine* the_machine = nullptr;

// How long the machine sleeps at a time while nobody can see the screen.
constexpr Dots unseen_wake = dot_rate / 10;

// The VGA's ports and bits that the demo uses, as a PC's VGA has them. Any other port reads
// as FFh (nothing answers) and takes writes without effect.
// clang-format off
constexpr uint16_t dac_write_index = 0x3c8;  // DAC write index: the entry the next writes to 3C9h fill
constexpr uint16_t dac_data        = 0x3c9;  // DAC data: red, green, blue in turn (6 bits each), then the next entry
constexpr uint16_t input_status_1  = 0x3da;  // input status register 1 (colour modes), read only
constexpr uint8_t  vertical_retrace = 0x08;  // its bit 3: set while the vertical retrace lasts
// clang-format on

}

Machine::Machine(Clock clock, Screen& screen) : clock_(clock), screen_(screen)
{
    if (the_machine)
        throw std::logic_error("only one emulated PC can run at a time");
    the_machine = this;
}

Machine::~Machine() { the_machine = nullptr; }

Machine& Machine::current()
{
    if (!the_machine)
        throw std::logic_error("a platform call was made with no emulated PC running");
    return *the_machine;
}

void Machine::run() { quoren::main(); }

// Serves the screen at the latest edge of the retrace clock, once per edge, with the frame
// and what changed in it, if anything has since the last one it was given.
void Machine::pass_edges()
{
    Dots t = time_;
    Dots edge = t - t % frame_dots + (in_retrace(t) ? 0 : retrace_dots);
    if (edge <= shown_edge_)
        return;
    shown_edge_ = edge;
    // Catching up on frames slept through while nobody could see them: only the last is shown.
    if (next_edge(edge) <= catch_up_)
        return;
    if ((changed_.dac || changed_.vram) && vga_.mode == Mode::graphics) {
        Change c = changed_;
        changed_ = {};
        screen_.show(vga_, c, edge);
    }
}

// Sleeps until machine time t, serving the screen, and moves the machine there. Its time moves
// only here, at its waits, so what the demo does after a wait happens at the moment it waited
// for however late the host woke: some 50 us natively, a millisecond or more in a browser whose
// clock reads in steps of 100 us, either longer than the 63.6 us retrace. A host a frame or more
// late (a stall) has missed whole frames: the machine skips them rather than hurry through them.
// Frames the machine slept through on purpose (nobody could see them) are not skipped but run
// one after another on waking, so the demo is where it would have been.
// With `key_ends`, a new key ends the wait sooner, the machine's time as it was.
void Machine::sleep_until(Dots t, bool key_ends)
{
    clock_.jump(t);
    for (size_t before = keys_.size(); clock_.now() < t;) {
        screen_.poll(keys_);
        if (key_ends && keys_.size() > before)
            return;
        if (clock_.now() < t)
            rest(t);
    }
    time_ = t <= catch_up_ ? t : t + (clock_.now() - t) / frame_dots * frame_dots;
    pass_edges();
}

// Sleeps until machine time t, or input; while nobody can see the screen, for a while longer.
void Machine::rest(Dots t)
{
    if (screen_.seen()) {
        screen_.idle(clock_.when(t));
        return;
    }
    Dots wake = std::max(t, clock_.now() + unseen_wake);
    screen_.idle(clock_.when(wake));
    catch_up_ = std::min(clock_.now(), wake);
}

uint8_t Machine::in(uint16_t port)
{
    pass_edges();
    if (port != input_status_1)
        return 0xff;
    Dots t = time_;
    int status = in_retrace(t) ? vertical_retrace : 0;
    repeats_ = status == last_status_ ? repeats_ + 1 : 0;
    if (repeats_ >= 2) {
        // A third equal answer in a row: the demo is spinning on the bit, and nothing can
        // change before the next edge. Sleep until then, and answer with what holds after
        // it however late the host woke. (The second equal answer is given at once: it may
        // be the first poll of a new loop, which on the hardware would see the bit as it is.)
        Dots edge = next_edge(t);
        sleep_until(edge);
        status = in_retrace(edge) ? vertical_retrace : 0;
        repeats_ = 0;
    }
    last_status_ = status;
    return uint8_t(status);
}

void Machine::out(uint16_t port, uint8_t v)
{
    if (on_out)
        on_out(port, v);
    if (port == dac_write_index) {
        vga_.write_index = v;
        vga_.component = 0;
    } else if (port == dac_data) {
        vga_.write_dac(v);
        changed_.dac = true;
        // Edges are passed at the upload's 3C8h write and at what follows it: one clock read an
        // upload, not 768, and never a frame shown with the DAC half loaded.
        return;
    }
    pass_edges();
}

void Machine::video(uint16_t ax)
{
    uint8_t mode = ax & 0xff;
    if (ax >> 8 == 0 && (mode == 0x13 || mode == 0x03)) {
        vga_.set_mode(mode);
        changed_ = {true, true};
        screen_.mode(vga_.mode);
    }
    pass_edges();
}

void Machine::wait_for_key()
{
    pass_edges();
    screen_.poll(keys_);
    for (bool passed = false; keys_.empty(); passed = true) {
        // On the virtual clock only the screen can type, and it has seen the frame due by now.
        if (clock_.is_virtual() && passed)
            throw NoKey();
        sleep_until(next_edge(time_), true);
        screen_.poll(keys_);
    }
}

uint8_t Machine::getkey()
{
    wait_for_key();
    return keys_.take();
}

uint8_t Machine::keyhit()
{
    ++keyhits_;
    pass_edges();
    screen_.poll(keys_);
    return keys_.empty() ? 0 : 0xff;
}

void Machine::vpoke(uint16_t offs, uint8_t v)
{
    if (on_store)
        on_store(offs, v);
    vga_.vram[offs] = v;
    changed_.vram = true;
    ++stores_;
    pass_edges();
}

void Machine::print(const char* s) { screen_.print(s); }

}

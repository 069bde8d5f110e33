// SPDX-License-Identifier: MIT
// The terminal screen. How a frame travels through it: at a retrace edge the machine calls
// show() with what changed (the DAC, video memory or both). If the terminal has not yet taken
// the frames before (the last not all written, or the device-attributes request that ends each
// frame unanswered for longer than its link takes), this one is dropped, and a later poll paints
// the machine's state then; a terminal that keeps dropping them is moved once to a cheaper mode
// (KeepingUp). Otherwise the painter builds the bytes from what it last sent: in palette mode a
// step is OSC 4 for the changed entries alone; in truecolor and 256 colours the cells whose
// colours changed; as an image, the pixels encoded again only when video memory changed and sent
// with the new colours. The bytes wait in one pending frame, written without blocking as the
// terminal takes them, inside synchronized output where the terminal has it; at the end a frame
// under way is cut where it stands and closed (frame_cut.h).
//
// The banner is printed text in the normal screen; the picture takes the alternate screen.
// What the terminal shows is proven first (terminal/proof), from its answers. Keys come from
// the terminal (or from standard input when it is not a terminal). Every way out gives the
// terminal back as it was.
#pragma once

#include "keeping_up.h"
#include "keys/term_decoder.h"
#include "machine/screen.h"
#include "signals.h"
#include "stats/step_stats.h"
#include "terminal/paint/image_painter.h"
#include "terminal/paint/painter.h"
#include "terminal/proof/proof.h"
#include "tty.h"

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace host::term {

// A terminal's cell size in pixels.
struct CellPixels {
    double width = 0, height = 0;
};
// Measures the cells of a terminal of `cols` x `rows` where it shows them (its window on a
// display), painting cells through `write` as it must; none where it cannot.
using MeasureCells =
    std::function<std::optional<CellPixels>(int cols, int rows, const std::function<void(std::string_view)>& write)>;

struct TerminalOptions {
    // Once standard input has ended, every key wait is answered with Enter; not so where
    // another source of keys (a window) serves as well.
    bool sole_source = true;
    // How much taller than wide a cell is: `cell_shape` over what the terminal says,
    // `default_shape` where it says nothing.
    std::optional<double> cell_shape, default_shape;
    // The picture as an image where the terminal proves that it draws them.
    bool images = true;
    // For a terminal that tells no cell size; none: cells of unknown size.
    MeasureCells measure_cells;
};

// The terminal the demo runs in went away (closed, hung up) while SIGHUP was ignored.
struct TerminalGone : std::runtime_error {
    TerminalGone() : std::runtime_error("the terminal was closed") {}
};

class TerminalScreen : public Screen {
public:
    // Colours chosen by what the terminal shows unless `colours` is given.
    TerminalScreen(std::optional<Colours> colours, StepStats& stats, TerminalOptions options = {});
    ~TerminalScreen() override;

    void print(std::string_view text) override;
    void mode(Mode m) override;
    void show(const Vga& vga, Change changed, Dots t) override;
    void poll(Keyboard& keys) override;
    void idle(Time until, int also) override;

    // From now on the terminal is the only source of keys (the window beside it could not
    // open): its end, or a hang-up, ends the demo.
    void become_sole_source() { sole_source_ = true; }

private:
    void check_signals();
    bool gone_within(std::chrono::milliseconds wait);
    void suspend();
    bool await(Time deadline, bool input, int also = -1);
    bool want_input() const;
    void read_input();
    void take_answers();
    void deliver(Keyboard& keys);
    Answer ask(const std::string& query, bool through = false);
    void take_terminal();
    void use(Colours c);
    std::string name_of(Colours c) const;
    void describe();
    void fall_back();
    void guard(const termios* mode = nullptr);
    void take_input();
    std::string reset_string() const;
    void enter();
    void give_back();
    std::string notice(const Size& size, Cells need) const;
    void paint();
    void paint_image();
    double shape_of(const Size& size) const;
    void queue(std::string&& bytes);
    bool flush();
    bool ready();
    void write_all(std::string_view bytes);

    const int in_ = 0, out_ = 1;
    const bool in_tty_;
    const TerminalOptions options_;
    bool sole_source_;
    bool input_open_ = true;
    std::optional<Colours> forced_;
    signals::Handlers handlers_;
    std::optional<RawInput> raw_;
    std::optional<NonBlocking> nonblocking_;
    keys::TermDecoder decoder_;
    Time last_byte_{};

    std::optional<Findings> found_;
    std::optional<Painter> painter_;
    std::optional<ImagePainter> images_;  // in place of the painter's cells
    bool graphics_ = false, relayout_ = false, stale_ = false, notice_ = false;
    bool palette_used_ = false;  // the terminal's palette was redefined: given back at the end
    std::string how_;            // the mode used, as --stats names it
    std::string coarse_;         // why the terminal shows the picture coarse, if it does
    std::string image_removal_;  // what takes away any image shown
    std::string before_next_;    // sent before the next frame: the image a cheaper mode replaces taken away
    const Vga* vga_ = nullptr;
    Change unshown_;  // what changed since the last frame painted
    std::string pending_;
    size_t pending_at_ = 0;
    // A device-attributes request follows each frame where the terminal answers one, and these
    // are the times of those not yet answered: a frame waits while the oldest is older than the
    // link's delay and a little more, so the terminal is never much behind.
    std::deque<Time> unanswered_;
    KeepingUp keeping_up_;
    bool fell_back_ = false;
    StepStats& stats_;
};

}

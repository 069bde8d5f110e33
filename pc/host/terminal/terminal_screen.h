// SPDX-License-Identifier: MIT
// The terminal screen: the banner as printed text in the normal screen, the picture in the
// alternate screen in upper-half-block cells, keys from the terminal (or from standard
// input when it is not a terminal). Every way out gives the terminal back as it was.
#pragma once

#include "image_painter.h"
#include "keys/term_decoder.h"
#include "machine/screen.h"
#include "painter.h"
#include "proof.h"
#include "signals.h"
#include "stats/step_stats.h"
#include "tty.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace host::term {

struct TerminalOptions {
    // Once standard input has ended, every key wait is answered with Enter; not so where
    // another source of keys (a window) serves as well.
    bool sole_source = true;
    // How much taller than wide a cell is: `cell_shape` over what the terminal says,
    // `default_shape` where it says nothing.
    std::optional<double> cell_shape, default_shape;
    // The picture as an image where the terminal proves that it draws them.
    bool images = true;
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

private:
    void check_signals();
    void suspend();
    bool await(Time deadline, bool input, int also = -1);
    bool want_input() const;
    void read_input();
    void deliver(Keyboard& keys);
    Answer ask(const std::string& query, bool through = false);
    void take_terminal();
    void guard();
    std::string reset_string() const;
    void enter();
    void leave();
    void paint();
    void paint_image();
    double shape_of(const Size& size) const;
    void queue(std::string&& bytes);
    bool flush();
    void write_all(std::string_view bytes);

    const int in_ = 0, out_ = 1;
    const bool in_tty_;
    const TerminalOptions options_;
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
    const Vga* vga_ = nullptr;
    Change unshown_;  // what changed since the last frame painted
    std::string pending_;
    size_t pending_at_ = 0;
    StepStats& stats_;
};

}

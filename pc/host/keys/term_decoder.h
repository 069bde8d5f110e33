// SPDX-License-Identifier: MIT
// Turns the bytes a terminal sends into DOS characters, and sets apart the terminal's
// answers to the program's own queries so they are never taken for keys.
#pragma once

#include "text/utf8.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host::keys {

struct Reply {
    enum Kind {
        osc,
        device_attributes,
        secondary_attributes,
        mode_report,
        window_report,
        apc,                  // an application program command (kitty's graphics answers)
        graphics_attributes,  // CSI ? ... S: sixel colour registers and sizes
        cursor_report,        // CSI row ; column R, from row 2 on (row 1 is a modified F3)
    } kind;
    std::string text;  // OSC: what follows ESC ]; APC: what follows ESC _; otherwise the parameters
    bool bel = false;  // an OSC ended by BEL rather than ESC backslash (not part of what it says)
    bool operator==(const Reply& r) const { return kind == r.kind && text == r.text; }
};

class TermDecoder {
public:
    void feed(uint8_t byte);
    template <class Bytes>
    void feed_all(const Bytes& bytes)
    {
        for (auto b : bytes)
            feed(uint8_t(b));
    }
    // True while the bytes so far may yet be the start of a longer sequence: if no byte
    // follows within 50 ms, call timeout() to settle them.
    bool pending() const;
    void timeout();

    std::string keys;            // decoded characters, oldest first
    std::vector<Reply> replies;  // answers to queries, oldest first

private:
    enum class State { ground, esc, csi, ss3, string, string_esc, bracket, utf8 };

    void ground(uint8_t b);
    void after_esc(uint8_t b);
    void csi(uint8_t b);
    void end_csi(char final);
    void ss3(uint8_t b);
    void text_byte(uint8_t b);
    void key(uint8_t scan);

    State state_ = State::ground;
    std::string seq_;  // parameters and intermediates of a CSI, or the body of an OSC or DCS
    enum class Str { osc, apc, dcs } str_ = Str::dcs;  // the string under way; a DCS is dropped
    bool overlong_ = false;
    Utf8Decoder utf8_;  // text that is no sequence
};

}

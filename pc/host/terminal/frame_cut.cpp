// SPDX-License-Identifier: MIT
#include "frame_cut.h"

namespace host::term {

std::string closing(std::string_view sent)
{
    enum class State { ground, esc, csi, string } state = State::ground;
    bool osc = false;  // the string is an OSC, which BEL ends too
    for (char ch : sent) {
        auto c = static_cast<unsigned char>(ch);
        switch (state) {
        case State::ground:
            if (c == 0x1b)
                state = State::esc;
            break;
        case State::esc:
            if (c == '[') {
                state = State::csi;
            } else if (c == 'P' || c == ']' || c == '_' || c == '^' || c == 'X') {
                state = State::string;
                osc = c == ']';
            } else if (c < 0x20 || c > 0x2f) {
                state = c == 0x1b ? State::esc : State::ground;  // ESC and intermediates go on
            }
            break;
        case State::csi:
            if (c == 0x1b)
                state = State::esc;
            else if (c >= 0x40 && c <= 0x7e)
                state = State::ground;
            break;
        case State::string:
            // ESC ends a string (ESC backslash is ST) and begins what follows.
            if (c == 0x1b)
                state = State::esc;
            else if (c == 0x07 && osc)
                state = State::ground;
            break;
        }
    }
    // ESC backslash ends a string and, after a lone ESC or inside a control sequence (which an
    // ESC cancels), is itself an empty sequence.
    switch (state) {
    case State::ground: return "";
    case State::esc: return "\\";
    case State::csi:
    case State::string: return "\x1b\\";
    }
    return "";
}

}

// SPDX-License-Identifier: MIT
#include "image_proof.h"
#include "text/numbers.h"

#include <algorithm>

namespace host::term {

namespace {

// The test image goes here (from 1), black, one pixel wide and 60 high: taller than any cell.
constexpr int test_row = 3, test_col = 5;

bool kitty_answered(const Answer& a)
{
    for (const keys::Reply& r : a.replies)
        if (r.kind == keys::Reply::apc && r.text == "Gi=31;OK")
            return true;
    return false;
}

// Terminals that draw the image right but need more than half a core to keep up, told by their
// secondary device attributes. kitty ("1;4000;N", 0.26.5 on Debian 12): a 1200 x 900 PNG a step
// at 160 x 50 cells took 98 to 106% of a core under Xvfb, drawing with Mesa's llvmpipe (konsole
// 13% for as large a PNG), so there its cells are used.
bool too_slow_for_images(const Answer& a)
{
    for (const keys::Reply& r : a.replies)
        if (r.kind == keys::Reply::secondary_attributes && r.text.starts_with("1;4000;"))
            return true;
    return false;
}

// Feature 4 of the primary device attributes is sixel graphics.
bool sixel_named(const std::string& attributes)
{
    size_t at = attributes.find(';');
    while (at != std::string::npos) {
        size_t next = attributes.find(';', at + 1);
        if (attributes.substr(at + 1, next == std::string::npos ? next : next - at - 1) == "4")
            return true;
        at = next;
    }
    return false;
}

bool sixel_taken(const Ask& ask, int& registers_said)
{
    std::string q = "\x1b[?1;1;0S\x1b[" + std::to_string(test_row) + ";" + std::to_string(test_col) + "H" +
                    "\x1bP0;1;0q\"1;1;1;60#0;2;0;0;0#0~-~-~-~-~-~-~-~-~-~\x1b\\\x1b[6n";
    Answer a = ask(q);
    int registers = -1, row = 0, col = 0;
    bool placed = false;
    for (const keys::Reply& r : a.replies) {
        if (r.kind == keys::Reply::graphics_attributes) {
            auto n = leading_numbers(r.text, 3);
            if (n && (*n)[0] == 1 && (*n)[1] == 0)
                registers = (*n)[2];
        } else if (auto at = leading_numbers(r.text, 2); r.kind == keys::Reply::cursor_report && at) {
            row = (*at)[0];
            col = (*at)[1];
            placed = true;
        }
    }
    // A terminal that does not say how many registers it has is taken at its word that it has
    // sixel; one that has fewer than the DAC's entries cannot show the picture.
    bool enough = registers < 0 || registers >= dac_entries;
    registers_said = std::max(registers, 0);
    return a.complete && enough && placed && row > test_row && col <= test_col + 1;
}

}

std::string image_query() { return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"; }

std::optional<Colours> proven_images(const Ask& ask, const Answer& first, int& registers)
{
    if (!first.complete || too_slow_for_images(first))
        return std::nullopt;
    if (kitty_answered(first))
        return Colours::kitty;
    if (sixel_named(first.attributes) && sixel_taken(ask, registers))
        return Colours::sixel;
    return std::nullopt;
}

}

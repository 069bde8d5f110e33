// SPDX-License-Identifier: MIT
#include "dom_keys.h"

#include "keys.h"

#include <utility>

namespace host::keys {

// Looks the key up among the named keys first, so Ctrl and Alt make no difference to those. Other
// text is turned into code page 437, where one character is one byte, and only a single byte
// passes on to the modifiers.
std::string from_dom(std::string_view key, bool ctrl, bool alt)
{
    // clang-format off
    static constexpr std::pair<std::string_view, Named> names[] = {
        {"Enter", Named::enter}, {"Escape", Named::escape}, {"Backspace", Named::backspace}, {"Tab", Named::tab},
        {"Home", Named::home}, {"ArrowUp", Named::up}, {"PageUp", Named::pgup}, {"ArrowLeft", Named::left},
        {"ArrowRight", Named::right}, {"End", Named::end}, {"ArrowDown", Named::down}, {"PageDown", Named::pgdn},
        {"Insert", Named::ins}, {"Delete", Named::del}, {"F1", Named::f1}, {"F2", Named::f2}, {"F3", Named::f3},
        {"F4", Named::f4}, {"F5", Named::f5}, {"F6", Named::f6}, {"F7", Named::f7}, {"F8", Named::f8},
        {"F9", Named::f9}, {"F10", Named::f10}, {"F11", Named::f11}, {"F12", Named::f12}};
    // clang-format on
    for (auto [name, k] : names)
        if (key == name)
            return chars(k);
    std::string text = from_utf8(key);
    if (text.size() != 1)
        return {};  // a modifier or another named key
    // Ctrl wins over Alt when both are held, and a non-letter with Ctrl gives nothing at all.
    if (ctrl)
        return with_ctrl(text[0]);
    if (alt)
        return with_alt(text[0]);
    return text;
}

}

// SPDX-License-Identifier: MIT
// What every host screen shares to turn keys into DOS characters: an extended key is 0
// then its scan code, text is code page 437.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host::keys {

// Scan codes of the extended keys.
// clang-format off
enum Scan : uint8_t {
    f1 = 0x3b, f10 = 0x44, home = 0x47, up = 0x48, pgup = 0x49, left = 0x4b, right = 0x4d,
    end = 0x4f, down = 0x50, pgdn = 0x51, ins = 0x52, del = 0x53, f11 = 0x85, f12 = 0x86,
};
// clang-format on

// The two characters of an extended key.
inline std::string extended(uint8_t scan) { return std::string{'\0', char(scan)}; }

// F1 to F12 by number.
uint8_t function_key(int n);

// The PC's scan code for Alt with a letter, either case; 0 for anything else.
uint8_t alt_scan(char c);

// The keys a screen reports by name rather than as text.
// clang-format off
enum class Named {
    enter, escape, backspace, tab, home, up, pgup, left, right, end, down, pgdn, ins, del,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};
// clang-format on

// The DOS characters of a named key.
std::string chars(Named k);
// Ctrl with a letter (01h to 1Ah), Alt with a letter (0 then its scan code); empty if the
// character is no letter.
std::string with_ctrl(char letter);
std::string with_alt(char letter);

// The code page 437 character for a Unicode code point, '?' where it has none.
uint8_t cp437(char32_t c);

// The Unicode code point of a code page 437 character.
char32_t unicode(uint8_t c);

// Decodes UTF-8 text into code page 437 characters; a malformed byte counts as '?'.
std::string from_utf8(std::string_view text);

}

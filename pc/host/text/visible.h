// SPDX-License-Identifier: MIT
// Text that came from outside the program (a file name, an option's value, an environment
// variable, a terminal's answer), made safe to show on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `text` with every byte a terminal could obey, or that could rearrange the line it is shown
// on, written out as visible characters; printable UTF-8 (such as "é") stays as it is.
//  - C0 controls and DEL: \t, \n, \r, or \xNN;
//  - C1 controls (U+0080 to U+009F) and the bidirectional and line-separating format
//    characters (U+061C, U+200E, U+200F, U+2028 to U+202E, U+2066 to U+2069): \uNNNN;
//  - a byte that is not part of well-formed UTF-8 (overlong, a surrogate, past U+10FFFF,
//    cut short): \xNN.
// A backslash stays a backslash, so showing a text twice changes nothing more: a message can
// make its parts visible and be made visible again where it is printed.
std::string visible(std::string_view text);

}

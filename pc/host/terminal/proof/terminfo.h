// SPDX-License-Identifier: MIT
// How many colours a terminal type's terminfo entry says it has. Where quoren runs inside GNU
// screen, that entry (screen's own TERM) is what screen passes on: it maps every colour to the
// colours the terminal outside has, as its TERM told screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::term {

// The `colors` number of the compiled terminfo entry `data`; none where it is no such entry or
// does not say.
std::optional<int> terminfo_colours(std::string_view data);

// The entry for terminal type `term`, looked for where ncurses looks ($TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo, /usr/share/terminfo); empty where there is none.
std::string terminfo_entry(std::string_view term);

}

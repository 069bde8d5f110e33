// SPDX-License-Identifier: MIT
// A frame given up part way: what the terminal must still be sent so that what follows is read
// as it is meant, whatever byte the frame stopped at.
#pragma once

#include <string>
#include <string_view>

namespace host::term {

// The bytes that bring a terminal's parser back to ground after `sent`, a frame cut short: an
// escape or control sequence begun is cancelled, a string (a sixel image's DCS, an OSC palette
// change, a kitty chunk's APC) is ended by ST. Nothing where `sent` ends between sequences.
std::string closing(std::string_view sent);

}

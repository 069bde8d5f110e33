// SPDX-License-Identifier: MIT
// A web page's key events (KeyboardEvent.key and its modifiers) as DOS characters.
#pragma once

#include <string>
#include <string_view>

namespace host::keys {

// None for a modifier alone or a key the table does not know.
std::string from_dom(std::string_view key, bool ctrl, bool alt);

}

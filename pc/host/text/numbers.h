// SPDX-License-Identifier: MIT
// Numbers in text from outside (a terminal's answers, /proc), read strictly: decimal digits
// alone, in range, or nothing, where sscanf would take a sign, spaces or an overflowing value.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace host {

// A whole number from 0 to INT_MAX written in decimal digits and nothing else.
std::optional<int> whole_number(std::string_view text);

// The fields of `text` between `separator`s: "1;0;256" is "1", "0" and "256".
std::vector<std::string_view> fields(std::string_view text, char separator = ';');

// The first `count` fields of `text`, each a whole number; nothing if any is missing or is no
// such number. Fields after them may be anything.
std::optional<std::vector<int>> leading_numbers(std::string_view text, size_t count, char separator = ';');

}

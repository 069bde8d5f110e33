// SPDX-License-Identifier: MIT
#include "numbers.h"

#include <charconv>

namespace host {

std::optional<int> whole_number(std::string_view text)
{
    int n = 0;
    // from_chars would accept a leading minus sign, so "-5" has to be refused here.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // "12a" stops before its end, and 2147483648 is out of range for a 32-bit int: both give
    // nothing.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

std::vector<std::string_view> fields(std::string_view text, char separator)
{
    std::vector<std::string_view> out;
    for (size_t at = 0;;) {
        size_t end = text.find(separator, at);
        // Empty fields are kept: "1;" gives "1" and "", and an empty text gives one empty field.
        // The views point into the caller's text, which must outlive them.
        out.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            return out;
        at = end + 1;
    }
}

std::optional<std::vector<int>> leading_numbers(std::string_view text, size_t count, char separator)
{
    std::vector<std::string_view> parts = fields(text, separator);
    if (parts.size() < count)
        return std::nullopt;
    std::vector<int> numbers;
    for (size_t i = 0; i < count; i++) {
        std::optional<int> n = whole_number(parts[i]);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
    }
    return numbers;
}

}

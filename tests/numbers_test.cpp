// SPDX-License-Identifier: MIT
// Numbers in a terminal's answers, read strictly: digits alone and in range, where sscanf would
// take signs and spaces and wrap a number too large.
#include "text/numbers.h"

#include <gtest/gtest.h>

namespace {

TEST(Numbers, WholeNumbersAndNothingElse)
{
    // clang-format off
    struct { const char* text; std::optional<int> n; } cases[] = {
        {"0", 0}, {"7", 7}, {"0042", 42}, {"2147483647", 2147483647},
        {"2147483648", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"", std::nullopt}, {"-1", std::nullopt}, {"+1", std::nullopt}, {" 1", std::nullopt},
        {"1 ", std::nullopt}, {"1x", std::nullopt}, {"0x10", std::nullopt}, {"١", std::nullopt},
    };
    // clang-format on
    for (auto& c : cases)
        EXPECT_EQ(host::whole_number(c.text), c.n) << '"' << c.text << '"';
}

TEST(Numbers, LeadingFields)
{
    using V = std::vector<int>;
    // clang-format off
    struct { const char* text; size_t count; std::optional<V> n; } cases[] = {
        {"1;0;256", 3, V{1, 0, 256}},
        {"2;0;1000;1000", 3, V{2, 0, 1000}},
        {"24;80", 2, V{24, 80}},
        {"24", 2, std::nullopt},
        {"24;", 2, std::nullopt},
        {";80", 2, std::nullopt},
        {"4;99999999999;1", 3, std::nullopt},
        {"4;-5;7", 3, std::nullopt},
        {"4;720;1280t", 3, std::nullopt},
        {"", 0, V{}},
    };
    // clang-format on
    for (auto& c : cases)
        EXPECT_EQ(host::leading_numbers(c.text, c.count), c.n) << '"' << c.text << '"';
    EXPECT_EQ(host::fields("4;1;rgb:00/00/00"), (std::vector<std::string_view>{"4", "1", "rgb:00/00/00"}));
    EXPECT_EQ(host::fields(""), std::vector<std::string_view>{""});
}

}

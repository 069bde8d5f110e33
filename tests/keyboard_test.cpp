// SPDX-License-Identifier: MIT
// The keyboard queue holds 15 keys, as a PC's BIOS buffer does; an extended key is two
// characters and one key.
#include "machine/keyboard.h"

#include <gtest/gtest.h>

namespace {

TEST(Keyboard, HoldsFifteenKeysAndCountsTheRest)
{
    // clang-format off
    struct {
        const char* what;
        std::string typed;
        size_t chars;
        long dropped;
    } cases[] = {
        {"plain keys", std::string(20, 'a'), 15, 5},
        {"extended keys", std::string("\0H", 2) + std::string(20, 'a'), 16, 6},
        {"all extended", [] { std::string s; for (int i = 0; i < 20; i++) s += std::string("\0P", 2); return s; }(), 30, 5},
    };
    // clang-format on
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::Keyboard k;
        k.push(c.typed);
        EXPECT_EQ(k.size(), c.chars);
        EXPECT_EQ(k.dropped(), c.dropped);
        EXPECT_TRUE(k.full());
        // Taking one whole key makes room for one more.
        if (k.take() == 0)
            k.take();
        EXPECT_FALSE(k.full());
        k.push(std::string("\0M", 2));
        EXPECT_TRUE(k.full());
        EXPECT_EQ(k.dropped(), c.dropped);
    }
}

TEST(Keyboard, OfferTakesWholeKeysOnlyAndDropsNone)
{
    host::Keyboard k;
    k.push(std::string(14, 'a'));
    std::string more = std::string("\0H", 2) + "bc";
    EXPECT_EQ(k.offer(more), 2u);
    EXPECT_EQ(k.offer(more.substr(2)), 0u);
    EXPECT_EQ(k.dropped(), 0);
    k.take();
    EXPECT_EQ(k.offer(more.substr(2)), 1u);
}

}

// SPDX-License-Identifier: MIT
// The whole demo, end to end on the virtual clock, with keys given ahead of time.
#include "fixture.h"

#include <gtest/gtest.h>

namespace {

using At = test::ScriptedKey::At;
using namespace std::string_view_literals;

TEST(Sequence, BannerPictureCyclingAndBackToText)
{
    test::ScriptedKey keys[] = {{At::start, 0, "a"}, {At::store, 64000, "b"}, {At::test, 3, "c"}};
    test::Pc pc(keys);
    pc.machine.run();
    EXPECT_EQ(pc.screen.text,
              "quoren, by the quoren developers\n"
              "Program  ==>  QUOREN\n"
              "Press any key to continue...\n");
    EXPECT_EQ(pc.screen.modes, (std::vector{host::Mode::graphics, host::Mode::text}));
    EXPECT_EQ(pc.machine.keyhits(), 3);
    EXPECT_EQ(pc.machine.vga().dac, test::dac_after(3));
    EXPECT_TRUE(pc.machine.keys().empty());
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 320; x += 3)
            ASSERT_EQ(pc.machine.vga().vram[y * 320 + x], test::index_at(x, y));
}

// Each wait takes exactly one character, typed ahead or not; the run would stop with NoKey
// if a wait found nothing, since no key comes later on this clock.
TEST(Sequence, KeysTypedAhead)
{
    // clang-format off
    struct Case {
        const char* what;
        std::vector<test::ScriptedKey> keys;
        long tests;    // key tests made before cycling ended
        size_t reads;  // characters the demo read
        size_t left;   // characters still queued at the end
    } cases[] = {
        {"two at the banner start cycling at once", {{At::start, 0, "ab"}, {At::test, 2, "c"}}, 2, 3, 0},
        {"an extended key at the banner is two characters", {{At::start, 0, "\0H"sv}, {At::test, 4, "c"}}, 4, 3, 0},
        {"a key during painting starts cycling at once", {{At::start, 0, "a"}, {At::store, 1000, "b"}, {At::test, 1, "c"}}, 1, 3, 0},
        {"three ahead: one pass, then the third ends it", {{At::start, 0, "abc"}}, 1, 3, 0},
        {"only the ending key is consumed", {{At::start, 0, "abcd"}}, 1, 3, 1},
        {"an extended key ending cycling is taken whole", {{At::start, 0, "ab"}, {At::test, 5, "\0P"sv}}, 5, 4, 0},
        {"an ordinary key ends it, what follows stays", {{At::start, 0, "ab"}, {At::test, 2, "x\0P"sv}}, 2, 3, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Pc pc(c.keys);
        pc.machine.run();
        EXPECT_EQ(pc.machine.keyhits(), c.tests);
        EXPECT_EQ(pc.read(), c.reads);
        EXPECT_EQ(pc.machine.keys().size(), c.left);
        EXPECT_EQ(pc.machine.vga().mode, host::Mode::text);
    }
}

TEST(Sequence, SecondWaitReallyWaits)
{
    test::ScriptedKey keys[] = {{At::start, 0, "a"}};
    test::Pc pc(keys);
    EXPECT_THROW(pc.machine.run(), host::NoKey);
    EXPECT_EQ(pc.machine.stores(), 64000);
    EXPECT_EQ(pc.machine.keyhits(), 0);
}

TEST(Sequence, OnePaletteStepEveryTwoRetraces)
{
    test::ScriptedKey keys[] = {{At::start, 0, "ab"}, {At::test, 71, "c"}};
    test::Pc pc(keys);
    pc.machine.run();
    const auto& t = pc.screen.time_at_test;
    ASSERT_EQ(t.size(), 71u);
    for (size_t i = 1; i < t.size(); i++)
        ASSERT_EQ(t[i] - t[i - 1], 2 * test::frame) << "step " << i;
    for (size_t i = 0; i < t.size(); i++)
        ASSERT_EQ(pc.screen.dac_at_test[i], test::dac_after(long(i) + 1)) << "step " << i + 1;
    EXPECT_NEAR(70 / (double(t[70] - t[0]) / test::dot_rate), 35.04, 0.005);
}

// Each new palette reaches the screen, and alone, at the edge of the retrace right after its
// upload: the picture with the first, then one palette step per upload.
TEST(Sequence, EachUploadIsShownAtTheNextEdge)
{
    test::ScriptedKey keys[] = {{At::start, 0, "ab"}, {At::test, 71, "c"}};
    test::Pc pc(keys);
    std::vector<host::Dots> uploads;  // when the 768th byte of each upload was written
    int bytes = 0;
    pc.machine.on_out = [&](uint16_t port, uint8_t) {
        if (port == 0x3c8)
            bytes = 0;
        else if (port == 0x3c9 && ++bytes == 768)
            uploads.push_back(pc.machine.now());
    };
    pc.machine.run();
    const auto& shown = pc.screen.shown;
    ASSERT_EQ(uploads.size(), 72u);
    ASSERT_EQ(shown.size(), 72u);
    for (size_t i = 1; i < uploads.size(); i++) {
        SCOPED_TRACE("upload " + std::to_string(i));
        EXPECT_EQ(shown[i], test::edge_after(uploads[i]));
        EXPECT_LT(shown[i - 1], uploads[i]) << "shown before the upload";
        EXPECT_TRUE(pc.screen.changes[i].dac && !pc.screen.changes[i].vram);
        EXPECT_EQ(pc.screen.dac_shown[i], test::dac_after(long(i)));
    }
    EXPECT_TRUE(pc.screen.changes[0].vram && pc.screen.changes[0].dac);
    EXPECT_EQ(pc.screen.dac_shown[0], test::dac_after(0));
}

}

namespace {

// The screen is told what changed: the picture with its colours first, then one palette
// step per pass and nothing else.
TEST(FramePath, APaletteStepIsNewColoursAlone)
{
    test::ScriptedKey keys[] = {{At::start, 0, "ab"}, {At::test, 5, "c"}};
    test::Pc pc(keys);
    pc.machine.run();
    const auto& c = pc.screen.changes;
    ASSERT_EQ(c.size(), 6u);
    EXPECT_TRUE(c[0].vram && c[0].dac);
    for (size_t i = 1; i < c.size(); i++)
        EXPECT_TRUE(c[i].step()) << "frame " << i;
    for (size_t i = 2; i < c.size(); i++)
        EXPECT_EQ(pc.screen.shown[i] - pc.screen.shown[i - 1], 2 * test::frame);
}

}

// SPDX-License-Identifier: MIT
// The terminal screen in foot, the terminal of sway and other wlroots desktops, under sway's
// headless backend: keys typed with wtype, the screen read back with grim. foot draws sixel
// images but cannot take 35 of them a second: whatever it is given, the picture is right and
// moves, the keys are taken, the last one ends the demo, and the terminal is as it was.
#include "compositor.h"
#include "fixture.h"
#include "terminal_picture.h"

#include <gtest/gtest.h>

namespace {

using namespace test::term_picture;
using test::eventually;
using test::pause;

const std::string exe = QUOREN_EXE, probe = PROBE_EXE;

// Shots a tenth of a second apart: a terminal still drawing shows a change between two of them.
constexpr double shot_every = 0.1;

// Ends the terminal (its process group), and removes the files unless the test failed.
struct Cleanup {
    pid_t pid;
    fs::path dir;
    ~Cleanup()
    {
        if (pid > 0)
            kill(-pid, SIGTERM);
        test::stop(pid);
        if (testing::Test::HasFailure())
            std::fprintf(stderr, "the run's files and screen shots are kept in %s\n", dir.c_str());
        else
            fs::remove_all(dir);
    }
};

TEST(RealWaylandTerminal, FootRightMovingPictureKeysTakenAndTheTerminalBack)
{
    test::Compositor sway;
    fs::path dir = fs::temp_directory_path() / ("quoren-term-foot-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    // Black, with no padding, so the picture's black bars are told from the terminal's own.
    std::vector<std::string> argv{"env", "-u",   "COLORTERM", "-u", "TMUX",    "-u", "STY",
                                  "-u",  "TERM", "foot",      "-o", "pad=0x0", "-o", "colors.background=000000",
                                  "--"};
    for (std::string a :
         {probe, dir.string(), exe, std::string("--screen"), std::string("terminal"), std::string("--stats")})
        argv.push_back(a);
    std::vector<std::string> env = sway.env();
    env.push_back("HOME=" + (dir / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (dir / "home").string());
    pid_t term = test::spawn(argv, env, (dir / "terminal.log").string());
    Cleanup cleanup{term, dir};
    // wtype makes a keyboard of its own each time: a key typed at once may reach foot before the
    // keyboard does, and be lost.
    auto key = [&](const std::string& k) { sway.run("wtype -s 200 " + k + " 2>&1"); };

    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "ready"); }, 30, shot_every))
        << read_file(dir / "terminal.log");
    Shot before;
    eventually(
        [&] {
            Shot now = sway.shot();
            bool same = now == before && now.w > 0;
            before = now;
            return same;
        },
        10, shot_every);
    std::ofstream(dir / "go") << "go\n";
    Shot banner;
    ASSERT_TRUE(eventually(
        [&] {
            Shot now = sway.shot();
            bool settled = now != before && now == banner;
            banner = now;
            return settled;
        },
        20, shot_every))
        << "no banner";
    key("a");
    Shot still;
    std::optional<Box> box;
    EXPECT_TRUE(eventually(
        [&] {
            Shot now = sway.shot();
            bool settled = now == still && (box = find_box(now)) && box->w > 100;
            still = now;
            return settled;
        },
        30, shot_every))
        << "no still picture";
    key("b");
    // Two moments while cycling, each a step of the rotation and the second another than the
    // first: a sixel image, or the cells of the palette foot is moved to once it falls behind
    // (whose colours are as exact). A picture that stays still never shows the second.
    Shot moments[2];
    std::pair<long, double> steps[2];
    for (int i = 0; i < 2; i++) {
        eventually(
            [&] {
                moments[i] = sway.shot();
                if (!box)
                    return false;
                steps[i] = best_step(moments[i], *box, Mode::truecolor);
                return steps[i].second >= 0.9 && steps[i].first > 0 && (i == 0 || steps[1].first != steps[0].first);
            },
            20, shot_every);
        pause(0.5);
    }
    key("c");
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "result"); }, 10, shot_every)) << "the last key was not taken";
    Shot after;
    eventually(
        [&] {
            Shot now = sway.shot();
            bool same = now == after;
            after = now;
            return same;
        },
        10, shot_every);

    std::string result = read_file(dir / "result"), stats = read_file(dir / "stats");
    SCOPED_TRACE(stats);
    std::printf("foot: %s", stats.c_str());
    EXPECT_NE(result.find("status 0\n"), std::string::npos) << result;
    EXPECT_NE(stats.find("colours: sixel image"), std::string::npos) << "foot draws sixel images";
    ASSERT_TRUE(box);
    EXPECT_NEAR(double(box->w) / box->h, 4.0 / 3.0, 4.0 / 3.0 * 0.02) << box->w << " x " << box->h;
    EXPECT_EQ(wrong_pixels(still, *box, test::dac_after(0), 3), 0) << "the still picture's pixels are wrong";
    EXPECT_GE(steps[0].second, 0.9) << "no step of the rotation: best " << steps[0].first;
    EXPECT_GE(steps[1].second, 0.9) << "no step of the rotation: best " << steps[1].first;
    EXPECT_NE(steps[0].first, steps[1].first) << "the picture does not move";
    EXPECT_GT(steps[0].first, 0) << "cycling never began";
    EXPECT_NE(result.find("mode same\n"), std::string::npos) << result;
    EXPECT_NE(result.find("flags same\n"), std::string::npos) << result;
    EXPECT_EQ(result.find("palette changed"), std::string::npos) << result;
    int changed = 0;
    ASSERT_EQ(after.w, banner.w);
    ASSERT_EQ(after.h, banner.h);
    for (size_t i = 0; i < after.px.size(); i++)
        changed += after.px[i] != banner.px[i];
    EXPECT_LT(changed, int(after.px.size() / 500)) << "the screen is not as it was";
    if (HasFailure()) {
        std::pair<const char*, const Shot*> all[] = {
            {"banner", &banner}, {"still", &still}, {"first", &moments[0]}, {"second", &moments[1]}, {"after", &after}};
        for (auto [name, shot] : all)
            write_ppm(dir / (std::string(name) + ".ppm"), *shot);
    }
}

}

// SPDX-License-Identifier: MIT
// The machine on real time with a host clock of the test's own: a host that wakes late from
// its sleeps, or reads its time in coarse steps, must not change which retrace shows each
// palette step, nor the pace after a stall.
#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Time = host::Clock::Real::time_point;
using Duration = host::Clock::Real::duration;

using test::frame;
constexpr host::Dots step = 2 * frame;

// How the host keeps time: each sleep ends late by the next lateness of the list, and its
// clock reads the time in steps of `grain`, rounded down or (as a browser may) up. Each
// reading takes `work` of the host's time, as the machine's work between readings would.
struct Timekeeping {
    std::vector<Duration> late;
    Duration grain = 1ns;
    bool rounds_up = false;
    Duration work = 2us;
};

// The host as the machine's screen and clock: its time moves while the machine sleeps or reads it. It types
// the first key at once, the second a second later, and the last at the 300th key test.
struct LateHost : host::Screen, host::Clock::Source {
    explicit LateHost(Timekeeping h) : how(std::move(h)) {}

    Timekeeping how;
    long stop_at = 300;
    host::Machine* machine = nullptr;
    Time time = Time{} + 1s + 3us;  // the host's true time, on no boundary of the grain
    size_t sleeps = 0;
    int typed = 0;
    Time second_key_at{};
    std::vector<host::Dots> steps;  // the machine time of each palette step shown
    std::vector<Time> shown_at;     // and the host's time then
    host::Dots latest = 0;          // the latest machine time seen
    bool time_went_back = false;
    Time unseen_from{}, unseen_to{};  // while nobody can see the screen
    size_t unseen_idles = 0;

    Time now() override
    {
        time += how.work;
        Duration since = time.time_since_epoch(), below = since - since % how.grain;
        return Time{} + (how.rounds_up && below != since ? below + how.grain : below);
    }
    void print(std::string_view) override {}
    void mode(host::Mode) override {}
    void show(const host::Vga&, host::Change c, host::Dots t) override
    {
        if (!c.step())
            return;
        steps.push_back(t);
        shown_at.push_back(time);
    }
    void poll(host::Keyboard& keys) override
    {
        host::Dots t = machine->now();
        time_went_back |= t < latest;
        latest = std::max(latest, t);
        if (typed == 0) {
            keys.push('a');
            second_key_at = time + 1s;
        } else if (typed == 1 && time >= second_key_at) {
            keys.push('b');
        } else if (typed == 2 && machine->keyhits() >= stop_at) {
            keys.push('c');
        } else {
            return;
        }
        ++typed;
    }
    void idle(Time until, int) override
    {
        unseen_idles += !seen();
        time = std::max(time, until) + how.late[sleeps++ % how.late.size()];
    }
    bool seen() const override { return time < unseen_from || time >= unseen_to; }
};

struct LiveRun {
    LateHost host;
    host::Machine machine;
    std::vector<host::Dots> uploads;  // the machine time of each palette upload the demo began

    explicit LiveRun(Timekeeping how, Time unseen_from = {}, Time unseen_to = {})
        : host(std::move(how)), machine(host::Clock::real(host::Rate::vga(), &host), host)
    {
        host.machine = &machine;
        host.unseen_from = unseen_from;
        host.unseen_to = unseen_to;
        machine.on_out = [this](uint16_t port, uint8_t) {
            if (port == 0x3c8)
                uploads.push_back(machine.now());
        };
        machine.run();
    }
};

// Each palette step reaches the screen at the end of the retrace in which the demo loaded
// it, two frames after the one before, whether the host woke inside that 63.6 us retrace or
// after it, and however coarsely it reads its clock.
TEST(LateHost, EveryStepAtTheEndOfItsRetraceTwoFramesApart)
{
    // clang-format off
    struct Case {
        const char* what;
        Timekeeping host;
    } cases[] = {
        {"on time", {{0us}}},
        {"always inside the retrace", {{10us}}},
        {"always after the retrace", {{700us}}},
        {"now inside, now after the retrace", {{10us, 700us, 30us, 1ms, 60us, 3ms, 63us, 64us}}},
        {"as natively: 50 to 90 us", {{50us, 55us, 90us, 62us, 70us}}},
        {"a browser: 100 us clock read down, 20 us to 4 ms late", {{700us, 20us, 4ms, 1ms, 40us}, 100us}},
        {"a browser: 100 us clock read up", {{700us, 20us, 4ms, 5us, 64us}, 100us, true}},
        {"a millisecond clock", {{1ms, 300us, 2ms}, 1ms}},
        {"up to 13 ms late, within the frame", {{13ms, 10us, 9ms, 2ms}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveRun run(c.host);
        const std::vector<host::Dots>& s = run.host.steps;
        ASSERT_GE(s.size(), 299u);
        for (size_t i = 0; i < s.size(); i++) {
            ASSERT_EQ(s[i] % frame, test::retrace) << "step " << i;
            if (i > 0) {
                ASSERT_EQ(s[i] - s[i - 1], step) << "step " << i;
            }
        }
        EXPECT_FALSE(run.host.time_went_back);
        EXPECT_EQ(run.machine.vga().mode, host::Mode::text);
    }
}

// A host that stalls (a stopped process, a busy browser) misses whole frames: the machine
// skips them and goes on at its pace, the steps at the ends of retraces as before, rather
// than showing the missed steps in a burst. (The step after the stall can come as soon as
// a frame later: the machine keeps to the frames, not to the moment the host came back.)
TEST(LateHost, AfterAStallThePaceIsTheNormalOne)
{
    // clang-format off
    struct Case {
        const char* what;
        Duration stall;
    } cases[] = {
        {"a frame and a half", 21ms},
        {"a tenth of a second", 100ms},
        {"ten seconds", 10s},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Duration> late(400, 700us);
        late[300] = c.stall;
        LiveRun run(Timekeeping{late});
        const std::vector<host::Dots>& s = run.host.steps;
        const std::vector<Time>& at = run.host.shown_at;
        ASSERT_GE(s.size(), 299u);
        int across = 0;
        for (size_t i = 1; i < s.size(); i++) {
            ASSERT_EQ(s[i] % frame, test::retrace) << "step " << i;
            ASSERT_GE(s[i] - s[i - 1], step) << "step " << i;
            across += s[i] - s[i - 1] > step;
            ASSERT_GT(at[i] - at[i - 1], 14ms) << "step " << i;
        }
        EXPECT_EQ(across, 1);
        EXPECT_FALSE(run.host.time_went_back);
    }
}

// While nobody can see the screen the machine sleeps a tenth of a second at a time, not at every
// retrace, and runs the frames it slept through on waking: the demo loads every palette step
// on its own retrace, two frames after the one before, none skipped, and once the screen is
// seen again the steps are shown at their pace, not in a burst.
TEST(LateHost, UnseenTheMachineWakesTenTimesASecondAndMissesNoStep)
{
    // clang-format off
    struct Case {
        const char* what;
        Timekeeping host;
    } cases[] = {
        {"on time", {{0us}}},
        {"as natively: 50 to 90 us", {{50us, 55us, 90us, 62us, 70us}}},
        {"a browser: 100 us clock read up, 20 us to 4 ms late", {{700us, 20us, 4ms, 5us, 64us}, 100us, true}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Time from = Time{} + 4s, to = from + 2s;
        LiveRun run(c.host, from, to);
        const std::vector<host::Dots>& u = run.uploads;
        ASSERT_GE(u.size(), 300u);
        for (size_t i = 2; i < u.size(); i++) {
            ASSERT_EQ(u[i] % frame, 0) << "upload " << i;
            ASSERT_EQ(u[i] - u[i - 1], step) << "upload " << i;
        }
        EXPECT_GE(run.host.unseen_idles, 15u);
        EXPECT_LE(run.host.unseen_idles, 25u);
        const std::vector<Time>& at = run.host.shown_at;
        const std::vector<host::Dots>& s = run.host.steps;
        size_t seen_again = 0;
        while (seen_again < at.size() && at[seen_again] < to)
            ++seen_again;
        ASSERT_LT(seen_again + 10, at.size());
        // The first frame shown on waking is the edge the machine caught up to, either one.
        for (size_t i = seen_again + 2; i < at.size(); i++) {
            ASSERT_EQ(s[i] % frame, test::retrace) << "step " << i;
            ASSERT_EQ(s[i] - s[i - 1], step) << "step " << i;
            ASSERT_GT(at[i] - at[i - 1], 14ms) << "step " << i;
        }
        EXPECT_FALSE(run.host.time_went_back);
    }
}

}

// SPDX-License-Identifier: MIT
// The window on native Wayland: a real compositor (sway's headless backend, drawing with
// pixman), the window's pixels read back with grim, the demo started from a terminal.
#include "fixture.h"
#include "pty_session.h"
#include "shot.h"
#include "temp_dir.h"
#include "wait.h"
#include "x11.h"

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {

const std::string exe = QUOREN_EXE;
constexpr const char* user = "quoren-test";

using test::eventually;
using test::pause;
using test::Shot;

// A binary PPM as grim writes it.
Shot read_ppm(const std::string& file)
{
    Shot s;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int max = 0;
    if (!(in >> magic >> s.w >> s.h >> max) || magic != "P6" || max != 255)
        return {};
    in.get();
    std::vector<unsigned char> rgb(size_t(s.w) * size_t(s.h) * 3);
    if (!in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())))
        return {};
    for (size_t i = 0; i < rgb.size(); i += 3)
        s.px.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return s;
}

// sway on its headless backend, with one 960 x 720 output and no borders, so that a lone
// window fills the output. sway refuses to run as root: as root, it runs as a user of its
// own, made if missing; its clients (the demo, grim) may stay root.
class Sway {
public:
    Sway()
    {
        std::filesystem::permissions(dir_.path, std::filesystem::perms(0755));
        runtime_ = dir_ / "run";
        mkdir(runtime_.c_str(), 0700);
        uid_t uid = getuid();
        gid_t gid = getgid();
        if (geteuid() == 0) {
            // Tests running at once may both make it: one of them finds the user file locked.
            eventually(
                [] {
                    if (getpwnam(user))
                        return true;
                    test::output_of(
                        std::string("/usr/sbin/useradd --system --no-create-home --shell /usr/sbin/nologin ") + user +
                        " 2>&1");
                    return getpwnam(user) != nullptr;
                },
                10);
            passwd* pw = getpwnam(user);
            if (!pw)
                throw std::runtime_error(std::string("cannot make the user ") + user + " to run sway as");
            uid = pw->pw_uid;
            gid = pw->pw_gid;
            if (chown(runtime_.c_str(), uid, gid) != 0)
                throw std::runtime_error("cannot give " + runtime_ + " to " + user);
        }
        std::ofstream(dir_ / "config") << "xwayland disable\ndefault_border none\noutput HEADLESS-1 mode 960x720\n";
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            int in = open("/dev/null", O_RDONLY), out = open((dir_ / "sway.log").c_str(), O_WRONLY | O_CREAT, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
                _exit(126);
            std::string home = "HOME=" + dir_.path.string(), xdg = "XDG_RUNTIME_DIR=" + runtime_;
            std::vector<std::string> env{home,
                                         xdg,
                                         "WLR_BACKENDS=headless",
                                         "WLR_LIBINPUT_NO_DEVICES=1",
                                         "WLR_RENDERER=pixman",
                                         "PATH=/usr/bin:/bin"};
            std::vector<char*> envp;
            for (auto& e : env)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            std::string config = dir_ / "config";
            execle("/usr/bin/sway", "sway", "-c", config.c_str(), nullptr, envp.data());
            _exit(127);
        }
        bool up = eventually([&] {
            for (const auto& f : std::filesystem::directory_iterator(runtime_))
                if (f.path().filename().string().rfind("wayland-", 0) == 0 && f.is_socket())
                    display_ = f.path().filename().string();
            return !display_.empty() || test::wait_for(pid_, 0) >= 0;
        });
        if (!up || display_.empty())
            throw std::runtime_error("sway did not start: " + test::output_of("cat " + (dir_ / "sway.log")));
    }
    ~Sway() { stop(); }
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;

    void stop() { test::stop(pid_); }
    pid_t pid() const { return pid_; }

    // What a client of the compositor needs in its environment.
    std::vector<std::string> env() const
    {
        return {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=" + display_, "SDL_VIDEODRIVER=wayland"};
    }
    std::string run(const std::string& command) const
    {
        return test::output_of("XDG_RUNTIME_DIR=" + runtime_ + " WAYLAND_DISPLAY=" + display_ + " " + command);
    }
    Shot shot() const
    {
        std::string file = dir_ / "shot.ppm";
        run("grim -t ppm " + file);
        return read_ppm(file);
    }

private:
    test::TempDir dir_;
    std::string runtime_, display_;
    pid_t pid_ = -1;
};

// How many frame pixels, at their centres in the 960 x 720 output, are more than `tolerance`
// off the colour the frame gives them after k steps.
int wrong_pixels(const Shot& s, long k, int tolerance)
{
    if (s.w != 960 || s.h != 720)
        return host::pixels;
    return test::wrong_pixels(s, {0, 0, 960, 720}, test::dac_after(k), tolerance);
}

struct Demo {
    Sway sway;
    test::Pty term;
    explicit Demo(const std::string& renderer)
        : term({exe, "--screen", "window", "--renderer", renderer}, {}, 80, 24, [&] {
              std::vector<std::string> env = sway.env();
              // Mesa's drivers, unloaded at the end, leave allocations that no one can free.
              env.push_back("LSAN_OPTIONS=detect_leaks=0");
              return env;
          }())
    {
    }
    // The banner in the terminal, a key there, and the still picture in the window.
    bool to_picture(int tolerance)
    {
        if (!term.read_for("continue...\r\n"))
            return false;
        term.type("a");
        return eventually([&] { return wrong_pixels(sway.shot(), 0, tolerance) == 0; }, 10);
    }
};

// The software path (the picture scaled on the CPU into a streaming texture: a Wayland window
// has no surface of its own) exactly, the palette shader within one unit: the still picture,
// the colours cycling after the second key, the third ending it with status 0. The keys come
// from the terminal: SDL 2.26 does not survive wtype's virtual keyboards (it crashes in
// xkb_state_update_mask, or loses keys), and sway's headless backend has no other keyboard.
TEST(WindowWayland, PictureCyclingAndTheEnd)
{
    struct {
        const char* renderer;
        int tolerance;
    } cases[] = {{"software", 0}, {"opengl", 1}};
    for (auto c : cases) {
        SCOPED_TRACE(c.renderer);
        Demo run(c.renderer);
        ASSERT_TRUE(run.to_picture(c.tolerance)) << run.term.out;
        run.term.type("b");
        EXPECT_TRUE(eventually([&] {
            Shot s = run.sway.shot();
            for (long k = 1; k < 511; k++)
                if (wrong_pixels(s, k, c.tolerance) == 0)
                    return true;
            return false;
        })) << "the window shows no step of the rotation";
        EXPECT_EQ(test::wait_for(run.term.pid(), 0), -1) << "ended before the third key";
        run.term.type("c");
        EXPECT_EQ(run.term.wait_exit(), 0) << run.term.out;
        EXPECT_TRUE(test::same_mode(run.term.before, run.term.now()));
    }
}

// The compositor gone while the colours cycle: one line saying so, status 1, the terminal as it was.
TEST(WindowWayland, LosingTheCompositor)
{
    for (const char* renderer : {"software", "opengl"}) {
        SCOPED_TRACE(renderer);
        Demo run(renderer);
        ASSERT_TRUE(run.to_picture(1)) << run.term.out;
        run.term.type("b");
        pause(0.5);
        kill(run.sway.pid(), SIGKILL);
        EXPECT_EQ(run.term.wait_exit(), 1);
        run.term.read_for("\n", 0.5);
        size_t at = run.term.out.find("quoren: lost the connection to the Wayland compositor");
        ASSERT_NE(at, std::string::npos) << run.term.out;
        std::string rest = run.term.out.substr(at);
        EXPECT_EQ(rest.find('\n'), rest.size() - 1) << "not one line: " << rest;
        EXPECT_TRUE(test::same_mode(run.term.before, run.term.now()));
    }
}

// Started as a desktop launcher starts it (no terminal), the window shows the text console:
// the banner in grey on black.
TEST(WindowWayland, StartedWithNoTerminalTheWindowIsTheConsole)
{
    Sway sway;
    std::vector<std::string> env = sway.env();
    env.push_back("LSAN_OPTIONS=detect_leaks=0");
    pid_t pid = test::spawn({exe, "--screen", "window"}, env);
    Shot text;
    // Mostly black, with grey text (blended with black at the glyphs' edges by the scaling);
    // the compositor's own background is grey all over.
    auto console = [&] {
        int black = 0, grey = 0;
        for (uint32_t p : text.px) {
            black += p == 0;
            grey += p != 0 && (p & 0xff) == (p >> 8 & 0xff) && (p & 0xff) == (p >> 16);
        }
        return black > int(text.px.size()) / 2 && grey > 2000;
    };
    EXPECT_TRUE(eventually(
        [&] {
            text = sway.shot();
            return console();
        },
        10))
        << "no banner in the window";
    EXPECT_EQ(test::wait_for(pid, 0), -1) << "it did not wait for a key";
    test::stop(pid);
}

}

// SPDX-License-Identifier: MIT
// A Wayland compositor of a test's own on its headless backend (sway, weston, cage), drawing
// with pixman, its socket in a runtime folder of its own. sway and cage refuse to run as root
// and weston would take the machine's seat: as root, each runs as a user id that no account
// has, so nothing is added to the machine's users and nothing is left behind; its clients
// (the demo, grim) may stay root. It ends with the test, even when the
// test is killed.
#pragma once

#include "process.h"
#include "shot.h"
#include "temp_dir.h"
#include "wait.h"
#include "x11.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace test {

// A binary PPM as grim writes it.
inline Shot read_ppm(const std::string& file)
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

class Compositor {
public:
    // sway: one 960 x 720 output, no borders, so that a lone window fills it. weston: its
    // desktop shell on one 960 x 720 output; its headless backend has no input devices, so no
    // seat. cage, a kiosk: one 1280 x 720 output (wlroots' headless size), a placeholder as the
    // program it was started for, the demo a second client whose window it maximises.
    enum class Kind { sway, weston, cage };

    // `output`: sway's output mode, and its scale after it if any ("1280x720 scale 2").
    explicit Compositor(Kind kind = Kind::sway, const std::string& output = "960x720")
    {
        std::filesystem::permissions(dir_.path, std::filesystem::perms(0755));
        runtime_ = dir_ / "run";
        mkdir(runtime_.c_str(), 0700);
        uid_t uid = getuid();
        gid_t gid = getgid();
        if (geteuid() == 0) {
            uid = gid = unused_id();
            if (chown(runtime_.c_str(), uid, gid) != 0)
                throw std::runtime_error("cannot give " + runtime_ + " to the user id " + std::to_string(uid));
        }
        std::ofstream(dir_ / "config") << "xwayland disable\ndefault_border none\noutput HEADLESS-1 mode " << output
                                       << "\n";
        std::string config = dir_ / "config";
        std::vector<std::string> argv,
            env{"HOME=" + dir_.path.string(), "XDG_RUNTIME_DIR=" + runtime_, "PATH=/usr/bin:/bin"};
        std::vector<std::string> wlroots{"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"};
        switch (kind) {
        case Kind::sway:
            argv = {"/usr/bin/sway", "-c", config};
            env.insert(env.end(), wlroots.begin(), wlroots.end());
            break;
        case Kind::weston:
            argv = {"/usr/bin/weston",   "--backend=headless-backend.so",
                    "--use-pixman",      "--width=960",
                    "--height=720",      "--no-config",
                    "--socket=wayland-1"};
            break;
        case Kind::cage:
            argv = {"/usr/bin/cage", "--", "/bin/sleep", "600"};
            env.insert(env.end(), wlroots.begin(), wlroots.end());
            break;
        }
        name_ = argv[0].substr(argv[0].rfind('/') + 1);
        pid_ = start_as(uid, gid, argv, env, dir_ / "log");
        bool up = eventually([&] {
            for (const auto& f : std::filesystem::directory_iterator(runtime_))
                if (f.path().filename().string().rfind("wayland-", 0) == 0 && f.is_socket())
                    display_ = f.path().filename().string();
            return !display_.empty() || wait_for(pid_, 0) >= 0;
        });
        if (!up || display_.empty()) {
            stop();
            throw std::runtime_error(name_ + " did not start: " + output_of("cat " + (dir_ / "log")));
        }
    }
    ~Compositor() { stop(); }
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Ends it and whatever it started.
    void stop()
    {
        if (pid_ <= 0)
            return;
        test::stop(pid_);
        kill(-pid_, SIGKILL);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }
    const std::string& name() const { return name_; }

    // What a client of the compositor needs in its environment.
    std::vector<std::string> env() const
    {
        return {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=" + display_, "SDL_VIDEODRIVER=wayland"};
    }
    std::string run(const std::string& command) const
    {
        return output_of("XDG_RUNTIME_DIR=" + runtime_ + " WAYLAND_DISPLAY=" + display_ + " " + command);
    }
    // A command to sway over its IPC socket, as swaymsg sends it.
    std::string swaymsg(const std::string& command) const
    {
        for (const auto& f : std::filesystem::directory_iterator(runtime_))
            if (f.path().filename().string().rfind("sway-ipc.", 0) == 0)
                return output_of("swaymsg -s " + f.path().string() + " " + command + " 2>&1");
        return "";
    }
    // The whole output, by grim (sway and cage; weston takes no screenshots from other clients).
    Shot shot() const
    {
        std::string file = dir_ / "shot.ppm";
        std::filesystem::remove(file);
        run("grim -t ppm " + file + " 2>/dev/null");
        return read_ppm(file);
    }

private:
    TempDir dir_;
    std::string runtime_, display_, name_;
    pid_t pid_ = -1;
};

}

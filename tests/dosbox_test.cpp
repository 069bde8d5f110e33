// SPDX-License-Identifier: MIT
// QUOREN.COM in DOSBox: the real DOS program, keys typed into DOSBox's window, its own
// screenshots compared with the picture the host's emulated PC makes.
#include "fixture.h"
#include "images.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
// After the test framework: Xlib's macros (None, Status) would clash with its names.
#include "desktop.h"

namespace fs = std::filesystem;

namespace {

class Dosbox {
public:
    // Runs the autoexec lines in a folder holding the DOS programs, then ends DOSBox.
    explicit Dosbox(const std::vector<std::string>& autoexec)
    {
        std::string p = (fs::temp_directory_path() / "quoren-dosbox-XXXXXX").string();
        dir = mkdtemp(p.data());
        fs::create_directories(dir / "c");
        fs::create_directories(dir / "captures");
        for (const char* name : {"QUOREN.COM", "BREAKT.COM", "VMODE.COM", "KEYLEFT.COM"})
            fs::copy_file(fs::path(DOS_DIR) / name, dir / "c" / name);
        std::ofstream conf(dir / "dosbox.conf");
        conf << "[sdl]\noutput=surface\n[render]\nscaler=none\naspect=false\nframeskip=0\n[cpu]\ncycles=auto\n"
                "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[midi]\nmpu401=none\nmididevice=none\n"
                "[dosbox]\ncaptures="
             << (dir / "captures").string() << "\n[autoexec]\nmount c " << (dir / "c").string() << "\nc:\n";
        for (auto& line : autoexec)
            conf << line << "\n";
        conf << "exit\n";
        conf.close();
        pid_ = test::spawn({"dosbox", "-conf", (dir / "dosbox.conf").string()},
                           {"DISPLAY=" + desk_.x.display, "HOME=" + dir.string(), "SDL_AUDIODRIVER=dummy"},
                           (dir / "dosbox.log").string());
        window_ = desk_.find_window("DOSBox");
    }
    ~Dosbox()
    {
        test::stop(pid_);
        fs::remove_all(dir);
    }

    bool running() { return test::wait_for(pid_, 0) < 0 && !window_.empty(); }
    // Whether DOSBox is running `program`: its window's title names it.
    bool running(const std::string& program)
    {
        std::string title = desk_.xdotool("getwindowname " + window_);
        size_t at = title.find("Program:");
        return running() && at != std::string::npos && title.find(program, at) != std::string::npos;
    }
    void key(const std::string& k) { desk_.key(window_, k); }
    // DOSBox's own screenshot: the raw 320 x 200 frame and its palette.
    test::Png capture()
    {
        size_t before = shots();
        key("ctrl+F5");
        // The newest file, once it is there and whole.
        test::Png png;
        test::eventually(
            [&] {
                if (shots() == before)
                    return false;
                fs::path newest;
                for (auto& e : fs::directory_iterator(dir / "captures"))
                    if (newest.empty() || e.path() > newest)
                        newest = e.path();
                png = test::read_png(newest.string());
                return png.ok;
            },
            2, 0.02);
        return png;
    }
    int wait_exit(double seconds) { return test::wait_for(pid_, seconds); }
    std::string file(const char* name)
    {
        std::ifstream f(dir / "c" / name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    fs::path dir;

private:
    size_t shots() { return size_t(std::distance(fs::directory_iterator(dir / "captures"), fs::directory_iterator())); }

    test::Desktop desk_{"1024x768x24"};
    pid_t pid_ = -1;
    std::string window_;
};

// DOSBox's palette back at 6 bits, as the DAC holds it.
host::Dac dac_of(const test::Png& png)
{
    host::Dac d{};
    for (size_t i = 0; i < d.size() && i < png.palette.size(); i++)
        d[i] = {uint8_t(png.palette[i][0] >> 2), uint8_t(png.palette[i][1] >> 2), uint8_t(png.palette[i][2] >> 2)};
    return d;
}

TEST(Dosbox, TheWholeDemoAndNothingLeftBehind)
{
    for (const char* last : {"c", "Up"}) {
        SCOPED_TRACE(std::string("ended with ") + last);
        Dosbox box({"QUOREN.COM > OUT.TXT", "KEYLEFT.COM > LEFT.TXT"});
        ASSERT_TRUE(box.running());
        ASSERT_TRUE(test::eventually([&] { return box.running("QUOREN"); }, 20)) << "the demo did not start";
        box.key("a");
        // Painting takes about a second of DOSBox's time: wait for the finished picture.
        test::Png still;
        test::eventually(
            [&] {
                still = box.capture();
                return !box.running() || (still.ok && still.pixels == test::picture());
            },
            20, 0.25);
        ASSERT_TRUE(box.running()) << "DOSBox ended early";
        ASSERT_TRUE(still.ok);
        EXPECT_EQ(still.width, 320u);
        EXPECT_EQ(still.height, 200u);
        ASSERT_EQ(still.pixels, test::picture());
        EXPECT_EQ(dac_of(still), test::dac_after(0));

        box.key("b");
        // Cycling: a capture whose colours are a step of the rotation after the first.
        test::Png moving;
        long step = -1;
        test::eventually(
            [&] {
                moving = box.capture();
                host::Dac dac = dac_of(moving);
                for (long k = 1; k < 511 && step < 0; k++)
                    if (dac == test::dac_after(k))
                        step = k;
                return !box.running() || step > 0;
            },
            10, 0.1);
        ASSERT_TRUE(box.running()) << "DOSBox ended early";
        EXPECT_EQ(moving.pixels, test::picture());
        EXPECT_GT(step, 0) << "the colours during cycling are no step of the rotation";

        box.key(last);
        EXPECT_EQ(box.wait_exit(10), 0);
        EXPECT_EQ(box.file("OUT.TXT"),
                  "quoren, by the quoren developers\r\nProgram  ==>  QUOREN\r\nPress any key to continue...\r\n");
        EXPECT_EQ(box.file("LEFT.TXT"), "none\r\n");
    }
}

TEST(Dosbox, BreakGivesBackTextMode)
{
    Dosbox box({"BREAKT.COM > BREAK.TXT", "VMODE.COM > MODE.TXT"});
    EXPECT_EQ(box.wait_exit(15), 0);
    EXPECT_EQ(box.file("BREAK.TXT"), "");
    EXPECT_EQ(box.file("MODE.TXT"), "03 \r\n");
}

}

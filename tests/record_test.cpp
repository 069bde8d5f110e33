// SPDX-License-Identifier: MIT
// Recordings read back with the libraries that wrote them and compared with what the demo's
// frames must be: pictures at any scale, video timing and quality, and files that are whole
// or absent whatever happens.
#include "fixture.h"
#include "images.h"
#include "pty_session.h"
#include "run.h"
#include "sharp.h"
#include "temp_dir.h"
#include "video.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

using test::TempDir;

// Records `file` with the arguments `more` and reads it back with `read`. The recording ends
// with status 0, prints nothing (neither output is a terminal here) and leaves the file alone
// in its folder.
template <class Read>
auto record(const std::string& file, const std::vector<std::string>& more, Read read)
{
    std::vector<std::string> args = {"--record", file};
    args.insert(args.end(), more.begin(), more.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    test::Ran r = test::run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    fs::path folder = fs::path(file).parent_path();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "files in " << folder;
    return read(file);
}

// Two retraces of a 70 Hz VGA: 2 x 800 x 449 dots of a 25.175 MHz clock, 3592/125875 s.
constexpr int64_t step_num = 3592, step_den = 125875;

// When frame k ends, in hundredths of a second, rounded from the exact time.
int64_t centiseconds_at(int64_t k) { return (k * step_num * 100 * 2 + step_den) / (2 * step_den); }

// The picture's indices at 320N x 240N: each pixel N times across, and each output row the
// frame row under its centre.
std::vector<uint8_t> enlarged(int n)
{
    std::vector<uint8_t> still = test::picture(), out;
    int h = 240 * n;
    for (int y = 0; y < h; y++) {
        int row = int(std::floor((y + 0.5) * 200.0 / h));
        for (int x = 0; x < 320 * n; x++)
            out.push_back(still[size_t(row * 320 + x / n)]);
    }
    return out;
}

// The frame after k steps as the window's sharp scaling shows it at w x h.
std::vector<uint32_t> sharp(long k, int w, int h, int factor)
{
    return test::sharp(test::picture(), 320, 200, test::colours_after(k), w, h, factor);
}

TEST(RecordPicture, PngAtScales)
{
    TempDir dir;
    // clang-format off
    struct { std::vector<std::string> args; uint32_t width, height; long steps; bool phys; } cases[] = {
        {{}, 320, 200, 0, true},
        {{"--passes", "1"}, 320, 200, 1, true},
        {{"--passes", "200"}, 320, 200, 200, true},
        {{"--passes", "510"}, 320, 200, 510, true},
        {{"--passes", "511"}, 320, 200, 0, true},
        {{"--scale", "1"}, 320, 240, 0, false},
        {{"--scale", "3", "--passes", "7"}, 960, 720, 7, false},
    };
    // clang-format on
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        test::Png png = record(dir / "still.PNG", c.args, test::read_png);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, c.width);
        ASSERT_EQ(png.height, c.height);
        EXPECT_EQ(png.depth, 8);
        EXPECT_EQ(png.type, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.palette, test::palette_after(c.steps));
        EXPECT_EQ(png.pixels, c.height == 200 ? test::picture() : enlarged(int(c.width / 320)));
        const std::array<uint32_t, 3> phys = {6, 5, PNG_RESOLUTION_UNKNOWN}, none = {};
        EXPECT_EQ(png.phys, c.phys ? phys : none);
    }
}

TEST(RecordPicture, StillIsSmall)
{
    TempDir dir;
    ASSERT_EQ(test::run({"--record", dir / "still.png"}).status, 0);
    EXPECT_LE(fs::file_size(dir / "still.png"), 3500u);
}

// Every frame: the picture, the palette of its step, and a delay that ends it on the exact
// time rounded to hundredths, so the loop never drifts.
void expect_gif_frames(const test::Gif& gif, const std::vector<uint8_t>& pixels)
{
    for (size_t k = 0; k < gif.frames.size(); k++) {
        const test::GifFrame& f = gif.frames[k];
        ASSERT_EQ(f.palette, test::palette_after(long(k))) << "frame " << k;
        ASSERT_EQ(f.pixels, pixels) << "frame " << k;
        ASSERT_EQ(f.delay, centiseconds_at(int64_t(k) + 1) - centiseconds_at(int64_t(k))) << "frame " << k;
    }
}

TEST(RecordPicture, GifAtScales)
{
    TempDir dir;
    // clang-format off
    struct { std::vector<std::string> args; int width, height, aspect; size_t frames; } cases[] = {
        {{"--frames", "4"}, 320, 200, 38, 4},
        {{"--frames=3"}, 320, 200, 38, 3},
        {{"--frames", "4", "--scale", "1"}, 320, 240, 0, 4},
        {{"--frames", "4", "--scale", "2"}, 640, 480, 0, 4},
    };
    // clang-format on
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        test::Gif gif = record(dir / "loop.Gif", c.args, test::read_gif);
        ASSERT_TRUE(gif.ok);
        EXPECT_EQ(gif.width, c.width);
        EXPECT_EQ(gif.height, c.height);
        EXPECT_EQ(gif.aspect, c.aspect);
        EXPECT_TRUE(gif.loops_forever);
        ASSERT_EQ(gif.frames.size(), c.frames);
        expect_gif_frames(gif, c.height == 200 ? test::picture() : enlarged(c.width / 320));
    }
}

// The full loop, as it is and at a scale: 511 frames, the last the step before the loop
// starts again, 14.58 s in all.
TEST(RecordPicture, GifIsOneSeamlessLoop)
{
    // clang-format off
    struct { std::vector<std::string> args; int width, height; } cases[] = {
        {{}, 320, 200},
        {{"--scale", "1"}, 320, 240},
    };
    // clang-format on
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        TempDir dir;
        test::Gif gif = record(dir / "loop.gif", c.args, test::read_gif);
        ASSERT_TRUE(gif.ok);
        EXPECT_EQ(gif.width, c.width);
        EXPECT_EQ(gif.height, c.height);
        EXPECT_TRUE(gif.loops_forever);
        ASSERT_EQ(gif.frames.size(), 511u);
        expect_gif_frames(gif, c.height == 200 ? test::picture() : enlarged(1));
        int total = 0;
        for (auto& f : gif.frames)
            total += f.delay;
        EXPECT_EQ(total, 1458);
    }
}

// The MP4 ends after exactly 511 steps and can play while it downloads: its index comes first.
void expect_mp4_loop(const std::string& file, const test::Video& v)
{
    EXPECT_EQ(v.duration, 511 * step_num);
    std::ifstream f(file, std::ios::binary);
    std::vector<std::string> boxes;
    for (uint8_t head[8]; f.read(reinterpret_cast<char*>(head), 8);) {
        uint32_t size = uint32_t(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
        boxes.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        f.seekg(size - 8, std::ios::cur);
    }
    auto at = [&](const char* box) { return std::find(boxes.begin(), boxes.end(), box) - boxes.begin(); };
    EXPECT_LT(at("moov"), at("mdat")) << ::testing::PrintToString(boxes);
    EXPECT_LT(at("mdat"), std::ssize(boxes));
}

struct VideoCase {
    const char* name;
    const char* codec;
    // The stream's time of frame k, in its time base, and of the loop's end.
    int64_t (*pts)(int64_t k);
};

// Frame k starts k steps in: exact in MP4, rounded to milliseconds in WebM.
const VideoCase videos[] = {
    {"loop.Mp4", "h264", [](int64_t k) { return k * step_num; }},
    {"loop.webm", "vp9", [](int64_t k) { return (k * step_num * 1000 * 2 + step_den) / (2 * step_den); }},
};

TEST(RecordVideo, FullLoopTimingAndPicture)
{
    for (const VideoCase& c : videos) {
        TempDir dir;
        const std::set<size_t> sampled = {0, 1, 100, 255, 509, 510};
        test::Video v = record(dir / c.name, {}, [&](const std::string& f) { return test::read_video(f, sampled); });
        ASSERT_TRUE(v.ok) << c.name;
        EXPECT_EQ(v.codec, c.codec);
        EXPECT_EQ(v.width, 960);
        EXPECT_EQ(v.height, 720);
        EXPECT_EQ(v.pixel_format, AV_PIX_FMT_YUV420P);
        ASSERT_EQ(v.pts.size(), 511u) << c.name;
        // MP4 counts in steps of the exact time; WebM in milliseconds.
        EXPECT_EQ(v.time_base.num, 1);
        EXPECT_EQ(v.time_base.den, c.codec == std::string("h264") ? step_den : 1000);
        for (size_t k = 0; k < v.pts.size(); k++)
            ASSERT_EQ(v.pts[k], c.pts(int64_t(k))) << c.name << " frame " << k;
        for (size_t k : sampled) {
            double db = test::psnr(v.frames[k], sharp(long(k), 960, 720, 3));
            EXPECT_GE(db, 40.0) << c.name << " frame " << k;
            // The quality found, in the test's XML report rather than in its output.
            RecordProperty(std::string(c.name) + " frame " + std::to_string(k) + " dB", std::to_string(db));
        }
        if (c.codec == std::string("h264"))
            expect_mp4_loop(dir / c.name, v);
        else
            EXPECT_EQ(v.file_duration, 14'582'000);  // the last frame ends on the rounded time too
    }
}

TEST(RecordVideo, ScaledShortWebm)
{
    TempDir dir;
    test::Video v = record(dir / "short.webm", {"--scale", "1", "--frames", "5"}, [](const std::string& f) {
        return test::read_video(f, {0, 4});
    });
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 240);
    ASSERT_EQ(v.pts.size(), 5u);
    EXPECT_EQ(v.pts[4], 114);
    for (size_t k : {0, 4})
        EXPECT_GE(test::psnr(v.frames[k], sharp(long(k), 320, 240, 1)), 40.0) << k;
}

// Starts a recording in `dir` with no output anywhere, `ignored` set to be ignored as a
// parent such as nohup would; returns its pid.
pid_t start(const std::vector<std::string>& args, const fs::path& dir, int ignored = 0)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (ignored)
            signal(ignored, SIG_IGN);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        std::vector<std::string> argv = {QUOREN_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        test::exec(argv);
    }
    return pid;
}

int status_of(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits until a file in `dir` other than `except` appears, and then a little more, so the
// recording is under way.
bool writing(const TempDir& dir, const std::string& except)
{
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(2)))
        for (auto& e : fs::directory_iterator(dir.path))
            if (e.path().filename() != except) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return true;
            }
    return false;
}

TEST(RecordSafely, SignalsLeaveNoFileAndKeepTheOld)
{
    // clang-format off
    struct { int signal; const char* file; std::vector<std::string> more; } cases[] = {
        {SIGTERM, "loop.mp4", {}},
        {SIGINT, "loop.webm", {}},
        {SIGHUP, "loop.gif", {"--scale", "8"}},
        {SIGTERM, "still.png", {"--scale", "8", "--passes", "1000000"}},
    };
    // clang-format on
    for (auto& c : cases) {
        TempDir dir;
        {
            std::ofstream(dir / c.file) << "old";
        }
        std::vector<std::string> args = {"--record", c.file};
        args.insert(args.end(), c.more.begin(), c.more.end());
        pid_t pid = start(args, dir.path);
        ASSERT_TRUE(writing(dir, c.file)) << c.file;
        kill(pid, c.signal);
        EXPECT_EQ(status_of(pid), 128 + c.signal) << c.file;
        EXPECT_EQ(dir.files(), 1u) << c.file;
        std::ifstream old(dir / c.file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old") << c.file;
    }
}

// Under nohup a hang-up does not stop the recording; a SIGTERM still does.
TEST(RecordSafely, IgnoredHangUpStaysIgnored)
{
    TempDir dir;
    pid_t pid = start({"--record", "still.png", "--scale", "8", "--passes", "1000000"}, dir.path, SIGHUP);
    ASSERT_TRUE(writing(dir, ""));
    kill(pid, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGTERM);
    EXPECT_EQ(status_of(pid), 128 + SIGTERM);
    EXPECT_EQ(dir.files(), 0u);
}

// A target that cannot take the finished file: the encoding is thrown away.
TEST(RecordSafely, UnwritableTargetLeavesNothing)
{
    for (const char* name : {"x.png", "x.gif", "x.mp4", "x.webm"}) {
        TempDir dir;
        fs::create_directories(dir.path / name / "full");
        std::vector<std::string> args = {"--record", name};
        if (name != std::string("x.png"))
            args.insert(args.end(), {"--frames", "3"});
        test::Ran r = test::run(args, dir.path.c_str());
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
        EXPECT_EQ(dir.files(), 1u) << name;
    }
}

// Names as long as the folder takes (255 bytes here), though the temporary name is longer.
TEST(RecordSafely, LongestNames)
{
    TempDir dir;
    for (const char* ext : {".png", ".mp4"}) {
        std::string name = std::string(255 - std::strlen(ext), 'n') + ext;
        std::vector<std::string> args = {"--record", name};
        if (ext == std::string(".mp4"))
            args.insert(args.end(), {"--frames", "2"});
        test::Ran r = test::run(args, dir.path.c_str());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(dir / name)) << ext;
    }
    EXPECT_EQ(dir.files(), 2u);
}

// Standard output and error that are pipes nobody reads: the recording is still made.
TEST(RecordSafely, BrokenPipes)
{
    TempDir dir;
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    close(pipes[0]);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipes[1], 1);
        dup2(pipes[1], 2);
        if (chdir(dir.path.c_str()) != 0)
            _exit(126);
        test::exec({QUOREN_EXE, "--record", "x.png"});
    }
    close(pipes[1]);
    EXPECT_EQ(status_of(pid), 0);
    EXPECT_EQ(dir.files(), 1u);
    EXPECT_TRUE(test::read_png(dir / "x.png").ok);
}

// On a terminal, standard error shows how far the encoding is, and is wiped clean at the end;
// the demo's console text is not shown.
TEST(RecordProgress, BarOnATerminalOnly)
{
    TempDir dir;
    test::Pty pty({QUOREN_EXE, "--record", dir / "p.mp4", "--frames", "150"});
    ASSERT_EQ(pty.wait_exit(60), 0) << pty.out;
    EXPECT_NE(pty.out.find("] frame "), std::string::npos) << pty.out;
    EXPECT_NE(pty.out.find(" of 150, "), std::string::npos) << pty.out;
    EXPECT_NE(pty.out.find(" s left"), std::string::npos) << pty.out;
    EXPECT_TRUE(pty.out.ends_with("\r\033[K")) << pty.out;
    EXPECT_EQ(pty.out.find("Press"), std::string::npos) << pty.out;
    EXPECT_EQ(dir.files(), 1u);
}

}

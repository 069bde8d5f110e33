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
#include "wait.h"
#include "x11.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <regex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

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
// A GIF's bytes are what they were when one thread wrote the frames one after another,
// whatever the number of CPUs that encode them now (the digests of those files).
TEST(RecordPicture, GifBytesAsEverBefore)
{
    struct {
        std::vector<std::string> args;
        const char* sha256;
    } cases[] = {
        {{}, "e3c9f7b0f510ed1592e150b81aaf905c3c65e9162ea6621793c971f1919c80e9"},
        {{"--scale", "2"}, "95ed66aa3c502711085f6552b32e22a0d48e49ec07442834e2896658c3d6c571"},
        {{"--scale", "3", "--frames", "40"}, "c5fa733aa1977217264f461923d9526631b1436102ce06e0c79b48b77570f35a"},
        {{"--scale", "5", "--frames", "12"}, "014aec43da9bdb2a49191586c4cfb8c84677d098645c60e5bccec098c414f022"},
        {{"--scale", "8", "--frames", "6"}, "94a446fa6ec340e5780d75eecff747b79353f98e0fd9c3aab6ff79bba585e08d"},
        {{"--frames", "2"}, "201ddd3e50a7cbf2fda50bfd68b6db342c46d885b58a76cd1bcb9bda8cb06604"},
        {{"--frames", "1"}, "632920ea3887ced76eb6ad5a35c74953f41f159ec6ce6c5f1f2ad83415238500"},
        {{"--rate", "60", "--frames", "30", "--scale", "1"},
         "20ab40df229ce9b8637bae1d62560ae9617e51ef5892e7fc22efc306e61ae36b"},
    };
    for (auto& c : cases) {
        TempDir dir;
        std::string file = dir / "a.gif";
        std::string digest =
            record(file, c.args, [](const std::string& f) { return test::output_of("sha256sum " + f).substr(0, 64); });
        EXPECT_EQ(digest, c.sha256) << ::testing::PrintToString(c.args);
    }
}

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

// At a rate of N hertz a step lasts exactly 2/N s: every frame's time in MP4 is exact, in
// WebM and GIF rounded from the exact one (1/30 s a step at 60 Hz: GIF delays of 3, 3, 4).
TEST(RecordAtRate, StepsLastTwoRetracesOfTheRate)
{
    for (int hz : {60, 50, 75}) {
        SCOPED_TRACE(hz);
        TempDir dir;
        std::string rate = std::to_string(hz);
        for (const char* name : {"loop.mp4", "loop.webm"}) {
            test::Video v = record(dir / name, {"--rate", rate, "--frames", "31", "--scale", "1"},
                                   [](const std::string& f) { return test::read_video(f, {}); });
            fs::remove(dir / name);
            ASSERT_TRUE(v.ok) << name;
            ASSERT_EQ(v.pts.size(), 31u) << name;
            bool mp4 = name == std::string("loop.mp4");
            for (size_t k = 0; k < v.pts.size(); k++) {
                // Frame k starts at 2k / hz seconds: pts x num / den in the stream's time base.
                int64_t exact_num = 2 * int64_t(k) * v.time_base.den, exact_den = int64_t(hz) * v.time_base.num;
                int64_t want = mp4 ? exact_num / exact_den : (2 * exact_num + exact_den) / (2 * exact_den);
                if (mp4) {
                    ASSERT_EQ(exact_num % exact_den, 0) << name << " frame " << k << " has no exact time";
                }
                ASSERT_EQ(v.pts[k], want) << name << " frame " << k;
            }
        }
        test::Gif gif = record(dir / "loop.gif", {"--rate", rate, "--frames", "31"}, test::read_gif);
        ASSERT_TRUE(gif.ok);
        ASSERT_EQ(gif.frames.size(), 31u);
        auto centiseconds = [&](int64_t k) { return (2 * k * 100 * 2 + hz) / (2 * hz); };
        for (size_t k = 0; k < gif.frames.size(); k++) {
            ASSERT_EQ(gif.frames[k].delay, centiseconds(int64_t(k) + 1) - centiseconds(int64_t(k))) << "frame " << k;
        }
        if (hz == 60) {
            EXPECT_EQ(gif.frames[1].delay, 4);
        }
    }
}

// Makes the kernel refuse unnamed files (O_TMPFILE) to this process and what it starts, as a
// filesystem without them does.
bool refuse_unnamed_files()
{
#if defined(__x86_64__)
    const uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    const uint32_t arch = AUDIT_ARCH_AARCH64;
#endif
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(code)), code};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// How a recording's process is started besides its arguments: `ignored` set to be ignored as
// a parent such as nohup would, unnamed files refused, a limit on the size of a file it writes
// (ulimit -f). It leaves no core file.
struct Child {
    int ignored = 0;
    bool unnamed_refused = false;
    rlim_t file_limit = RLIM_INFINITY;
};

// Starts `argv` in `dir` with no output anywhere but standard error to `err` (if given);
// returns its pid.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& dir, Child c = {}, const fs::path& err = {})
{
    pid_t pid = fork();
    if (pid == 0) {
        if (c.ignored)
            signal(c.ignored, SIG_IGN);
        rlimit none{0, 0}, size{c.file_limit, c.file_limit};
        setrlimit(RLIMIT_CORE, &none);
        setrlimit(RLIMIT_FSIZE, &size);
        if (c.unnamed_refused && !refuse_unnamed_files())
            _exit(125);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err.empty() ? null : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        test::exec(argv);
    }
    return pid;
}

// A recording started so; returns its pid.
pid_t start(const std::vector<std::string>& args, const fs::path& dir, Child c = {}, const fs::path& err = {})
{
    std::vector<std::string> argv = {QUOREN_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn(argv, dir, c, err);
}

int status_of(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The size of the file process `pid` has open in `dir`, named or not (an unnamed one shows as
// "DIR/#INODE (deleted)"); -1 while it has none.
long open_file_size(pid_t pid, const TempDir& dir)
{
    std::string inside = fs::canonical(dir.path).string() + "/";
    std::error_code ec;
    try {
        for (auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
            if (fs::read_symlink(fd.path(), ec).string().starts_with(inside)) {
                struct stat st {};
                if (stat(fd.path().c_str(), &st) == 0)
                    return long(st.st_size);
            }
    } catch (const fs::filesystem_error&) {
        // A descriptor closed while the folder was read: look again.
    }
    return -1;
}

// The signals process `pid` catches or ignores, from /proc: bit n - 1 for signal n.
uint64_t signals_handled(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    uint64_t handled = 0;
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigCgt:") || line.starts_with("SigIgn:"))
            handled |= std::stoull(line.substr(7), nullptr, 16);
    return handled;
}

// The signals waiting to be delivered to process `pid`, to it or to one of its threads.
uint64_t signals_pending(pid_t pid)
{
    uint64_t pending = 0;
    std::error_code ec;
    for (auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
                pending |= std::stoull(line.substr(7), nullptr, 16);
    }
    return pending;
}

// Waits until the recording is under way: its file open, the signals that stop it taken, and
// (but for a still picture, written only at the end) some of the file written.
bool writing(pid_t pid, const TempDir& dir, bool still = false)
{
    const uint64_t stops = 1u << (SIGTERM - 1) | 1u << (SIGINT - 1) | 1u << (SIGHUP - 1);
    return test::eventually(
        [&] {
            long size = open_file_size(pid, dir);
            return size >= (still ? 0 : 1) && (signals_handled(pid) & stops) == stops;
        },
        20, 0.002);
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
        ASSERT_TRUE(writing(pid, dir, std::string(c.file).ends_with(".png"))) << c.file;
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
    pid_t pid = start({"--record", "still.png", "--scale", "8", "--passes", "1000000"}, dir.path, {.ignored = SIGHUP});
    ASSERT_TRUE(writing(pid, dir, true));
    kill(pid, SIGHUP);
    // The hang-up taken: no longer pending, as an ignored signal never is.
    EXPECT_TRUE(test::eventually([&] { return !(signals_pending(pid) & 1u << (SIGHUP - 1)); }));
    kill(pid, SIGTERM);
    EXPECT_EQ(status_of(pid), 128 + SIGTERM);
    EXPECT_EQ(dir.files(), 0u);
}

// Each format, made long enough to be caught under way.
struct LongRecording {
    const char* file;
    std::vector<std::string> more;
};
const LongRecording long_recordings[] = {
    {"still.png", {"--scale", "8", "--passes", "1000000"}},
    {"loop.gif", {"--scale", "8"}},
    {"loop.mp4", {"--scale", "4"}},
    {"loop.webm", {"--scale", "4"}},
};

// SIGKILL gives the program no chance to clean up: the file being written has no name yet,
// so nothing is left of it, and an old file of the same name is as it was.
TEST(RecordSafely, KilledLeavesNothing)
{
    for (bool old : {false, true})
        for (const LongRecording& c : long_recordings) {
            TempDir dir;
            if (old)
                std::ofstream(dir / c.file) << "old";
            std::vector<std::string> args = {"--record", c.file};
            args.insert(args.end(), c.more.begin(), c.more.end());
            pid_t pid = start(args, dir.path);
            ASSERT_TRUE(writing(pid, dir, std::string(c.file).ends_with(".png"))) << c.file;
            kill(pid, SIGKILL);
            EXPECT_EQ(status_of(pid), 128 + SIGKILL) << c.file;
            EXPECT_EQ(dir.files(), old ? 1u : 0u) << c.file;
            if (old) {
                std::ifstream kept(dir / c.file);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old") << c.file;
            }
        }
}

// Every signal whose default action ends a process ends a recording with status 128 + the
// signal and leaves nothing of it: where the file is written under a temporary name (no
// unnamed files) as where it has none. An old file of the same name is as it was.
TEST(RecordSafely, EverySignalThatWouldEndItLeavesNoTemporaryFile)
{
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,  SIGTERM,      SIGVTALRM,
                                SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 7, SIGRTMAX,
                                SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGTRAP,  SIGSYS};
    size_t n = 0;
    for (bool unnamed_refused : {true, false})
        for (int sig : signals) {
            const LongRecording& c = long_recordings[n % std::size(long_recordings)];
            bool old = ++n % 2;
            std::string what = std::string(sigabbrev_np(sig) ? sigabbrev_np(sig) : "RT") + " (" + std::to_string(sig) +
                               ") during " + c.file + (unnamed_refused ? " without unnamed files" : "");
            SCOPED_TRACE(what);
            TempDir dir;
            if (old)
                std::ofstream(dir / c.file) << "old";
            std::vector<std::string> args = {"--record", c.file};
            args.insert(args.end(), c.more.begin(), c.more.end());
            pid_t pid = start(args, dir.path, {.unnamed_refused = unnamed_refused});
            ASSERT_TRUE(writing(pid, dir, std::string(c.file).ends_with(".png")));
            kill(pid, sig);
            EXPECT_EQ(status_of(pid), 128 + sig);
            std::string left;
            for (auto& f : fs::directory_iterator(dir.path))
                left += f.path().filename().string() + " ";
            EXPECT_EQ(left, old ? std::string(c.file) + " " : "");
            if (old) {
                std::ifstream kept(dir / c.file);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
            }
        }
}

// Signals whose default does not end a process, and a broken pipe, which a recording does not
// care for, leave it going: it ends only at the SIGTERM after them.
TEST(RecordSafely, SignalsThatDoNotEndARecording)
{
    TempDir dir;
    pid_t pid =
        start({"--record", "still.png", "--scale", "8", "--passes", "1000000"}, dir.path, {.unnamed_refused = true});
    ASSERT_TRUE(writing(pid, dir, true));
    for (int sig : {SIGPIPE, SIGXFSZ, SIGCHLD, SIGURG, SIGWINCH, SIGCONT}) {
        kill(pid, sig);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "ended before SIGTERM";
    kill(pid, SIGTERM);
    EXPECT_EQ(status_of(pid), 128 + SIGTERM);
    EXPECT_EQ(dir.files(), 0u);
}

// A recording that grows past the limit on a file's size (ulimit -f) says why in one line,
// ends with status 1 and leaves nothing.
TEST(RecordSafely, FileSizeLimit)
{
    for (bool unnamed_refused : {true, false})
        for (const char* file : {"a.mp4", "a.webm", "a.png", "a.gif"}) {
            SCOPED_TRACE(std::string(file) + (unnamed_refused ? " without unnamed files" : ""));
            TempDir dir, logs;
            pid_t pid = start({"--record", file, "--scale", "4"}, dir.path,
                              {.unnamed_refused = unnamed_refused, .file_limit = 4096}, logs / "err");
            EXPECT_EQ(status_of(pid), 1);
            std::ifstream log(logs / "err");
            std::string err(std::istreambuf_iterator<char>(log), {});
            EXPECT_TRUE(err.starts_with(std::string("quoren: cannot write ") + file + ": ")) << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
            EXPECT_NE(err.find("File too large"), std::string::npos) << err;
            EXPECT_EQ(dir.files(), 0u);
        }
}

// The calls a recording makes on the folder `dir` and the files in it, as strace shows them:
// one a line, without the pid, each descriptor followed by its path in <>.
struct Trace {
    int status = -1;
    std::vector<std::string> calls;  // those that name the folder or a file in it
    std::string err;
};

Trace traced(const std::vector<std::string>& args, const TempDir& dir, bool unnamed_refused)
{
    TempDir logs;
    std::vector<std::string> argv = {"strace",
                                     "-f",
                                     "-qq",
                                     "-y",
                                     "-e",
                                     "signal=none",
                                     "-o",
                                     logs / "trace",
                                     "-e",
                                     "trace=open,openat,creat,fsync,fdatasync,sync_file_range,syncfs,sync,link,linkat,"
                                     "rename,renameat,renameat2",
                                     QUOREN_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        if (unnamed_refused && !refuse_unnamed_files())
            _exit(125);
        // The leak checker of a sanitized build cannot run under ptrace; every other run has it.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        int null = open("/dev/null", O_RDWR), err = open((logs / "err").c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        if (chdir("/") != 0)
            _exit(126);
        test::exec(argv);
    }
    Trace t;
    t.status = status_of(pid);
    std::ifstream log(logs / "trace"), err(logs / "err");
    const std::string at = fs::canonical(dir.path).string();
    for (std::string line; std::getline(log, line);)
        if (line.find(at) != std::string::npos)
            t.calls.push_back(line.substr(line.find_first_not_of(' ', line.find(' '))));
    t.err.assign(std::istreambuf_iterator<char>(err), {});
    return t;
}

// The first call from `from` on that begins with `begins` and holds each of `parts`; the
// number of calls if there is none.
size_t find_call(const Trace& t, size_t from, std::string_view begins, std::initializer_list<std::string_view> parts)
{
    for (size_t i = from; i < t.calls.size(); i++)
        if (t.calls[i].starts_with(begins) &&
            std::all_of(parts.begin(), parts.end(), [&](auto p) { return t.calls[i].find(p) != std::string::npos; }))
            return i;
    return t.calls.size();
}

// A power cut must not lose both files: the data is synced before the file takes its name,
// and the folder after. The file is unnamed while it is written; where the filesystem has no
// unnamed files, it has a temporary name.
TEST(RecordSafely, SyncedThenNamedThenFolderSynced)
{
    // clang-format off
    struct { const char* file; std::vector<std::string> more; bool old, unnamed_refused; } cases[] = {
        {"a.png", {}, false, false},
        {"a.png", {}, true, false},
        {"a.gif", {"--frames", "3"}, false, false},
        {"a.gif", {"--frames", "3"}, true, false},
        {"a.mp4", {"--frames", "3"}, false, false},
        {"a.mp4", {"--frames", "3"}, true, false},
        {"a.webm", {"--frames", "3"}, false, false},
        {"a.webm", {"--frames", "3"}, true, false},
        {"a.png", {}, true, true},
        {"a.gif", {"--frames", "3"}, false, true},
        {"a.mp4", {"--frames", "3"}, true, true},
        {"a.webm", {"--frames", "3"}, false, true},
    };
    // clang-format on
    for (auto& c : cases) {
        TempDir dir;
        if (c.old)
            std::ofstream(dir / c.file) << "old";
        std::vector<std::string> args = {"--record", dir / c.file};
        args.insert(args.end(), c.more.begin(), c.more.end());
        Trace t = traced(args, dir, c.unnamed_refused);
        std::string at = fs::canonical(dir.path).string(), name = '"' + std::string(c.file) + '"';
        std::string what = std::string(c.file) + (c.old ? " over an old file" : "") +
                           (c.unnamed_refused ? " without unnamed files" : "") + ":\n" +
                           testing::PrintToString(t.calls);
        ASSERT_EQ(t.status, 0) << what << t.err;
        EXPECT_EQ(dir.files(), 1u) << what;
        EXPECT_GT(fs::file_size(dir / c.file), 3u) << what;

        size_t made = find_call(t, 0, "openat(", {"O_TMPFILE", "<" + at + "/#"});
        size_t named = find_call(t, 0, "openat(", {"<" + at + ">", "O_CREAT"});
        if (c.unnamed_refused) {
            EXPECT_LT(find_call(t, 0, "openat(", {"O_TMPFILE", "EOPNOTSUPP"}), t.calls.size()) << what;
            EXPECT_LT(named, t.calls.size()) << what;
            made = named;
        } else {
            EXPECT_EQ(named, t.calls.size()) << "nothing named is made while writing: " << what;
        }
        size_t synced = find_call(t, made, "fsync(", {"<" + at + "/", ") = 0"});
        size_t linked = find_call(t, synced, "linkat(", {name + ",", " = 0"});
        size_t renamed = find_call(t, synced, "renameat(", {name + ")", " = 0"});
        size_t folder = find_call(t, std::min(linked, renamed), "fsync(", {"<" + at + ">) = 0"});
        EXPECT_LT(made, synced) << what;
        EXPECT_LT(synced, std::min(linked, renamed)) << what;
        EXPECT_LT(std::min(linked, renamed), folder) << what;
        EXPECT_LT(folder, t.calls.size()) << what;
        EXPECT_EQ(find_call(t, made + 1, "openat(", {"<" + at + "/"}), t.calls.size())
            << "opened once, never again by name: " << what;
    }
}

// The new file's name decides: a SIGTERM while the data is synced, before the name is given,
// stops the recording (status 143, the old file as it was, nothing left of the new); a SIGTERM
// once it has its name, as the folder is synced, finds it done (status 0, the new file in
// place). strace makes the sync in question last two seconds.
TEST(RecordSafely, TermDuringTheLastSyncs)
{
    // clang-format off
    struct { const char* file; std::vector<std::string> more; bool unnamed_refused, named; } cases[] = {
        {"a.png", {}, false, true}, {"a.gif", {"--frames", "3"}, false, true}, {"a.mp4", {"--frames", "3"}, false, true},
        {"a.webm", {"--frames", "3"}, true, true}, {"a.png", {}, true, true}, {"a.gif", {"--frames", "3"}, true, true},
        {"a.png", {}, false, false}, {"a.gif", {"--frames", "3"}, true, false}, {"a.mp4", {"--frames", "3"}, true, false},
    };
    // clang-format on
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.unnamed_refused ? " without unnamed files" : "") +
                     (c.named ? ", SIGTERM once named" : ", SIGTERM before the name"));
        TempDir dir, logs;
        std::ofstream(dir / c.file) << "old";
        // The data's sync is the first; the folder's, after the name is given, the second. The
        // leak checker of a sanitized build cannot run under ptrace.
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> argv = {
            "env",      "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0",
            "strace",   "-f",
            "-qq",      "-y",
            "-o",       logs / "trace",
            "-e",       "trace=fsync,linkat,renameat",
            "-e",       std::string("inject=fsync:delay_enter=2s:when=") + (c.named ? "2" : "1"),
            QUOREN_EXE, "--record",
            c.file};
        argv.insert(argv.end(), c.more.begin(), c.more.end());
        pid_t tracer = spawn(argv, dir.path, {.unnamed_refused = c.unnamed_refused});
        auto replaced = [&] {
            std::ifstream f(dir / c.file);
            return std::string(std::istreambuf_iterator<char>(f), {}) != "old";
        };
        // The recording under strace, among the programs strace starts (it tries itself first).
        pid_t recorder = 0;
        auto started = [&] {
            std::ifstream children("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children");
            for (pid_t child; children >> child;) {
                std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
                std::string name;
                if (comm >> name && name == "quoren")
                    recorder = child;
            }
            return recorder != 0;
        };
        // The signal goes once a thread of the recorder is inside the sync, held there: for the
        // folder's, once the file has its name (the data's sync before it is not held).
        auto in_sync = [&] {
            std::error_code e;
            for (auto& task : fs::directory_iterator("/proc/" + std::to_string(recorder) + "/task", e)) {
                std::ifstream f(task.path() / "syscall");
                std::string call;
                if (f >> call && call == std::to_string(SYS_fsync))
                    return true;
            }
            return false;
        };
        ASSERT_TRUE(test::eventually(started, 30, 0.002));
        if (c.named) {
            ASSERT_TRUE(test::eventually(replaced, 30, 0.002));
        }
        ASSERT_TRUE(test::eventually(in_sync, 30, 0.002));
        kill(recorder, SIGTERM);
        EXPECT_EQ(status_of(tracer), c.named ? 0 : 128 + SIGTERM);
        EXPECT_EQ(dir.files(), 1u);
        EXPECT_EQ(replaced(), c.named);
        // The signal came once the file had its name, or before, whichever thread took it;
        // the program ended on its own or when its grace time was over.
        std::ifstream log(logs / "trace");
        std::string trace(std::istreambuf_iterator<char>(log), {});
        std::smatch named;
        bool was_named = std::regex_search(trace, named,
                                           std::regex("\"" + std::string(c.file) + "\"(, AT_SYMLINK_FOLLOW)?\\) += 0"));
        EXPECT_EQ(was_named, c.named) << trace;
        size_t term = trace.find("--- SIGTERM");
        EXPECT_NE(term, std::string::npos) << trace;
        if (c.named) {
            EXPECT_GT(term, size_t(named.position())) << trace;
        }
    }
}

// A recording over an old file keeps its permission bits and, where the process may give it,
// its owner; a new file has what the umask leaves of 0666.
TEST(RecordSafely, OwnerAndModeOfTheOldFile)
{
    // clang-format off
    struct { const char* file; std::vector<std::string> more; int old_mode; uid_t uid; gid_t gid; mode_t mask; int mode; } cases[] = {
        {"a.png", {}, 0600, 0, 0, 022, 0600},
        {"a.gif", {"--frames", "2"}, 0600, 0, 0, 022, 0600},
        {"a.mp4", {"--frames", "2"}, 0640, 0, 0, 077, 0640},
        {"a.webm", {"--frames", "2"}, 0604, 0, 0, 022, 0604},
        {"a.png", {}, 0640, 12345, 23456, 022, 0640},
        {"a.mp4", {"--frames", "2"}, 0600, 12345, 23456, 022, 0600},
        {"a.png", {}, -1, 0, 0, 022, 0644},
        {"a.gif", {"--frames", "2"}, -1, 0, 0, 027, 0640},
        {"a.webm", {"--frames", "2"}, -1, 0, 0, 0, 0666},
    };
    // clang-format on
    for (auto& c : cases) {
        // Only root may give a file to someone else; the rows with an owner need it.
        if (c.uid && geteuid() != 0)
            continue;
        TempDir dir;
        if (c.old_mode >= 0) {
            std::ofstream(dir / c.file) << "old";
            ASSERT_EQ(chmod((dir / c.file).c_str(), mode_t(c.old_mode)), 0);
            if (c.uid) {
                ASSERT_EQ(chown((dir / c.file).c_str(), c.uid, c.gid), 0);
            }
        }
        std::vector<std::string> args = {"--record", c.file};
        args.insert(args.end(), c.more.begin(), c.more.end());
        mode_t saved = umask(c.mask);
        test::Ran r = test::run(args, dir.path.c_str());
        umask(saved);
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(stat((dir / c.file).c_str(), &st), 0);
        EXPECT_GT(st.st_size, 3) << c.file;
        EXPECT_EQ(st.st_mode & 07777, mode_t(c.mode)) << c.file << " was " << std::oct << c.old_mode;
        EXPECT_EQ(st.st_uid, c.uid ? c.uid : geteuid()) << c.file;
        EXPECT_EQ(st.st_gid, c.uid ? c.gid : getegid()) << c.file;
    }
}

// A user who may not give the old owner: the file is theirs, the old group kept where they
// belong to it, and where they do not, that group's access given to no group at all.
TEST(RecordSafely, OldOwnerNotGivenAwayWithoutRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to record as another user over a file of root's";
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    // clang-format off
    struct { gid_t old_group; int old_mode; gid_t gid; int mode; } cases[] = {
        {0, 0664, nogroup, 0604},
        {0, 0640, nogroup, 0600},
        {nogroup, 0660, nogroup, 0660},
    };
    // clang-format on
    for (auto& c : cases) {
        TempDir dir;
        ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
        std::ofstream(dir / "a.png") << "old";
        ASSERT_EQ(chown((dir / "a.png").c_str(), 0, c.old_group), 0);
        ASSERT_EQ(chmod((dir / "a.png").c_str(), mode_t(c.old_mode)), 0);
        pid_t pid = fork();
        if (pid == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0)
                _exit(125);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            test::exec({QUOREN_EXE, "--record", dir / "a.png"});
        }
        ASSERT_EQ(status_of(pid), 0) << std::oct << c.old_mode;
        struct stat st {};
        ASSERT_EQ(stat((dir / "a.png").c_str(), &st), 0);
        EXPECT_GT(st.st_size, 3);
        EXPECT_EQ(st.st_uid, nobody);
        EXPECT_EQ(st.st_gid, c.gid);
        EXPECT_EQ(st.st_mode & 07777, mode_t(c.mode)) << std::oct << c.old_mode;
    }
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

// Where FFmpeg's libraries cannot be loaded, a video is refused before any file is made, with
// the packages to install; everything else works, since the program does not link them.
TEST(RecordSafely, VideoWithoutFfmpegSaysWhatToInstall)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to hide a library in a mount namespace of its own";
    // In the child: libavcodec, in a mount namespace of its own, is an empty file.
    auto hide = [] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("/dev/null", QUOREN_AVCODEC_FILE, nullptr, MS_BIND, nullptr) != 0)
            _exit(125);
    };
    // The package the library comes from, as dpkg says.
    std::string owner = test::output_of("dpkg-query -S " QUOREN_AVCODEC_FILE);
    std::string package = owner.substr(0, owner.find_first_of(":"));
    ASSERT_TRUE(package.starts_with("libavcodec")) << owner;
    struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--record", "x.mp4", "--frames", "2"}, 1},
        {{"--record", "x.webm", "--scale", "1", "--frames", "2"}, 1},
        {{"--record", "x.gif", "--frames", "2"}, 0},
        {{"--record", "x.png"}, 0},
        {{"--version"}, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        TempDir dir;
        test::Ran r = test::run(c.args, dir.path.c_str(), nullptr, hide);
        ASSERT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(dir.files(), c.args[0] == "--record" ? 1u : 0u);
            continue;
        }
        EXPECT_TRUE(r.err.starts_with("quoren: cannot record " + c.args[1] + ": video recording needs")) << r.err;
        EXPECT_NE(r.err.find("libavcodec.so."), std::string::npos) << r.err;
        size_t install = r.err.find("; install FFmpeg's libraries: apt install ");
        ASSERT_NE(install, std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" " + package, install), std::string::npos) << package << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(dir.files(), 0u);
    }
}

// A recording run under strace with `options` (a fault to inject), in `dir`, with no input and
// output; its status, its standard error and strace's log of the calls traced.
Trace under_strace(const std::vector<std::string>& options, const std::vector<std::string>& args, const TempDir& dir)
{
    TempDir logs;
    std::vector<std::string> argv = {"strace", "-f", "-qq", "-y", "-o", logs / "trace"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(QUOREN_EXE);
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        int null = open("/dev/null", O_RDWR), err = open((logs / "err").c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        if (chdir(dir.path.c_str()) != 0)
            _exit(126);
        // At the same addresses in every run, where the system allows it, a sanitizer's own
        // writes (its checks of memory it may read, remembered in a small table by address)
        // come at the same places among the calls.
        (void)personality(ADDR_NO_RANDOMIZE);
        test::exec(argv);
    }
    Trace t;
    t.status = status_of(pid);
    std::ifstream log(logs / "trace"), err(logs / "err");
    for (std::string line; std::getline(log, line);)
        t.calls.push_back(line);
    t.err.assign(std::istreambuf_iterator<char>(err), {});
    return t;
}

// How the recording `args` writes its file: the call (write for the pictures, pwrite64 for
// video), and which of the writing thread's calls of it are the file's first and last, counted
// as strace counts them for an injection, in a run that succeeds. A sanitizer's runtime may
// make calls of its own before them.
struct Writes {
    std::string call;
    int first = 0, last = 0;
};

Writes writes_of(const std::vector<std::string>& args, const std::string& file)
{
    TempDir dir;
    Trace t = under_strace({"-e", "trace=write,pwrite64"}, args, dir);
    EXPECT_EQ(t.status, 0) << t.err;
    std::string at = "<" + fs::canonical(dir.path).string() + "/";
    Writes w;
    std::map<std::string, int> calls;  // by thread and call
    for (const std::string& line : t.calls)
        for (std::string call : {"write", "pwrite64"})
            if (size_t from = line.find(" " + call + "("); from != std::string::npos) {
                int n = ++calls[line.substr(0, from) + call];
                if (line.find(at) == std::string::npos)
                    continue;
                w.call = call;
                w.first = w.first ? w.first : n;
                w.last = n;
            }
    EXPECT_GT(w.first, 0) << file << " writes nothing?\n" << testing::PrintToString(t.calls);
    return w;
}

// A write the system refuses, at the first write or the last, ends the recording with one
// line naming the file and giving the system's own reason; nothing is left and an old file is as it was.
TEST(RecordSafely, WriteErrorsSayTheSystemsReason)
{
    // clang-format off
    struct { const char* file; std::vector<std::string> more; } formats[] = {
        {"a.png", {}},
        {"a.gif", {"--frames", "3"}},
        {"b.gif", {"--frames", "20", "--scale", "4"}},
        {"a.mp4", {"--frames", "3"}},
        {"a.webm", {"--frames", "3"}},
    };
    // clang-format on
    for (auto& f : formats) {
        std::vector<std::string> args = {"--record", f.file};
        args.insert(args.end(), f.more.begin(), f.more.end());
        Writes w = writes_of(args, f.file);
        for (int error : {EIO, ENOSPC, EDQUOT, EFBIG, EAGAIN})
            for (int when : {w.first, w.last}) {
                TempDir dir;
                bool old = when == w.first;
                if (old)
                    std::ofstream(dir / f.file) << "old";
                std::string inject =
                    "inject=" + w.call + ":error=" + strerrorname_np(error) + ":when=" + std::to_string(when);
                Trace t = under_strace({"-e", "trace=" + w.call, "-e", inject}, args, dir);
                std::string what = std::string(f.file) + " with " + inject + ", the file's writes " +
                                   std::to_string(w.first) + " to " + std::to_string(w.last);
                EXPECT_EQ(t.status, 1) << what << ": " << t.err;
                EXPECT_TRUE(t.err.starts_with("quoren: cannot write " + std::string(f.file) + ": ")) << what << t.err;
                EXPECT_TRUE(t.err.ends_with(std::string(": ") + std::strerror(error) + "\n")) << what << t.err;
                EXPECT_EQ(std::count(t.err.begin(), t.err.end(), '\n'), 1) << what << t.err;
                EXPECT_EQ(dir.files(), old ? 1u : 0u) << what;
                if (old) {
                    std::ifstream kept(dir / f.file);
                    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old") << what;
                }
            }
    }
}

// A write cut short by a signal before it wrote anything is made again: the file is whole.
TEST(RecordSafely, InterruptedWritesAreMadeAgain)
{
    // clang-format off
    struct { const char* file; std::vector<std::string> more; } formats[] = {
        {"a.png", {}},
        {"a.gif", {"--frames", "20", "--scale", "4"}},
        {"a.mp4", {"--frames", "3"}},
        {"a.webm", {"--frames", "3"}},
    };
    // clang-format on
    for (auto& f : formats) {
        std::vector<std::string> args = {"--record", f.file};
        args.insert(args.end(), f.more.begin(), f.more.end());
        Writes w = writes_of(args, f.file);
        TempDir dir;
        std::string inject =
            "inject=" + w.call + ":error=EINTR:when=" + std::to_string(w.first) + ".." + std::to_string(w.first + 2);
        Trace t = under_strace({"-e", "trace=" + w.call, "-e", inject}, args, dir);
        EXPECT_EQ(t.status, 0) << f.file << ": " << t.err;
        EXPECT_EQ(t.err, "") << f.file;
        std::string file = dir / f.file;
        if (std::string(f.file).ends_with(".png")) {
            EXPECT_TRUE(test::read_png(file).ok) << f.file;
        } else if (std::string(f.file).ends_with(".gif")) {
            test::Gif g = test::read_gif(file);
            EXPECT_TRUE(g.ok) << f.file;
            EXPECT_EQ(g.frames.size(), 20u) << f.file;
        } else {
            test::Video v = test::read_video(file, {0, 2});
            EXPECT_TRUE(v.ok) << f.file;
            EXPECT_EQ(v.pts.size(), 3u) << f.file;
        }
    }
}

// A symbolic link at the name is replaced, and what it points to is left alone: the recording
// has the link's owner and a new file's bits, never those of the file it pointed to. A FIFO
// is replaced too, and gives its owner and bits.
TEST(RecordSafely, LinkOrFifoAtTheNameIsReplaced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the link and the file it points to other owners";
    for (const char* file : {"a.png", "a.gif"}) {
        TempDir dir;
        std::ofstream(dir / "pointed") << "pointed";
        ASSERT_EQ(chmod((dir / "pointed").c_str(), 0600), 0);
        ASSERT_EQ(chown((dir / "pointed").c_str(), 12345, 23456), 0);
        ASSERT_EQ(symlink("pointed", (dir / file).c_str()), 0);
        ASSERT_EQ(lchown((dir / file).c_str(), 34567, 45678), 0);
        std::vector<std::string> args = {"--record", file};
        if (file == std::string("a.gif"))
            args.insert(args.end(), {"--frames", "2"});
        mode_t saved = umask(022);
        test::Ran r = test::run(args, dir.path.c_str());
        umask(saved);
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(lstat((dir / file).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << file;
        EXPECT_GT(st.st_size, 3) << file;
        EXPECT_EQ(st.st_mode & 07777, 0644u) << file;
        EXPECT_EQ(st.st_uid, 34567u) << file;
        EXPECT_EQ(st.st_gid, 45678u) << file;
        std::ifstream pointed(dir / "pointed");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(pointed), {}), "pointed") << file;
        ASSERT_EQ(stat((dir / "pointed").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, 12345u);
    }
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "a.png").c_str(), 0640), 0);
    ASSERT_EQ(chown((dir / "a.png").c_str(), 12345, 23456), 0);
    test::Ran r = test::run({"--record", "a.png"}, dir.path.c_str());
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(lstat((dir / "a.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_TRUE(test::read_png(dir / "a.png").ok);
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

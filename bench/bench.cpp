// SPDX-License-Identifier: MIT
// How long the demo's work and the host's frame handling take on this machine.
#include "fixture.h"
#include "palette.h"
#include "pattern.h"
#include "picture/box.h"
#include "picture/indexed_scaler.h"
#include "record/recorder.h"
#include "window/window_screen.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

void paint(benchmark::State& state)
{
    test::Pc pc;
    for (auto _ : state)
        quoren::draw();
    state.SetItemsProcessed(state.iterations() * host::pixels);
}
BENCHMARK(paint)->Unit(benchmark::kMillisecond);

// One palette step: the shift, a retrace wait (no time on this clock) and the upload.
void rotate(benchmark::State& state)
{
    test::Pc pc;
    int8_t pal[1536];
    quoren::coolpal(pal);
    for (auto _ : state)
        quoren::rotpal(pal, 1, 511);
}
BENCHMARK(rotate)->Unit(benchmark::kMicrosecond);

// A window frame: a palette step scaled and shown, on SDL's dummy video driver (the
// software path, taken where there is no GPU).
void window_frame(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    test::Pc pc;
    int8_t pal[1536];
    quoren::coolpal(pal);
    quoren::draw();
    host::StepStats stats;
    host::window::WindowScreen screen({}, nullptr, stats);
    screen.mode(host::Mode::graphics);
    for (auto _ : state) {
        quoren::rotpal(pal, 1, 511);
        screen.show(pc.machine.vga(), {.dac = true}, 0);
    }
}
BENCHMARK(window_frame)->Unit(benchmark::kMillisecond);

// A palette step of the window's picture scaled from its colour indices, at 960 x 720 and
// fullscreen on 1920 x 1080 (a 1440 x 1080 box) and on 3840 x 2160 (2880 x 2160).
void indexed_scale(benchmark::State& state)
{
    int h = int(state.range(0)), w = h * 4 / 3;
    host::picture::IndexedScaler scaler;
    scaler.layout(host::width, host::height, w, h, host::picture::fit(w, h, false).factor);
    std::vector<uint8_t> picture = test::picture();
    scaler.picture(picture.data());
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    long k = 0;
    for (auto _ : state) {
        scaler.scale(host::colours8(test::dac_after(k++ % 511)), out.data(), w);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(indexed_scale)->Arg(720)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

// The still (PNG) and the full loop (GIF, MP4, WebM) at their default sizes; "realtime" is how many times
// faster than the loop plays (14.58 s).
void record(benchmark::State& state)
{
    auto format = host::RecordFormat(state.range(0));
    const char* names[] = {"quoren-bench.png", "quoren-bench.gif", "quoren-bench.mp4", "quoren-bench.webm"};
    auto file = std::filesystem::temp_directory_path() / names[state.range(0)];
    for (auto _ : state) {
        host::RecordJob job{file, format, host::picture_size(format, std::nullopt), 0, 511, false, {}};
        host::Recorder recorder(job);
        host::Machine machine(host::Clock::virtual_time(), recorder);
        machine.run();
        recorder.finish();
    }
    state.counters["bytes"] = double(std::filesystem::file_size(file));
    state.counters["realtime"] = benchmark::Counter(14.58 * double(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove(file);
}
BENCHMARK(record)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();

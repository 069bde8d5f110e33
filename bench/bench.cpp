// How long the demo's work and the host's frame handling take on this machine.
#include "fixture.h"
#include "palette.h"
#include "pattern.h"
#include "record/recorder.h"
#include "window/window_screen.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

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

void convert(benchmark::State& state)
{
    test::Pc pc;
    int8_t pal[1536];
    quoren::coolpal(pal);
    quoren::draw();
    static uint32_t out[host::pixels];
    for (auto _ : state) {
        host::convert(pc.machine.vga(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * host::pixels);
}
BENCHMARK(convert)->Unit(benchmark::kMicrosecond);

// A window frame: convert, upload, scale and present, on SDL's dummy video driver (its
// software renderer, the path taken where there is no GPU).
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

void record_gif(benchmark::State& state)
{
    auto file = std::filesystem::temp_directory_path() / "quoren-bench.gif";
    for (auto _ : state) {
        host::RecordJob job{file, true, 0, 511, false};
        host::Recorder recorder(job);
        host::Machine machine(host::Clock::virtual_time(), recorder);
        // The banner goes to /dev/null, not into the benchmark's report.
        std::fflush(stdout);
        int saved = dup(1), null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        machine.run();
        recorder.finish();
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(null);
    }
    std::filesystem::remove(file);
}
BENCHMARK(record_gif)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();

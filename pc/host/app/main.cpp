// The host's process entry: reads the command line, picks the screen, boots the emulated PC
// and runs the demo on it.
#include "machine/machine.h"
#include "options.h"
#include "record/output_file.h"
#include "record/recorder.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int record(const host::Options& o)
{
    host::RecordJob job;
    job.file = *o.record;
    job.gif = job.file.extension() == ".gif";
    job.passes = o.passes.value_or(0);
    job.frames = o.frames.value_or(511);
    job.progress = isatty(STDERR_FILENO);
    host::Recorder recorder(job);
    host::Machine machine(host::Clock::virtual_time(), recorder);
    machine.run();
    recorder.finish();
    return 0;
}

int live(const host::Options&)
{
    std::fputs("quoren: no live screen is available in this build; use --record FILE.png or FILE.gif\n", stderr);
    return 1;
}

}

int main(int argc, char** argv)
{
    try {
        host::Options o = host::parse(std::vector<std::string>(argv + 1, argv + argc));
        if (o.help) {
            std::fputs(host::usage, stdout);
            return 0;
        }
        if (o.version) {
            std::puts("quoren " QUOREN_VERSION);
            return 0;
        }
        return o.record ? record(o) : live(o);
    } catch (const host::UsageError& e) {
        std::fprintf(stderr, "quoren: %s (see quoren --help)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quoren: %s\n", e.what());
        return 1;
    }
}

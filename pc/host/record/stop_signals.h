// SPDX-License-Identifier: MIT
// The signals that end a recording: Ctrl-C, SIGTERM and SIGHUP are only noted, so the
// recorder can stop between frames and remove what it has written; a broken pipe is
// ignored, since a recording writes nothing to a pipe that matters.
#pragma once

#include "process/signal_takeover.h"

namespace host {

class StopSignals {
public:
    // Installs the handlers (one the parent chose to ignore, as nohup does, stays ignored);
    // the destructor puts back the ones that were there before.
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Throws Exit with status 128 + the signal once one has come.
    static void check();

private:
    SignalTakeover taken_;
};

}

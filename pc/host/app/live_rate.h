// SPDX-License-Identifier: MIT
// The retrace's rate for a run, from --rate and the display's refresh, and the words that
// --stats says it in.
#pragma once

#include "machine/clock.h"
#include "options.h"

#include <string>

namespace host {

struct ChosenRate {
    Rate rate;
    std::string said;  // "the retrace at 60 Hz (...)"
};

// `refresh` is the display's in hertz, 0 where it tells none (a terminal, an X server with no
// modes): then `--rate display` takes 60 Hz, the commonest.
ChosenRate choose_rate(const RateChoice& choice, int refresh);

// A rate in hertz as a person writes it: 60, 70.086, 82.5.
std::string hertz(Rate rate);

}

// SPDX-License-Identifier: MIT
#include "keeping_up.h"

namespace host::term {

namespace {
using namespace std::chrono_literals;
constexpr auto span = 1s;      // how long a terminal must fall behind to be behind
constexpr auto pause = 250ms;  // frames further apart than this are no run of cycling
constexpr int fewest = 10;     // frames due in a span for it to tell anything
}

void KeepingUp::due(bool taken, Time now)
{
    if (last_ == Time{} || now - last_ > pause) {
        start_ = now;
        taken_ = dropped_ = 0;
    }
    last_ = now;
    ++(taken ? taken_ : dropped_);
    if (now - start_ < span)
        return;
    behind_ = taken_ + dropped_ >= fewest && dropped_ > taken_;
    start_ = now;
    taken_ = dropped_ = 0;
}

}

// SPDX-License-Identifier: MIT
#include "keeping_up.h"

namespace host::term {

namespace {
using namespace std::chrono_literals;
constexpr auto span = 1s;  // frames are counted a second at a time
constexpr int spans = 2;   // seconds behind in a row that make a terminal behind: one alone is a busy machine's moment
constexpr auto pause = 250ms;  // frames further apart than this are no run of cycling
constexpr int fewest = 10;     // frames due in a span for it to tell anything
}

void KeepingUp::due(bool taken, Time now)
{
    if (last_ == Time{} || now - last_ > pause) {
        start_ = now;
        taken_ = dropped_ = 0;
        spans_behind_ = 0;
    }
    last_ = now;
    ++(taken ? taken_ : dropped_);
    if (now - start_ < span)
        return;
    bool behind = taken_ + dropped_ >= fewest && dropped_ * 3 > taken_ + dropped_;
    spans_behind_ = behind ? spans_behind_ + 1 : 0;
    behind_ = spans_behind_ >= spans;
    start_ = now;
    taken_ = dropped_ = 0;
}

}

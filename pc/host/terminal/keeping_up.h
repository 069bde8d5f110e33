// SPDX-License-Identifier: MIT
// Whether a terminal keeps up with the frames it is given. A frame due while the terminal has
// not yet taken the one before (its bytes not all read, or the answer to the request sent after
// it not yet come) is dropped; a terminal that drops more than a third of the frames in each of
// two seconds of cycling in a row is behind (foot, showing half of its sixel images, took a whole
// core and let keys go). A pause in the frames (the still picture) begins the count anew.
#pragma once

#include <chrono>

namespace host::term {

class KeepingUp {
public:
    using Time = std::chrono::steady_clock::time_point;

    // A frame was due at `now`, and was sent (`taken`: the terminal had taken the one before) or dropped.
    void due(bool taken, Time now);
    // Whether the terminal fell behind over the last two whole seconds of frames.
    bool behind() const { return behind_; }

private:
    Time start_{}, last_{};
    int taken_ = 0, dropped_ = 0;
    int spans_behind_ = 0;  // seconds behind in a row
    bool behind_ = false;
};

}

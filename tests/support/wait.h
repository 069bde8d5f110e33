// SPDX-License-Identifier: MIT
// Waiting for what a program under test does in its own time.
#pragma once

#include <chrono>
#include <thread>

namespace test {

inline void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Tries `done` every `every` seconds until it holds or `seconds` pass: the programs under test
// take their own time to start, to paint and to answer, more so under the sanitizers.
template <class Done>
bool eventually(Done done, double seconds = 5, double every = 0.05)
{
    for (auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        pause(every);
    }
}

}

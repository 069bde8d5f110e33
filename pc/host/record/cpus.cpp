// SPDX-License-Identifier: MIT
#include "cpus.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace host {

int usable_cpus()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    // Reached when the mask cannot be read; hardware_concurrency() may return 0 for unknown, which
    // becomes 1.
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

}

// SPDX-License-Identifier: MIT
// How many CPUs this process may run on: those of its affinity mask (taskset, cgroups'
// cpusets), not all the machine has, so that encoders start no more threads than can run.
#pragma once

namespace host {

int usable_cpus();

}

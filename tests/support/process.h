// SPDX-License-Identifier: MIT
// Starting the programs a test drives.
#pragma once

#include <string>
#include <unistd.h>
#include <vector>

namespace test {

// Replaces the process with `argv` (searched on PATH); exit status 127 if it cannot start.
[[noreturn]] inline void exec(std::vector<std::string> argv)
{
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

}

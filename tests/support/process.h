// SPDX-License-Identifier: MIT
// Starting the programs a test drives.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/prctl.h>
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

// A user and group id that no account or group has, below those of nobody and nogroup: for
// programs that refuse to run as root.
inline uid_t unused_id()
{
    uid_t id = 60999;
    while (getpwuid(id) || getgrgid(gid_t(id)))
        id--;
    return id;
}

// Starts `argv` with only the environment `env`, as `uid` and `gid` when the test runs as root,
// in a process group of its own that ends with the test; its output appended to `log`.
inline pid_t start_as(uid_t uid, gid_t gid, std::vector<std::string> argv, std::vector<std::string> env,
                      const std::string& log)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    setpgid(0, 0);
    int in = open("/dev/null", O_RDONLY), out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
        _exit(126);
    // Set after the change of user, which clears it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    clearenv();
    for (auto& e : env)
        putenv(e.data());
    exec(argv);
}

}

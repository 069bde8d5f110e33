// SPDX-License-Identifier: MIT
// Runs the quoren executable with arguments, standard input from /dev/null, and captures
// its exit status and output.
#pragma once

#include "process.h"

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace test {

struct Ran {
    int status = -1;
    std::string out, err;
};

inline std::string slurp(int fd)
{
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        s.append(buf, size_t(n));
    close(fd);
    return s;
}

// Given as `out_path`, standard output is closed instead.
inline const char* const closed_output = "";

// `out_path`, when given, is opened as standard output in place of the captured file;
// `prepare`, when given, runs in the child before the program starts.
inline Ran run(std::vector<std::string> args, const char* dir = nullptr, const char* out_path = nullptr,
               void (*prepare)() = nullptr)
{
    std::string out_file = "/tmp/quoren-test-out-XXXXXX", err_file = "/tmp/quoren-test-err-XXXXXX";
    int out = mkstemp(out_file.data()), err = mkstemp(err_file.data());
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        if (out_path == closed_output)
            close(1);
        else
            dup2(out_path ? open(out_path, O_WRONLY) : out, 1);
        dup2(err, 2);
        if (dir && chdir(dir) != 0)
            _exit(126);
        if (prepare)
            prepare();
        args.insert(args.begin(), QUOREN_EXE);
        exec(args);
    }
    Ran r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    lseek(out, 0, SEEK_SET);
    lseek(err, 0, SEEK_SET);
    r.out = slurp(out);
    r.err = slurp(err);
    unlink(out_file.c_str());
    unlink(err_file.c_str());
    return r;
}

}

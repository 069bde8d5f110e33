// SPDX-License-Identifier: MIT
// Runs a program in the terminal it is started in and tells whether the terminal came back as
// it was: its mode, its file's flags and, where the terminal answers OSC 4 queries, its palette
// (inside tmux, the palette of the terminal tmux runs in). For the real-terminal tests:
// `term_probe DIR PROGRAM ARGS...` writes DIR/ready, waits for DIR/go, runs the program (its
// standard error to DIR/stats), writes DIR/result, then waits to be ended (or for DIR to be gone).
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

const int entries[] = {0, 1, 7, 15, 16, 100, 200, 231, 255};

// The answers to OSC 4 queries of `entries`, up to the device attributes' answer.
// `polls`: how many 50 ms waits for the answers at most.
std::string ask_palette(int polls)
{
    termios saved{};
    tcgetattr(0, &saved);
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    std::string q;
    for (int n : entries)
        q += "\x1b]4;" + std::to_string(n) + ";?\x07";
    q += "\x1b[c";
    // Inside tmux, the terminal it runs in is asked, through tmux (where its passthrough is on).
    if (std::getenv("TMUX")) {
        std::string through = "\x1bPtmux;";
        for (char c : q)
            through += c == '\x1b' ? "\x1b\x1b" : std::string(1, c);
        q = through + "\x1b\\";
    }
    [[maybe_unused]] ssize_t w = write(1, q.data(), q.size());
    std::string in;
    for (int i = 0; i < polls && in.find('c', in.rfind("\x1b[?")) == std::string::npos; i++) {
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buf[4096];
            ssize_t n = read(0, buf, sizeof buf);
            if (n > 0)
                in.append(buf, size_t(n));
        }
    }
    tcsetattr(0, TCSANOW, &saved);
    size_t da = in.rfind("\x1b[?");
    return da == std::string::npos ? "(no answer)" : in.substr(0, da);
}

// Inside tmux, asked again a few times: while tmux starts, it may take the answers for its own.
std::string palette()
{
    if (!std::getenv("TMUX"))
        return ask_palette(100);
    std::string p = ask_palette(20);
    for (int i = 0; i < 3 && p == "(no answer)"; i++)
        p = ask_palette(20);
    return p;
}

std::string mode()
{
    termios t{};
    tcgetattr(0, &t);
    char s[128];
    std::snprintf(s, sizeof s, "%x/%x/%x/%x", t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag);
    std::string m = s;
    for (int i = 0; i < NCCS; i++)
        m += "," + std::to_string(t.c_cc[i]);
    return m;
}

void put(const std::string& path, const std::string& text)
{
    std::string tmp = path + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
        rename(tmp.c_str(), path.c_str());
    }
}

}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::string dir = argv[1];
    std::string before_palette = palette(), before_mode = mode();
    int before_flags = fcntl(1, F_GETFL);
    std::printf("probe: ready\n");
    std::fflush(stdout);
    put(dir + "/ready", "ready\n");
    struct stat st;
    while (stat((dir + "/go").c_str(), &st) != 0)
        usleep(20000);
    pid_t pid = fork();
    if (pid == 0) {
        int err = open((dir + "/stats").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::string after_palette = palette(), after_mode = mode();
    int after_flags = fcntl(1, F_GETFL);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    put(dir + "/result", "status " + std::to_string(code) + "\nmode " +
                             (before_mode == after_mode ? "same" : "changed") + "\nflags " +
                             (before_flags == after_flags ? "same" : "changed") + "\npalette " +
                             (before_palette == "(no answer)"   ? "unanswered"
                              : before_palette == after_palette ? "same"
                                                                : "changed") +
                             "\n");
    // The terminal's hang-up ends it; a terminal that closes without one (Eterm) leaves it to
    // see the test's folder gone.
    while (stat(dir.c_str(), &st) == 0)
        usleep(100000);
}

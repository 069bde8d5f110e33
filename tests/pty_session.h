// Runs a program in a pseudo-terminal and plays the terminal: reads what it writes,
// answers its queries as a chosen kind of terminal would, and types keys.
#pragma once

#include "process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <string_view>
#include <vector>

namespace test {

// A query of a kind switched off is still recognised and passed over, but gets no reply, as from a
// terminal that does not know it.
struct TerminalKind {
    bool attributes = true;  // answers ESC [ c
    bool palette = false;    // answers OSC 4 queries
};

// Queries are answered only while the test reads, in read_until and the methods built on it; a
// program waiting for a reply gets none in between.
class Pty {
public:
    Pty(std::vector<std::string> argv, TerminalKind kind = {}, int cols = 80, int rows = 24,
        std::vector<std::string> env = {}, bool stdin_null = false)
        : kind_(kind)
    {
        winsize ws{};
        ws.ws_col = (unsigned short)cols;
        ws.ws_row = (unsigned short)rows;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            // Only standard input is replaced; output and errors still go to the terminal.
            if (stdin_null) {
                int fd = open("/dev/null", O_RDONLY);
                dup2(fd, 0);
            }
            // putenv keeps the pointer it is given, so the loop goes by reference: a copy would be
            // gone after its turn.
            for (auto& e : env)
                putenv(e.data());
            exec(argv);
        }
        tcgetattr(master_, &before);
    }

    ~Pty()
    {
        // A status already collected means the pid is no longer the child's and may belong to
        // another process, so it must not be signalled.
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }

    // Reads for `seconds`, or until `done` holds for what was read since `from`.
    bool read_until(const std::function<bool(const std::string&)>& done, double seconds = 5)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // Asked before the first read too, so output already in hand can satisfy it without
            // waiting. It is given all of the output, not just the new part.
            if (done && done(out))
                return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, int(std::min<long long>(left, 20))) <= 0)
                continue;
            char buf[65536];
            ssize_t n = read(master_, buf, sizeof buf);
            // The read fails once the program's side is closed: no more can come, so the condition
            // as it stands decides.
            if (n <= 0)
                return done ? done(out) : true;
            out.append(buf, size_t(n));
            answer();
        }
    }
    bool read_for(const std::string& text, double seconds = 5)
    {
        // Only text that arrives after this call counts, even if it comes split over several
        // reads.
        size_t from = out.size();
        return read_until([&](const std::string& s) { return s.find(text, from) != std::string::npos; }, seconds);
    }
    void drain(double seconds) { read_until(nullptr, seconds); }

    void type(const std::string& keys) { [[maybe_unused]] ssize_t n = write(master_, keys.data(), keys.size()); }
    void resize(int cols, int rows)
    {
        // The kernel tells the foreground programs of a changed size with SIGWINCH.
        winsize ws{};
        ws.ws_col = (unsigned short)cols;
        ws.ws_row = (unsigned short)rows;
        ioctl(master_, TIOCSWINSZ, &ws);
    }
    pid_t pid() const { return pid_; }

    // The exit status (128 + signal if killed), reading on meanwhile; -1 if still running.
    int wait_exit(double seconds = 5)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Reading between the checks keeps the program from blocking on a full terminal and
        // answers its last queries. A status once collected is kept, so a later call returns it
        // again.
        while (status_ < 0 && std::chrono::steady_clock::now() < end) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_)
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            else
                drain(0.02);
        }
        // Takes in what the program wrote just before it ended.
        drain(0.05);
        return status_;
    }

    termios now() const
    {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }

    // Tests may read this but not shorten it: scanned_ is an offset into it.
    std::string out;
    termios before{};

private:
    // Answers, in order, the queries that have come in since the last call.
    void answer()
    {
        while (scanned_ < out.size()) {
            size_t at = out.find('\x1b', scanned_);
            if (at == std::string::npos) {
                scanned_ = out.size();
                return;
            }
            std::string_view rest = std::string_view(out).substr(at);
            // scanned_ stays where it was, so the same escape is looked at again when more has
            // come. Twelve bytes are enough for the longest palette query, ten with a three-digit
            // number.
            if (rest.size() < 12 && out.size() - at < 12 && rest.find_first_of("c\x07") == std::string_view::npos)
                return;  // perhaps a query not all here yet
            // For any other sequence only the escape itself is skipped, and the search goes on
            // behind it.
            size_t used = 1;
            if (rest.starts_with("\x1b[c")) {
                if (kind_.attributes)
                    type("\x1b[?64;1;22c");
                used = 3;
            } else if (rest.starts_with("\x1b]4;")) {
                // For entry 17, digits is 6, the reply is rgb:1111/0000/eeee (255 - 17 is ee), and
                // used is 9, the whole query. Red and blue thus tell which entry was asked for.
                size_t digits = rest.find_first_not_of("0123456789", 4);
                if (digits != std::string_view::npos && rest.substr(digits).starts_with(";?\x07")) {
                    int n = std::atoi(std::string(rest.substr(4, digits - 4)).c_str());
                    char reply[64];
                    std::snprintf(reply, sizeof reply, "\x1b]4;%d;rgb:%02x%02x/0000/%02x%02x\x07", n, n, n, 255 - n, 255 - n);
                    if (kind_.palette)
                        type(reply);
                    used = digits + 3;
                }
            }
            scanned_ = at + used;
        }
    }

    TerminalKind kind_;
    int master_ = -1;
    pid_t pid_ = -1;
    // -1 until the child has been waited for; an exit status is never negative.
    int status_ = -1;
    size_t scanned_ = 0;
};

inline bool same_mode(const termios& a, const termios& b)
{
    // Compared field by field, since the structure may hold padding; line speeds are not compared.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

}

// SPDX-License-Identifier: MIT
// Runs a program in a pseudo-terminal and plays the terminal: reads what it writes,
// answers its queries as a chosen kind of terminal would, and types keys.
#pragma once

#include "process.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>
#include <vector>

namespace test {

struct TerminalKind {
    bool attributes = true;                                 // answers ESC [ c
    bool palette = false;                                   // answers OSC 4 queries
    enum class Sets { all, first, none } sets = Sets::all;  // which entries of an OSC 4 that sets several it applies
    bool st = false;                                        // ends its answers with ESC backslash, not BEL
    int cell_width = 0, cell_height = 0;                    // answers CSI 16 t with these, if set
    int area_width = 0, area_height = 0;                    // answers CSI 14 t with these, if set
    bool slow = false;                           // takes 150 ms over a palette change, as urxvt takes seconds
    int longest = 0;                             // drops an OSC longer than this many bytes, if set
    int delay_ms = 0;                            // every answer this much late, as over a slow link
    int rate = 0;                                // reads no more than this many bytes a second, if set
    const char* secondary = nullptr;             // answers ESC [ > c with these parameters, if set
    const char* (*odd_answer)(int n) = nullptr;  // what it answers an OSC 4 query of entry n with instead, if not null
    bool cursor = true;                          // answers ESC [ 6 n with where the cursor is
    bool latin1 = false;                         // shows each byte as a character: no UTF-8
    bool kitty = false;                          // answers kitty's graphics query: it draws images
    // tmux 3.3 in front of this kind of terminal: its own attributes, no answer to palette
    // queries or cell sizes, and with passthrough on, DCS tmux; ... passed to the terminal.
    bool tmux = false, passthrough = false;
};

// A terminal's colour n before any change: an 8-bit value per component, told apart per entry.
inline std::array<int, 3> own_colour(int n) { return {n, 0, 255 - n}; }

class Pty {
public:
    Pty(std::vector<std::string> argv, TerminalKind kind = {}, int cols = 80, int rows = 24,
        std::vector<std::string> env = {}, int stdin_fd = -1)
        : kind_(kind)
    {
        winsize ws{};
        ws.ws_col = (unsigned short)cols;
        ws.ws_row = (unsigned short)rows;
        // The terminal's mode as it is before the program can change it.
        int slave = -1;
        openpty(&master_, &slave, nullptr, nullptr, &ws);
        tcgetattr(master_, &before);
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);
            login_tty(slave);
            if (stdin_fd >= 0)
                dup2(stdin_fd, 0);
            // No window of a desktop the tests run in is taken for this terminal's.
            unsetenv("WINDOWID");
            unsetenv("DISPLAY");
            for (auto& e : env)
                putenv(e.data());
            exec(argv);
        }
        close(slave);
    }

    ~Pty()
    {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }

    // Closes the terminal, as a person closing its window does, and waits for the exit status
    // (128 + signal if killed); -1 if still running after `seconds`.
    int close_terminal(double seconds = 5)
    {
        close(master_);
        master_ = -1;
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (int st = 0; status_ < 0 && std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(std::chrono::milliseconds(5)))
            if (waitpid(pid_, &st, WNOHANG) == pid_)
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
    }

    // Reads for `seconds`, or until `done` holds for what was read since `from`. A terminal of a
    // set rate reads no faster than that.
    bool read_until(const std::function<bool(const std::string&)>& done, double seconds = 5)
    {
        using clock = std::chrono::steady_clock;
        auto end = clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            send_due();
            if (done && done(out))
                return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
            if (left <= 0)
                return false;
            size_t room = 65536;
            if (kind_.rate) {
                // What may be read now: the rate's bytes since the last read, up to a hundredth of a second's.
                auto now = clock::now();
                budget_ = std::min(budget_ + std::chrono::duration<double>(now - refilled_).count() * kind_.rate,
                                   std::max(4096.0, kind_.rate / 100.0));
                refilled_ = now;
                room = std::min(room, size_t(budget_));
                if (room == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
            }
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, int(std::min<long long>(left, delayed_.empty() ? 20 : 2))) <= 0)
                continue;
            char buf[65536];
            ssize_t n = read(master_, buf, room);
            if (n <= 0)
                return done ? done(out) : true;
            out.append(buf, size_t(n));
            budget_ -= double(n);
            answer();
        }
    }
    bool read_for(const std::string& text, double seconds = 5)
    {
        size_t from = out.size();
        return read_until([&](const std::string& s) { return s.find(text, from) != std::string::npos; }, seconds);
    }
    void drain(double seconds) { read_until(nullptr, seconds); }

    void type(const std::string& keys) { [[maybe_unused]] ssize_t n = write(master_, keys.data(), keys.size()); }
    void resize(int cols, int rows, int xpixel = 0, int ypixel = 0)
    {
        winsize ws{};
        ws.ws_col = (unsigned short)cols;
        ws.ws_row = (unsigned short)rows;
        ws.ws_xpixel = (unsigned short)xpixel;
        ws.ws_ypixel = (unsigned short)ypixel;
        ioctl(master_, TIOCSWINSZ, &ws);
    }
    pid_t pid() const { return pid_; }

    // The exit status (128 + signal if killed), reading on meanwhile; -1 if still running.
    int wait_exit(double seconds = 5)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (status_ < 0 && std::chrono::steady_clock::now() < end) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_)
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            else
                drain(0.02);
        }
        drain(0.05);
        return status_;
    }

    termios now() const
    {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }

    std::string out;
    termios before{};

private:
    // Answers, in order, the queries that have come in since the last call, and keeps the
    // palette as the sequences set it.
    void answer()
    {
        while (scanned_ < out.size()) {
            size_t at = out.find('\x1b', scanned_);
            text(std::string_view(out).substr(scanned_, at - scanned_));
            if (at == std::string::npos) {
                scanned_ = out.size();
                return;
            }
            scanned_ = at;
            std::string_view rest = std::string_view(out).substr(at);
            if (rest.size() < 2)
                return;
            size_t used = 1;
            if (rest[1] == '[') {
                size_t final =
                    rest.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", 2);
                if (final == std::string_view::npos)
                    return;
                csi(rest.substr(2, final - 2), rest[final], at);
                used = final + 1;
            } else if (rest[1] == 'P' && rest.substr(2).starts_with("tmux;")) {
                // Ended by the first ESC \ whose ESC is not doubled.
                size_t end = 7;
                while (end + 1 < rest.size() && !(rest[end] == '\x1b' && rest[end + 1] == '\\'))
                    end += rest[end] == '\x1b' ? 2 : 1;
                if (end + 1 >= rest.size())
                    return;
                if (kind_.tmux && kind_.passthrough)
                    passed(rest.substr(7, end - 7), at);
                used = end + 2;
            } else if (rest[1] == '_') {
                size_t end = rest.find("\x1b\\", 2);
                if (end == std::string_view::npos)
                    return;
                if (kind_.kitty && rest.substr(2, end - 2).starts_with("Gi=31,") &&
                    rest.substr(2, end - 2).find("a=q") != std::string_view::npos)
                    reply_with("\x1b_Gi=31;OK\x1b\\");
                used = end + 2;
            } else if (rest[1] == ']') {
                size_t bel = rest.find('\x07'), st = rest.find("\x1b\\", 1);
                size_t end = std::min(bel, st);
                if (end == std::string_view::npos)
                    return;
                osc(rest.substr(2, end - 2));
                used = end + (end == bel ? 1 : 2);
            }
            scanned_ = at + used;
        }
    }

    // Moves the cursor over text: a character a cell (a byte a cell where there is no UTF-8).
    void text(std::string_view bytes)
    {
        for (char ch : bytes) {
            auto b = uint8_t(ch);
            if (b == '\r')
                column_ = 1;
            else if (b >= 0x20 && b != 0x7f && (kind_.latin1 || (b & 0xc0) != 0x80))
                column_++;
        }
    }

    // A control sequence that begins at `at` in `out`.
    void csi(std::string_view body, char final, size_t at)
    {
        // A plain SGR after palette changes is where the terminal shows them.
        if (body.empty() && final == 'm' && palette_set_) {
            palettes_.push_back({at, palette_});
            palette_set_ = false;
        }
        char reply[64] = "";
        if (kind_.tmux && !outside_ && final == 'c') {
            reply_with(body.empty() ? "\x1b[?1;2c" : body == ">" ? "\x1b[>84;0;0c" : "");
            return;
        }
        if (final == 'H') {
            row_ = column_ = 1;
            std::sscanf(std::string(body).c_str(), "%d;%d", &row_, &column_);
        }
        if (body == "6" && final == 'n' && kind_.cursor)
            std::snprintf(reply, sizeof reply, "\x1b[%d;%dR", row_, column_);
        if (body.empty() && final == 'c' && kind_.attributes && busy_)
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (body.empty() && final == 'c')
            busy_ = false;
        if (body.empty() && final == 'c' && kind_.attributes)
            std::snprintf(reply, sizeof reply, "\x1b[?64;1;22c");
        else if (body == ">" && final == 'c' && kind_.secondary)
            std::snprintf(reply, sizeof reply, "\x1b[>%sc", kind_.secondary);
        else if (body == "16" && final == 't' && kind_.cell_width)
            std::snprintf(reply, sizeof reply, "\x1b[6;%d;%dt", kind_.cell_height, kind_.cell_width);
        else if (body == "14" && final == 't' && kind_.area_width)
            std::snprintf(reply, sizeof reply, "\x1b[4;%d;%dt", kind_.area_height, kind_.area_width);
        reply_with(reply);
    }

    // An answer, sent at once or, over a slow link, once its delay has passed.
    void reply_with(const std::string& text)
    {
        if (text.empty())
            return;
        if (!kind_.delay_ms)
            return type(text);
        delayed_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(kind_.delay_ms), text});
    }
    void send_due()
    {
        auto now = std::chrono::steady_clock::now();
        while (!delayed_.empty() && delayed_.front().first <= now) {
            type(delayed_.front().second);
            delayed_.erase(delayed_.begin());
        }
    }

    // What tmux passes on to the terminal outside: DCS tmux; with each ESC doubled.
    void passed(std::string_view body, size_t at)
    {
        std::string inner;
        for (size_t i = 0; i < body.size(); i++) {
            inner += body[i];
            if (body[i] == '\x1b' && i + 1 < body.size() && body[i + 1] == '\x1b')
                i++;
        }
        outside_ = true;
        for (size_t i = inner.find('\x1b'); i != std::string::npos && i + 1 < inner.size(); i = inner.find('\x1b', i)) {
            std::string_view rest = std::string_view(inner).substr(i);
            if (rest[1] == '[') {
                size_t final =
                    rest.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", 2);
                if (final == std::string_view::npos)
                    break;
                csi(rest.substr(2, final - 2), rest[final], at);
                i += final + 1;
            } else if (rest[1] == ']') {
                size_t end = std::min(rest.find('\x07'), rest.find("\x1b\\", 1));
                if (end == std::string_view::npos)
                    break;
                osc(rest.substr(2, end - 2));
                i += end + 1;
            } else {
                i += 2;
            }
        }
        outside_ = false;
    }

    void osc(std::string_view body)
    {
        if (kind_.tmux && !outside_)
            return;
        std::vector<std::string> parts;
        for (size_t from = 0;;) {
            size_t semi = body.find(';', from);
            parts.emplace_back(body.substr(from, semi - from));
            if (semi == std::string_view::npos)
                break;
            from = semi + 1;
        }
        if (parts[0] == "104") {
            for (size_t i = 1; i < parts.size(); i++)
                palette_[size_t(std::atoi(parts[i].c_str()) & 255)] = own_colour(std::atoi(parts[i].c_str()) & 255);
            return;
        }
        if (parts[0] != "4" || (kind_.longest && body.size() + 3 > size_t(kind_.longest)))
            return;
        for (size_t i = 1; i + 1 < parts.size(); i += 2) {
            int n = std::atoi(parts[i].c_str()) & 255;
            if (parts[i + 1] == "?") {
                if (!kind_.palette)
                    continue;
                if (const char* odd = kind_.odd_answer ? kind_.odd_answer(n) : nullptr) {
                    reply_with("\x1b]4;" + std::to_string(n) + ";" + odd + (kind_.st ? "\x1b\\" : "\x07"));
                    continue;
                }
                auto [r, g, b] = palette_[size_t(n)];
                char reply[64];
                std::snprintf(reply, sizeof reply, "\x1b]4;%d;rgb:%02x%02x/%02x%02x/%02x%02x%s", n, r, r, g, g, b, b,
                              kind_.st ? "\x1b\\" : "\x07");
                reply_with(reply);
            } else if (kind_.sets == TerminalKind::Sets::all || (kind_.sets == TerminalKind::Sets::first && i == 1)) {
                unsigned r = 0, g = 0, b = 0;
                const std::string& colour = parts[i + 1];
                busy_ = kind_.slow;
                palette_set_ = true;
                if (colour.size() == 7 && std::sscanf(colour.c_str(), "#%2x%2x%2x", &r, &g, &b) == 3) {
                    palette_[size_t(n)] = {int(r), int(g), int(b)};
                } else if (std::sscanf(colour.c_str(), "rgb:%x/%x/%x", &r, &g, &b) == 3) {
                    int digits = int(colour.find('/') - 4);
                    auto to8 = [&](unsigned v) { return digits <= 2 ? int(v) : int(v >> 8); };
                    palette_[size_t(n)] = {to8(r), to8(g), to8(b)};
                }
            }
        }
    }

public:
    using Palette = std::array<std::array<int, 3>, 256>;
    // The palette as the program left it.
    const Palette& palette() const { return palette_; }
    // The palette each time the terminal was to show changes to it, in order, with where in
    // `out` it was to show it.
    struct Shown {
        size_t at;
        Palette palette;
    };
    const std::vector<Shown>& palettes_shown() const { return palettes_; }

private:
    TerminalKind kind_;
    Palette palette_ = [] {
        Palette p;
        for (int n = 0; n < 256; n++)
            p[size_t(n)] = own_colour(n);
        return p;
    }();
    int master_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    size_t scanned_ = 0;
    bool busy_ = false;         // a palette change came since the last device-attributes request
    bool palette_set_ = false;  // since the last palette shown
    std::vector<Shown> palettes_;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> delayed_;  // answers still on the link
    double budget_ = 0;  // bytes a terminal of a set rate may read now
    std::chrono::steady_clock::time_point refilled_ = std::chrono::steady_clock::now();
    int row_ = 1, column_ = 1;
    bool outside_ = false;  // the sequences handled came through tmux, for the terminal outside it
};

inline bool same_mode(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

}

// SPDX-License-Identifier: MIT
#include "tty.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace host::term {

RawInput::RawInput(int fd) : fd_(fd)
{
    tcgetattr(fd_, &saved_);
    apply();
}

// Starts from the saved modes each time, so calling it again after restore() takes the terminal
// back without saving anew.
void RawInput::apply()
{
    termios raw = saved_;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
    // Ctrl-C, Ctrl-\ and Ctrl-Z drop nothing: what was written (a palette given back) still
    // reaches the terminal, and its answers still reach the program.
    raw.c_lflag |= ISIG | NOFLSH;
    // Without ICRNL, Enter arrives as 0Dh, distinct from Ctrl-J (0Ah); without IXON, Ctrl-S and
    // Ctrl-Q arrive as bytes instead of stopping the output.
    raw.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    applied_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
}

void RawInput::restore()
{
    if (applied_)
        tcsetattr(fd_, TCSANOW, &saved_);
    applied_ = false;
}

NonBlocking::NonBlocking(int fd) : fd_(fd), flags_(fcntl(fd, F_GETFL))
{
    // O_NONBLOCK belongs to the open file description, which other descriptors and processes may
    // share, hence the destructor's putting the flags back.
    if (flags_ >= 0)
        fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
}

NonBlocking::~NonBlocking()
{
    if (flags_ >= 0)
        fcntl(fd_, F_SETFL, flags_);
}

std::optional<Size> size_of(int fd)
{
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return std::nullopt;
    return Size{ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
}

Sent send(int fd, std::string_view& bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return Sent::would_block;
        // `bytes` is not empty here, so a write of 0 made no progress; retrying it could loop
        // forever.
        if (n <= 0)
            return Sent::gone;
        bytes.remove_prefix(size_t(n));
    }
    return Sent::all;
}

}

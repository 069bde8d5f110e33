// SPDX-License-Identifier: MIT
// Terminal modes, each given back as it was.
#pragma once

#include <optional>
#include <string_view>
#include <termios.h>

namespace host::term {

// Keys one at a time, without echo; Ctrl-C and Ctrl-Z still raise their signals.
class RawInput {
public:
    explicit RawInput(int fd);
    ~RawInput() { restore(); }
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

    void restore();
    void apply();
    const termios& saved() const { return saved_; }

private:
    int fd_;
    termios saved_{};
    bool applied_ = false;
};

// Writes that never block: a terminal that cannot take more makes the screen drop frames.
class NonBlocking {
public:
    explicit NonBlocking(int fd);
    ~NonBlocking();
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

    int saved_flags() const { return flags_; }

private:
    int fd_;
    int flags_;
};

// What a write that must not block came to.
enum class Sent { all, would_block, gone };
// Writes `bytes` to `fd` until all are written, the descriptor would block, or it fails (the
// reader is gone: nothing more can reach it); an interrupted write is tried again. What was
// written is taken off the front of `bytes`.
Sent send(int fd, std::string_view& bytes);

// The terminal's size in cells and, where it says, in pixels.
struct Size {
    int cols = 80, rows = 24, xpixel = 0, ypixel = 0;
};
std::optional<Size> size_of(int fd);

}

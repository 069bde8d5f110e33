// SPDX-License-Identifier: MIT
#include "terminal/tty.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using host::term::Sent;

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe()
    {
        EXPECT_EQ(pipe2(fd, O_NONBLOCK), 0);
        fcntl(fd[1], F_SETPIPE_SZ, 4096);
    }
    ~Pipe()
    {
        for (int f : fd)
            if (f >= 0)
                close(f);
    }
    size_t capacity() const { return size_t(fcntl(fd[1], F_GETPIPE_SZ)); }
};

TEST(Send, AllWouldBlockOrGone)
{
    Pipe p;
    std::string text(p.capacity() + 100, 'x');

    std::string_view small = std::string_view(text).substr(0, 10);
    EXPECT_EQ(host::term::send(p.fd[1], small), Sent::all);
    EXPECT_TRUE(small.empty());

    // More than the pipe holds: it takes what fits and then would block, and exactly what
    // it took is off the front of the bytes.
    std::string_view big = text;
    EXPECT_EQ(host::term::send(p.fd[1], big), Sent::would_block);
    EXPECT_GT(big.size(), 0u);
    std::string buf(text.size(), '\0');
    ssize_t got = read(p.fd[0], buf.data(), buf.size());
    EXPECT_EQ(size_t(got), 10 + text.size() - big.size());

    // With no reader the bytes cannot go anywhere (the broken pipe ignored, as a screen does).
    close(p.fd[0]);
    p.fd[0] = -1;
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    std::string_view rest = big;
    EXPECT_EQ(host::term::send(p.fd[1], rest), Sent::gone);
    EXPECT_EQ(rest.size(), big.size());
    sigaction(SIGPIPE, &before, nullptr);
}

}

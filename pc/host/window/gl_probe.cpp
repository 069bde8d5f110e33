// SPDX-License-Identifier: MIT
#include "gl_probe.h"

#include <SDL.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host::window {

namespace {

// In the child: a hidden window with a context, and the renderer's name.
std::string ask()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return {};
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w || !SDL_GL_CreateContext(w))
        return {};
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

}

std::string opengl_renderer()
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        close(fds[0]);
        // What the drivers have to say is said again when the window opens; should this fail,
        // the probe only says it twice.
        int null = open("/dev/null", O_WRONLY);
        (void)dup2(null, STDERR_FILENO);
        std::string name = ask();
        ssize_t n = write(fds[1], name.data(), name.size());
        _exit(n == ssize_t(name.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string name;
    // A driver that hangs is no driver to draw with.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
            kill(pid, SIGKILL);
            name.clear();
            break;
        }
        char buf[256];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        name.append(buf, size_t(n));
    }
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return name;
}

bool software_renderer(const std::string& name)
{
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "swrast"})
        if (name.find(soft) != std::string::npos)
            return true;
    return false;
}

}

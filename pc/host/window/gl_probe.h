// SPDX-License-Identifier: MIT
// Whether OpenGL runs on a GPU here. Asked of a short-lived child process, so that this one
// never loads a software rasterizer (and its threads, one a core) only to find out.
#pragma once

#include <string>

namespace host::window {

// The OpenGL renderer's name ("llvmpipe (LLVM 15.0.6, 256 bits)", a GPU's name), or empty when
// OpenGL cannot draw in a window. Must be called before SDL's video starts in this process.
std::string opengl_renderer();

// Whether that renderer draws in software.
bool software_renderer(const std::string& name);

}

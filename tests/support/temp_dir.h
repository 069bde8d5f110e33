// SPDX-License-Identifier: MIT
// A fresh folder for one test's files, removed with everything in it at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

namespace test {

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::string p = (std::filesystem::temp_directory_path() / "quoren-test-XXXXXX").string();
        path = mkdtemp(p.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    size_t files() const
    {
        return size_t(std::distance(std::filesystem::directory_iterator(path), std::filesystem::directory_iterator()));
    }
};

}

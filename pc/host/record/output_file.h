// SPDX-License-Identifier: MIT
// A file written in full or not at all: a temporary file in the target's folder, renamed
// over the target on commit, removed if the writer gives up.
#pragma once

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace host {

struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class OutputFile {
public:
    explicit OutputFile(std::filesystem::path target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Hands the descriptor to a library that closes it itself.
    int release_fd();
    // For a library that opens the file by name.
    const std::string& temp() const { return temp_; }
    // Flushes, closes and renames; throws WriteError naming the target on failure, and Exit
    // when a signal has asked the recording to stop.
    void commit();
    [[noreturn]] void fail(const std::string& reason) const;

private:
    std::filesystem::path target_;
    std::string temp_;
    int fd_ = -1;
    bool owned_ = true;
    bool done_ = false;
};

}

// SPDX-License-Identifier: MIT
// A file written in full or not at all, and on the disk once it has its name. It is written
// unnamed where the filesystem allows (O_TMPFILE), so even a crash leaves nothing, else under
// a temporary name in the target's folder, removed if the writer gives up. On commit the data
// is synced, the file takes the target's name (an old file of that name stays as it was until
// then, and gives the new one its owner and permission bits) and the folder is synced.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace host {

struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws Exit when a signal has asked the recording to stop.
void stop_if_asked();

class OutputFile {
public:
    explicit OutputFile(std::filesystem::path target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The file, open for reading and writing until commit; whoever writes through it must
    // not close it.
    int fd() const { return fd_; }
    // Syncs, names and syncs the folder; throws WriteError naming the target on failure, and
    // Exit when a signal has asked the recording to stop.
    void commit();
    [[noreturn]] void fail(const std::string& reason) const;

private:
    void open_named();
    void take_old_owner_and_mode() const;
    void name_unnamed();
    int link_as(const std::string& name) const;
    void forget_temp();

    std::filesystem::path target_;
    std::string name_;  // the target's name in its folder
    int dir_ = -1;
    int fd_ = -1;
    bool unnamed_ = false;
    std::string temp_;  // the temporary name in the folder, while there is one
    bool done_ = false;
};

}

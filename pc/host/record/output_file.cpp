// SPDX-License-Identifier: MIT
#include "output_file.h"

#include "stop_signals.h"
#include "text/visible.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// ".NAME.XXXXXX", the name cut short where that would pass the folder's limit on a name's
// length, so any name the folder takes can be recorded.
std::string temp_name(const std::filesystem::path& dir, const std::string& name)
{
    const std::string suffix = ".XXXXXX";
    long most = pathconf(dir.c_str(), _PC_NAME_MAX);
    size_t room = most > 0 ? size_t(most) - 1 - suffix.size() : name.size();
    return "." + name.substr(0, room) + suffix;
}

}

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target))
{
    std::filesystem::path dir = target_.parent_path();
    if (dir.empty())
        dir = ".";
    temp_ = (dir / temp_name(dir, target_.filename().string())).string();
    fd_ = mkstemp(temp_.data());
    if (fd_ < 0)
        fail(std::strerror(errno));
    // mkstemp makes the file private; give it the mode a newly created file would have.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0644 & ~mask);
}

OutputFile::~OutputFile()
{
    if (done_)
        return;
    if (owned_ && fd_ >= 0)
        close(fd_);
    unlink(temp_.c_str());
}

int OutputFile::release_fd()
{
    owned_ = false;
    return fd_;
}

// A stop asked for while the encoder finished still leaves the target as it was.
void OutputFile::commit()
{
    StopSignals::check();
    if (owned_) {
        owned_ = false;
        if (close(fd_) != 0)
            fail(std::strerror(errno));
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0)
        fail(std::strerror(errno));
    done_ = true;
}

void OutputFile::fail(const std::string& reason) const
{
    throw WriteError("cannot write " + visible(target_.string()) + ": " + reason);
}

}

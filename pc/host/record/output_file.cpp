#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target))
{
    std::filesystem::path dir = target_.parent_path();
    if (dir.empty())
        dir = ".";
    temp_ = (dir / ("." + target_.filename().string() + ".XXXXXX")).string();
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

void OutputFile::commit()
{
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
    throw WriteError("cannot write " + target_.string() + ": " + reason);
}

}

// SPDX-License-Identifier: MIT
#include "output_file.h"

#include "machine/screen.h"
#include "process/end_signals.h"
#include "text/errno_text.h"
#include "text/visible.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// ".NAME.XXXXXX", the name cut short where that would pass the folder's limit on a name's
// length, so any name the folder takes can be recorded.
std::string temp_pattern(int dir, const std::string& name)
{
    const std::string suffix = ".XXXXXX";
    long most = fpathconf(dir, _PC_NAME_MAX);
    size_t room = most > 0 ? size_t(most) - 1 - suffix.size() : name.size();
    return "." + name.substr(0, room) + suffix;
}

// The pattern's X's made random, as mkstemp does, for a name to link to.
std::string random_name(std::string pattern)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (size_t i = pattern.size() - 6; i < pattern.size(); i++)
        pattern[i] = letters[random() % (sizeof letters - 1)];
    return pattern;
}

// Whether an unnamed file can be given a name through /proc; without /proc mounted (as in some
// chroots) only a privileged process could, so the file is made with a name instead.
bool linkable(int fd)
{
    struct stat st {};
    return stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &st) == 0;
}

// The mode a newly created file would have.
mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}

// The file is private (0600) while it is written, and takes its final owner and mode on commit.
OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target))
{
    std::filesystem::path dir = target_.parent_path();
    if (dir.empty())
        dir = ".";
    name_ = target_.filename().string();
    dir_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0)
        fail(errno_text(errno));
    fd_ = openat(dir_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    unnamed_ = fd_ >= 0 && linkable(fd_);
    if (fd_ >= 0 && !unnamed_) {
        close(fd_);
        fd_ = -1;
    }
    if (!unnamed_)
        open_named();
}

// Where the filesystem has no unnamed files: ".NAME.XXXXXX", made afresh, never an existing one.
void OutputFile::open_named()
{
    std::string pattern = temp_pattern(dir_, name_);
    for (int tries = 0; tries < 100; tries++) {
        temp_ = random_name(pattern);
        // Made and published for removal in one step: the name may be another's until it is made.
        process::SignalsHeld held;
        fd_ = openat(dir_, temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            process::on_end_remove(dir_, temp_);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        int e = errno;
        forget_temp();
        close(dir_);
        dir_ = -1;
        fail(errno_text(e));
    }
}

OutputFile::~OutputFile()
{
    if (!done_) {
        if (fd_ >= 0)
            close(fd_);
        if (!temp_.empty())
            unlinkat(dir_, temp_.c_str(), 0);
        process::on_end_remove(dir_, {});
    }
    if (dir_ >= 0)
        close(dir_);
}

// What the file replaces gives it its owner and group where this process may give them (root
// may; others may keep the group where they belong to it), then its permission bits. That is
// the name itself, never what a symbolic link points to; a link's own bits say nothing, so the
// file replacing one has a new file's. A group that could not be kept gets no access: it would
// go to this user's own group instead. Where the filesystem keeps no modes (FAT) the file stays
// as private as it was made: no reason to lose the recording.
void OutputFile::take_old_owner_and_mode() const
{
    struct stat old {};
    if (fstatat(dir_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        (void)fchmod(fd_, new_file_mode());
        return;
    }
    bool group = fchown(fd_, old.st_uid, old.st_gid) == 0 || fchown(fd_, uid_t(-1), old.st_gid) == 0;
    mode_t mode = S_ISLNK(old.st_mode) ? new_file_mode() : old.st_mode & 07777;
    (void)fchmod(fd_, mode & (group ? 0777 : 0707));
}

// A stop asked for until the file has its name leaves the target as it was; once it has its
// name the recording has succeeded, whatever signal comes during the folder's sync.
void OutputFile::commit()
{
    stop_if_asked();
    take_old_owner_and_mode();
    if (fsync(fd_) != 0)
        fail(errno_text(errno));
    {
        // No signal comes between the last look and the name: it stops the recording, or it
        // finds the recording done.
        process::SignalsHeld held;
        stop_if_asked();
        if (unnamed_) {
            name_unnamed();
        } else {
            if (renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0)
                fail(errno_text(errno));
            forget_temp();
        }
        done_ = true;
        process::succeeded();
    }
    close(fd_);
    // Some filesystems cannot sync a folder (EINVAL); the file is whole either way.
    if (fsync(dir_) != 0 && errno != EINVAL)
        fail(std::string("the folder did not reach the disk: ") + errno_text(errno));
}

// Links the unnamed file as `name`; returns 0 or the errno.
int OutputFile::link_as(const std::string& name) const
{
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    return linkat(AT_FDCWD, self.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// A link cannot replace a name: with no file of the target's name the file takes it at once,
// else it is linked under a temporary name that is then renamed over the old file.
void OutputFile::name_unnamed()
{
    int e = link_as(name_);
    if (e == 0)
        return;
    std::string pattern = temp_pattern(dir_, name_);
    for (int tries = 0; e == EEXIST && tries < 100; tries++) {
        temp_ = random_name(pattern);
        process::SignalsHeld held;
        e = link_as(temp_);
        if (e == 0)
            process::on_end_remove(dir_, temp_);
    }
    if (e != 0) {
        forget_temp();
        fail(errno_text(e));
    }
    if (renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0)
        fail(errno_text(errno));
    forget_temp();
}

void stop_if_asked()
{
    if (int status = process::end_status())
        throw Exit{status};
}

// The temporary name is gone (renamed, or never made): nothing is left to remove.
void OutputFile::forget_temp()
{
    temp_.clear();
    process::on_end_remove(dir_, {});
}

void OutputFile::fail(const std::string& reason) const
{
    throw WriteError("cannot write " + visible(target_.string()) + ": " + reason);
}

}

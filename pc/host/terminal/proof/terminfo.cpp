// SPDX-License-Identifier: MIT
#include "terminfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host::term {

namespace {

// Finds a terminal type's compiled entry on disk and reads one number from it. `terminfo_entry`
// lists directories from the environment and returns the raw bytes of the first regular file found
// there; `terminfo_colours` checks the header of such bytes and works out where the number lies. A
// failed search gives an empty string, which the second function turns into no value.
constexpr int legacy_magic = 0432, wide_magic = 01036;  // 16-bit numbers, 32-bit numbers
constexpr int colours_number = 13;                      // `colors` among the numbers
constexpr size_t largest_entry = 65536;                 // more than any entry holds

// A regular file's first bytes, up to `largest_entry`; none where it is missing or no regular file
// (a FIFO is never waited on).
std::optional<std::string> regular_file(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> data;
    // The open descriptor is tested, not the path, so the file checked is the file read.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        data.emplace(largest_entry, '\0');
        size_t got = 0;
        for (ssize_t n; got < data->size() && (n = read(fd, data->data() + got, data->size() - got)) > 0;)
            got += size_t(n);
        data->resize(got);
    }
    close(fd);
    return data;
}

// Little-endian and signed: bytes ff ff give -1. The caller makes sure that `at + 1` is within
// `d`.
int16_t short_at(std::string_view d, size_t at) { return int16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8); }

}

std::optional<int> terminfo_colours(std::string_view d)
{
    if (d.size() < 12)
        return std::nullopt;
    int magic = short_at(d, 0), names = short_at(d, 2), bools = short_at(d, 4), numbers = short_at(d, 6);
    if ((magic != legacy_magic && magic != wide_magic) || names < 0 || bools < 0 || numbers <= colours_number)
        return std::nullopt;
    size_t width = magic == wide_magic ? 4 : 2;
    // With 21 bytes of names and 38 flags this is 71, rounded up to 72; in 2-byte numbers,
    // `colors` then lies at 72 + 26 = 98.
    size_t at = 12 + size_t(names) + size_t(bools);
    at += at % 2;  // the numbers begin on an even byte
    at += colours_number * width;
    if (at + width > d.size())
        return std::nullopt;
    long v = width == 2 ? short_at(d, at)
                        : long(int32_t(uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 |
                                       uint32_t(uint8_t(d[at + 2])) << 16 | uint32_t(uint8_t(d[at + 3])) << 24));
    if (v < 0)
        return std::nullopt;  // absent or cancelled
    return int(v);
}

std::string terminfo_entry(std::string_view term)
{
    // The name becomes part of a path, and a slash or leading dot could lead out of the
    // directories searched.
    if (term.empty() || term.size() > 128 || term.find('/') != std::string_view::npos || term[0] == '.')
        return "";
    std::vector<std::string> dirs;
    if (const char* t = std::getenv("TERMINFO"); t && *t)
        dirs.emplace_back(t);
    if (const char* h = std::getenv("HOME"); h && *h)
        dirs.push_back(std::string(h) + "/.terminfo");
    std::string defaults[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
        std::string_view l = list;
        // `<=` lets a trailing colon count as an empty item: in "/a:" the second pass starts at 3,
        // the length, and adds the defaults.
        for (size_t from = 0; from <= l.size();) {
            size_t colon = std::min(l.find(':', from), l.size());
            if (colon == from)
                dirs.insert(dirs.end(), std::begin(defaults), std::end(defaults));  // an empty one: the defaults
            else
                dirs.emplace_back(l.substr(from, colon - from));
            from = colon + 1;
        }
    } else {
        dirs.insert(dirs.end(), std::begin(defaults), std::end(defaults));
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", unsigned(uint8_t(term[0])));
    for (const std::string& dir : dirs) {
        // For xterm, x/xterm is tried before 78/xterm in each directory.
        for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
            if (std::optional<std::string> data = regular_file(dir + "/" + sub + "/" + std::string(term)))
                return *data;
        }
    }
    return "";
}

}

// SPDX-License-Identifier: MIT
// What a recording is and how large its picture: the file's format and the picture's size.
#pragma once

#include <optional>

namespace host {

enum class RecordFormat { png, gif, mp4, webm };

inline bool indexed(RecordFormat f) { return f == RecordFormat::png || f == RecordFormat::gif; }

struct PictureSize {
    int width, height;
    bool operator==(const PictureSize&) const = default;
};

// 320N x 240N (4:3) at scale N; with none, the exact 320 x 200 frame for PNG and GIF and
// 960 x 720 for video.
inline PictureSize picture_size(RecordFormat f, std::optional<int> scale)
{
    if (scale)
        return {320 * *scale, 240 * *scale};
    return indexed(f) ? PictureSize{320, 200} : PictureSize{960, 720};
}

}

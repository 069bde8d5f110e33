// SPDX-License-Identifier: MIT
#include "box.h"

#include <algorithm>

namespace host::picture {

Box fit(int width, int height, bool integer, int source_width, int source_height)
{
    int w, h;
    if (integer) {
        int k = std::max(1, std::min(width / host::width, height / (host::width * 3 / 4)));
        w = host::width * k;
        h = host::width * 3 / 4 * k;
    } else {
        w = std::min(width, height * 4 / 3);
        h = w * 3 / 4;
    }
    // On 1920 x 1080 without `integer`, w is 1440 and h 1080, so the factor is min(4, 5) = 4 and
    // the box starts at x = 240, y = 0.
    int factor = std::max(1, std::min(w / source_width, h / source_height));
    return {{(width - w) / 2, (height - h) / 2, w, h}, factor};
}

}

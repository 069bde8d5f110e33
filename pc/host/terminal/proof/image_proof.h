// SPDX-License-Identifier: MIT
// Whether a terminal draws images, found from its answers: kitty's graphics protocol where it
// answers that protocol's query, sixel where its device attributes name sixel, it has 256
// colour registers and it takes a test image (the cursor moves down past the image, not on
// across it as after text).
#pragma once

#include "proof.h"

#include <optional>
#include <string>

namespace host::term {

// Sent with the first questions: kitty's query, a one-pixel image that is never stored or shown.
std::string image_query();

// Asks what it must beyond the first answer `first` and names the protocol proven, kitty's first.
// `registers`: the sixel colour registers the terminal says it has (0: it does not say).
std::optional<Colours> proven_images(const Ask& ask, const Answer& first, int& registers);

}

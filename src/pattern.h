// SPDX-License-Identifier: MIT
// The cosine pattern: one colour index per pixel, 24 to 232, highest at the top left.
#pragma once

namespace quoren {

void draw();

}

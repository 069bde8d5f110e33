// SPDX-License-Identifier: MIT
// The demo: banner, picture, palette cycling, back to text. Takes nothing, returns nothing.
#pragma once

namespace quoren {
void main();
}

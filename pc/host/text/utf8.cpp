// SPDX-License-Identifier: MIT
#include "utf8.h"

namespace host {

Utf8Decoder::Step Utf8Decoder::feed(uint8_t b)
{
    bool continuation = (b & 0xc0) == 0x80;
    if (need_ > 0) {
        if (!continuation) {
            // Back to the start state with `b` not taken, so that feeding it again can begin a
            // character.
            need_ = 0;
            return Step::cut_short;
        }
        code_ = code_ << 6 | (b & 0x3f);
        if (--need_ > 0)
            return Step::more;
        // The shortest form only, and no surrogate (U+D800 to U+DFFF) or code point past U+10FFFF.
        constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // C0h AFh gives 2Fh, below the 80h that two bytes must reach: malformed.
        bool valid = code_ >= least[length_] && code_ <= 0x10ffff && (code_ < 0xd800 || code_ > 0xdfff);
        return valid ? Step::character : Step::malformed;
    }
    if (b < 0x80) {
        code_ = b;
        return Step::character;
    }
    need_ = (b & 0xe0) == 0xc0 ? 1 : (b & 0xf0) == 0xe0 ? 2 : (b & 0xf8) == 0xf0 ? 3 : 0;
    if (need_ == 0)
        return Step::malformed;
    length_ = need_ + 1;
    // The mask keeps the lead byte's payload: E2h has need_ 2 and mask 0Fh, leaving 2; 82h and ACh
    // then make it 20ACh.
    code_ = b & (0x3f >> need_);
    return Step::more;
}

bool Utf8Decoder::finish()
{
    bool cut = need_ > 0;
    need_ = 0;
    return cut;
}

}

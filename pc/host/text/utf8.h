// SPDX-License-Identifier: MIT
// The one UTF-8 decoder, for terminal input, window text, font tables and messages. It is
// strict: an overlong form, a surrogate, a code point past U+10FFFF, a byte that can start
// no character (a stray continuation byte, F8h to FFh) and a character cut short are each
// one malformed character.
#pragma once

#include <cstdint>

namespace host {

class Utf8Decoder {
public:
    enum class Step {
        more,       // the character goes on: feed the next byte
        character,  // a character is complete: code() holds it
        malformed,  // the bytes since the last step, this one included, are one malformed character
        cut_short,  // the bytes before this one were a character cut short, which counts as one
                    // malformed character; this byte was not taken: feed it again
    };

    Step feed(uint8_t b);
    // Ends the input; true if it ended inside a character, which counts as one malformed character.
    bool finish();
    bool pending() const { return need_ > 0; }
    char32_t code() const { return code_; }

private:
    char32_t code_ = 0;
    int need_ = 0;    // continuation bytes still to come
    int length_ = 0;  // bytes of the character under way
};

}

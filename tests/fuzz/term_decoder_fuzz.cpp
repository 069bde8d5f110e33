// SPDX-License-Identifier: MIT
// Feeds the terminal decoder arbitrary bytes (FEh stands for a pause) and checks that what
// comes out is always whole DOS characters: every 0 is followed by a scan code of a key
// the table knows, and nothing is left half-decoded after a pause.
#include "keys/keys.h"
#include "keys/term_decoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool known_scan(uint8_t s)
{
    static constexpr std::string_view letters = "qwertyuiopasdfghjklzxcvbnm";
    for (char c : letters)
        if (host::keys::alt_scan(c) == s)
            return true;
    return s == 0x03 || s == 0x0f || (s >= 0x3b && s <= 0x44) || s == 0x47 || s == 0x48 || s == 0x49 || s == 0x4b ||
           s == 0x4d || (s >= 0x4f && s <= 0x53) || s == 0x85 || s == 0x86;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    host::keys::TermDecoder d;
    for (size_t i = 0; i < size; i++)
        data[i] == 0xfe ? d.timeout() : d.feed(data[i]);
    d.timeout();
    if (d.pending())
        __builtin_trap();
    const std::string& k = d.keys;
    for (size_t i = 0; i < k.size(); i++)
        if (k[i] == 0 && (++i >= k.size() || !known_scan(uint8_t(k[i]))))
            __builtin_trap();
    return 0;
}

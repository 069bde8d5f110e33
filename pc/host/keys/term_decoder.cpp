// SPDX-License-Identifier: MIT
#include "term_decoder.h"

#include "keys.h"

namespace host::keys {

namespace {
constexpr size_t longest = 256;  // a sequence longer than this is no key and no answer we asked for

// The key a CSI or SS3 sequence names by its final byte alone (whatever its modifiers), or 0.
uint8_t final_key(char f)
{
    switch (f) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return function_key(f - 'P' + 1);
    default: return 0;
    }
}

}

void TermDecoder::key(uint8_t scan) { keys += extended(scan); }

void TermDecoder::feed(uint8_t b)
{
    switch (state_) {
    case State::ground: ground(b); break;
    case State::esc: after_esc(b); break;
    case State::csi: csi(b); break;
    case State::ss3: ss3(b); break;
    case State::bracket:
        // The Linux console's F1 to F5: ESC [ [ A to E.
        state_ = State::ground;
        if (b >= 'A' && b <= 'E')
            key(function_key(b - 'A' + 1));
        break;
    case State::string:
        if (b == 0x07 || b == 0x9c) {
            if (str_ != Str::dcs && !overlong_)
                replies.push_back({str_ == Str::osc ? Reply::osc : Reply::apc, seq_, b == 0x07});
            state_ = State::ground;
        } else if (b == 0x1b) {
            state_ = State::string_esc;
        } else if (seq_.size() < longest) {
            seq_.push_back(char(b));
        } else {
            overlong_ = true;
        }
        break;
    case State::string_esc:
        // ESC \ ends the string; any other ESC abandons it and starts a new sequence.
        if (b == '\\') {
            state_ = State::string;
            feed(0x9c);
        } else {
            state_ = State::esc;
            after_esc(b);
        }
        break;
    case State::utf8: text_byte(b); break;
    }
}

void TermDecoder::ground(uint8_t b)
{
    if (b == 0x1b)
        state_ = State::esc;
    else if (b == 0x7f || b == 0x08)
        keys.push_back(0x08);
    else if (b == '\n')
        keys.push_back('\r');
    else if (b == 0)
        key(0x03);  // Ctrl+@: on a PC an extended key, so a lone 0 never reaches the demo
    else if (b < 0x80)
        keys.push_back(char(b));
    else
        text_byte(b);
}

void TermDecoder::text_byte(uint8_t b)
{
    state_ = State::ground;
    switch (utf8_.feed(b)) {
    case Utf8Decoder::Step::more: state_ = State::utf8; break;
    case Utf8Decoder::Step::character: keys.push_back(char(cp437(utf8_.code()))); break;
    case Utf8Decoder::Step::malformed: keys.push_back('?'); break;
    case Utf8Decoder::Step::cut_short:
        // A character cut short counts as one unknown character; this byte starts afresh.
        keys.push_back('?');
        ground(b);
        break;
    }
}

void TermDecoder::after_esc(uint8_t b)
{
    seq_.clear();
    overlong_ = false;
    state_ = State::ground;
    if (b == '[') {
        state_ = State::csi;
    } else if (b == 'O') {
        state_ = State::ss3;
    } else if (b == ']' || b == 'P' || b == '_') {
        str_ = b == ']' ? Str::osc : b == '_' ? Str::apc : Str::dcs;
        state_ = State::string;
    } else if (b == 0x1b) {
        keys.push_back(0x1b);
        state_ = State::esc;
    } else if (uint8_t scan = alt_scan(char(b))) {
        key(scan);
    } else {
        ground(b);  // Alt with a key the table has no code for: the key itself
    }
}

void TermDecoder::csi(uint8_t b)
{
    if (b >= 0x20 && b <= 0x3f) {
        if (seq_.size() < longest)
            seq_.push_back(char(b));
        else
            overlong_ = true;
    } else if (b >= 0x40 && b <= 0x7e) {
        state_ = State::ground;
        if (!overlong_)
            end_csi(char(b));
    } else {
        // Not part of any sequence: drop what came so far and take the byte as it is.
        state_ = State::ground;
        ground(b);
    }
}

void TermDecoder::end_csi(char final)
{
    if (final == '[' && seq_.empty()) {
        state_ = State::bracket;
        return;
    }
    char lead = seq_.empty() ? 0 : seq_[0];
    if ((lead == '?' || lead == '>') && final == 'c') {
        replies.push_back({lead == '?' ? Reply::device_attributes : Reply::secondary_attributes, seq_.substr(1)});
        return;
    }
    if (lead == '?' && final == 'y' && seq_.ends_with('$')) {
        replies.push_back({Reply::mode_report, seq_.substr(1, seq_.size() - 2)});
        return;
    }
    if (lead == '?' && final == 'S') {
        replies.push_back({Reply::graphics_attributes, seq_.substr(1)});
        return;
    }
    if (final == 't' && lead >= '0' && lead <= '9') {
        replies.push_back({Reply::window_report, seq_});  // CSI 4 ; h ; w t and CSI 6 ; h ; w t
        return;
    }
    // CSI row ; column R, asked for on a row below the first: keys such as Shift+F3 are CSI 1 ; m R.
    if (final == 'R' && lead >= '0' && lead <= '9' && !seq_.starts_with("1;") && seq_.find(';') != std::string::npos) {
        replies.push_back({Reply::cursor_report, seq_});
        return;
    }
    if (lead == '?' || lead == '>' || lead == '<' || lead == '=' ||
        seq_.find_first_of(" !\"#$%&'()*+,-./") != std::string::npos)
        return;  // an answer or sequence we did not ask for
    int n = 0;
    for (char c : seq_) {
        if (c < '0' || c > '9')
            break;
        n = n * 10 + (c - '0');
        if (n > 999)
            return;
    }
    if (uint8_t scan = final_key(final)) {
        key(scan);
        return;
    }
    if (final == 'Z')
        key(0x0f);  // Shift+Tab
    if (final != '~')
        return;
    // clang-format off
    static constexpr struct { int n; uint8_t scan; } tilde[] = {
        {1, home}, {7, home}, {2, ins}, {3, del}, {4, end}, {8, end}, {5, pgup}, {6, pgdn},
        {11, 0x3b}, {12, 0x3c}, {13, 0x3d}, {14, 0x3e}, {15, 0x3f}, {17, 0x40}, {18, 0x41},
        {19, 0x42}, {20, 0x43}, {21, 0x44}, {23, f11}, {24, f12}};
    // clang-format on
    for (auto [code, scan] : tilde)
        if (code == n)
            key(scan);
}

void TermDecoder::ss3(uint8_t b)
{
    state_ = State::ground;
    if (uint8_t scan = final_key(char(b)))
        key(scan);
    else if (b == 'M')
        keys.push_back('\r');  // Enter on the keypad
    else if (b < 0x40 || b > 0x7e)
        ground(b);  // not a final byte: the sequence is void, the byte stands
}

bool TermDecoder::pending() const { return state_ != State::ground; }

// Nothing followed in time. A lone ESC is the Esc key, ESC and one more byte was Alt with
// that key, and a sequence cut short is dropped: answers and keys come in one burst.
void TermDecoder::timeout()
{
    State s = state_;
    state_ = State::ground;
    bool bare = seq_.empty();
    switch (s) {
    case State::esc: keys.push_back(0x1b); break;
    case State::csi:
        if (bare)
            keys.push_back('[');
        break;
    case State::ss3: key(alt_scan('O')); break;
    case State::string:
        if (bare)
            str_ == Str::dcs ? key(alt_scan('P')) : keys.push_back(str_ == Str::osc ? ']' : '_');
        break;
    case State::utf8:
        if (utf8_.finish())
            keys.push_back('?');
        break;
    default: break;
    }
}

}

// SPDX-License-Identifier: MIT
// The DOS keyboard queue: characters as DOS delivers them, an extended key as 0 then its scan code.
// Like a PC's keyboard buffer it holds 15 keys; keys typed while it is full are lost, and counted.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

namespace host {

class Keyboard {
public:
    static constexpr size_t capacity = 15;  // keys, as in the BIOS buffer

    void push(uint8_t c) { push(std::string_view(reinterpret_cast<const char*>(&c), 1)); }
    // Typed keys: those beyond the room left are dropped.
    void push(std::string_view chars) { dropped_ += keys_in(chars.substr(offer(chars))); }
    // Takes whole keys from the front of `chars` while there is room; returns how many characters.
    size_t offer(std::string_view chars)
    {
        size_t at = 0;
        while (at < chars.size() && keys_ < capacity) {
            size_t n = chars[at] == 0 && at + 1 < chars.size() ? 2 : 1;
            queue_.insert(queue_.end(), chars.begin() + long(at), chars.begin() + long(at + n));
            at += n;
            keys_++;
        }
        return at;
    }
    bool empty() const { return queue_.empty(); }
    bool full() const { return keys_ >= capacity; }
    size_t size() const { return queue_.size(); }
    long dropped() const { return dropped_; }
    uint8_t take()
    {
        uint8_t c = queue_.front();
        queue_.pop_front();
        // A key's last character frees its place: the scan code after a 0, or a character alone.
        if (half_ || c != 0 || queue_.empty())
            keys_--, half_ = false;
        else
            half_ = true;
        return c;
    }

private:
    static long keys_in(std::string_view chars)
    {
        long n = 0;
        for (size_t at = 0; at < chars.size(); at += chars[at] == 0 ? 2 : 1)
            n++;
        return n;
    }

    std::deque<uint8_t> queue_;
    size_t keys_ = 0;
    bool half_ = false;  // the 0 of an extended key was taken, its scan code not yet
    long dropped_ = 0;
};

}

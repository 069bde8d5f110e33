// The DOS keyboard queue: characters as DOS delivers them, an extended key as 0 then its scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

namespace host {

class Keyboard {
public:
    void push(uint8_t c) { queue_.push_back(c); }
    void push(std::string_view chars) { queue_.insert(queue_.end(), chars.begin(), chars.end()); }
    bool empty() const { return queue_.empty(); }
    size_t size() const { return queue_.size(); }
    uint8_t take()
    {
        uint8_t c = queue_.front();
        queue_.pop_front();
        return c;
    }

private:
    std::deque<uint8_t> queue_;
};

}

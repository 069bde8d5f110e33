// SPDX-License-Identifier: MIT
#include "live_rate.h"

#include <cmath>
#include <cstdio>

namespace host {

// Settles the rate the retrace runs at and puts the choice into words: choose_rate pairs the rate
// with a text, and hertz writes the number in it.
std::string hertz(Rate rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", rate.hz());
    std::string s = text;
    // The search stops at the point, so 60.000 becomes 60. and then 60, and 100.000 keeps its own
    // zeros.
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    return s;
}

ChosenRate choose_rate(const RateChoice& choice, int refresh)
{
    auto at = [](Rate r, const std::string& why) {
        return ChosenRate{r, "the retrace at " + hertz(r) + " Hz (" + why + ")"};
    };
    switch (choice.kind) {
    case RateChoice::hertz: return at(Rate::hz(choice.hz), "--rate " + std::to_string(choice.hz));
    case RateChoice::display:
        if (refresh <= 0)
            return at(Rate::hz(60), "the display tells no refresh rate, so 60 Hz is taken");
        else {
            Rate r = Rate::dividing(refresh);
            // For the words only: a 144 Hz display run at 72 Hz gives 2.
            long n = std::lround(refresh / r.hz());
            return at(r, "the display's refresh of " + std::to_string(refresh) + " Hz" +
                             (n == 1 ? "" : " divided by " + std::to_string(n)));
        }
    default: return at(Rate::vga(), "the VGA's");
    }
}

}

#pragma once

#include <juce_core/juce_core.h>

// A moment on the wrapping 32-bit millisecond counter, or none. Deadlines are never set more than
// kLongestMs ahead, so one further ahead is long past: old deadlines stay expired as the counter
// wraps, and a fresh one is no deadline at all. The panel model and the front panel both keep time
// with it.
struct Deadline
{
    static constexpr juce::int32 kLongestMs = 2000;
    bool isSet = false;
    juce::uint32 at = 0;

    void setAt(juce::uint32 ms)
    {
        isSet = true;
        at = ms;
    }
    // Whether the deadline (moved extraMs later) is still ahead of nowMs.
    bool pending(juce::uint32 nowMs, juce::uint32 extraMs = 0) const
    {
        const auto remaining = (juce::int32)(at + extraMs - nowMs);
        return isSet && remaining > 0 && remaining <= kLongestMs;
    }
};

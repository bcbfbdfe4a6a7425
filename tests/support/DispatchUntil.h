#pragma once

// Runs this thread's message loop until a condition holds or a generous deadline passes: tests wait
// for what they need, never for a fixed time. Returns whether the condition holds.
#include <juce_events/juce_events.h>

namespace testing_support
{
constexpr int kGenerousDeadlineMs = 60000;

template <typename Condition> bool dispatchUntil(Condition&& condition, int timeoutMs = kGenerousDeadlineMs)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32)timeoutMs)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}
} // namespace testing_support

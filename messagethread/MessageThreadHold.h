#pragma once

#include <juce_events/juce_events.h>

#include <optional>

// Holds JUCE's message thread off while it exists, so that a host's thread may touch what belongs to
// it (the processor's timers, the panel's components). On the message thread itself it holds nothing:
// there it has nothing to wait for, and a MessageManagerLock there leaves its own mutex locked.
class MessageThreadHold
{
public:
    MessageThreadHold()
    {
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE(MessageThreadHold)
};

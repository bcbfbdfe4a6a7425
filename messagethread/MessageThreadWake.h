#pragma once

#include <functional>
#include <memory>

// Runs a function on the message thread soon after any thread asks, the audio thread included, with
// no lock, allocation or message post on the asking side. On Linux the ask is one non-blocking write
// to an eventfd that JUCE's event loop polls beside its message queue (whichever thread runs that
// loop: the plug-in's own, a VST3 host's run loop, an LV2 host's UI idle), so nothing needs to poll
// and nothing wakes until someone asks. Elsewhere, or without a message manager, asks go nowhere:
// isAvailable() says so, and the owner polls instead.
class MessageThreadWake
{
public:
    explicit MessageThreadWake(std::function<void()> onMessageThread);
    // Once it returns, the function is not running and never runs again.
    ~MessageThreadWake();

    bool isAvailable() const noexcept { return fd >= 0; }
    // Any thread. Asks made before the function runs are answered by one call.
    void ask() noexcept;

private:
    struct Target;
    std::shared_ptr<Target> target;
    int fd = -1;

    MessageThreadWake(const MessageThreadWake&) = delete;
    MessageThreadWake& operator=(const MessageThreadWake&) = delete;
};

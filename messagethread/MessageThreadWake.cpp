// The message-thread wake: an eventfd in JUCE's Linux event loop; nothing on other systems, where the
// host's message loop has no descriptors to poll.
#include "messagethread/MessageThreadWake.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <mutex>

#if JUCE_LINUX
#include <sys/eventfd.h>
#include <unistd.h>
#endif

// The function, and whether it may still run: the event loop may be calling it on the message thread
// while its owner goes away on another.
struct MessageThreadWake::Target
{
    std::mutex mutex;
    std::function<void()> function;
};

MessageThreadWake::MessageThreadWake(std::function<void()> onMessageThread)
    : target(std::make_shared<Target>())
{
    target->function = std::move(onMessageThread);
#if JUCE_LINUX
    // JUCE's event loop comes with the message manager; without one there is nothing to wake.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return;
    juce::LinuxEventLoop::registerFdCallback(fd,
                                             [t = target](int readyFd)
                                             {
                                                 const std::lock_guard<std::mutex> lock(t->mutex);
                                                 if (!t->function)
                                                     return; // gone, and readyFd may be another's now
                                                 uint64_t asks = 0;
                                                 if (read(readyFd, &asks, sizeof(asks)) > 0)
                                                     t->function();
                                             });
#endif
}

MessageThreadWake::~MessageThreadWake()
{
#if JUCE_LINUX
    if (fd < 0)
        return;
    juce::LinuxEventLoop::unregisterFdCallback(fd);
    {
        const std::lock_guard<std::mutex> lock(target->mutex);
        target->function = nullptr;
    }
    close(fd);
#endif
}

void MessageThreadWake::ask() noexcept
{
#if JUCE_LINUX
    if (fd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = write(fd, &one, sizeof(one));
#endif
}

// The quiet message thread: JUCE's plug-in message thread, sleeping in poll() instead of checking
// its queue every millisecond. Linux only (poll, eventfd and JUCE's Linux event loop).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "messagethread/QuietMessageThread.h"

#include <juce_events/native/juce_EventLoopInternal_linux.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace juce::detail
{
// JUCE's Linux event loop, as its own plug-in message thread uses it: dispatches the callbacks of the
// file descriptors that are ready (the message queue's, the X connection's), or returns false.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

// The file descriptors JUCE's event loop dispatches, and one more that wakes the thread: written
// when the thread must stop and whenever JUCE's set changes, so the next wait polls the new set.
struct QuietMessageThread::FdWatch final : juce::LinuxEventLoopInternal::Listener
{
    FdWatch() : wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        jassert(wakeFd >= 0);
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*this);
    }

    ~FdWatch() override
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*this);
        close(wakeFd);
    }

    void fdCallbacksChanged() override
    {
        changed.store(true);
        wake();
    }

    void wake() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wakeFd, &one, sizeof(one));
    }

    // Sleeps until one of JUCE's descriptors is ready or the thread is woken.
    void wait()
    {
        // The flag is taken before the set is read: a change after this wakes the poll below.
        if (changed.exchange(false))
        {
            fds.assign(1, {wakeFd, POLLIN, 0});
            for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
                fds.push_back({fd, POLLIN, 0});
        }
        if (poll(fds.data(), (nfds_t)fds.size(), -1) > 0 && fds.front().revents != 0)
        {
            uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(wakeFd, &count, sizeof(count));
        }
    }

    const int wakeFd;
    std::atomic<bool> changed{true};
    std::vector<pollfd> fds;
};

QuietMessageThread::QuietMessageThread() : juce::Thread(threadName)
{
    // JUCE's event loop is made with the message manager; the watch needs it to listen to.
    juce::MessageManager::getInstance();
    fdWatch = std::make_unique<FdWatch>();
    start();
}

QuietMessageThread::~QuietMessageThread()
{
    // Not MessageManager::stopDispatchLoop(): this loop ends on threadShouldExit, and the quit it
    // posts would end every later dispatch loop of the message manager at once.
    stop();
}

void QuietMessageThread::start()
{
    startThread(Priority::high);
    threadInitialised.wait(10000);
}

void QuietMessageThread::stop()
{
    signalThreadShouldExit();
    wake();
    stopThread(-1);
}

void QuietMessageThread::wake()
{
    fdWatch->wake();
}

void QuietMessageThread::run()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::XWindowSystem::getInstance();
    threadInitialised.signal();

    while (!threadShouldExit())
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            fdWatch->wait();
}

HostDrivenMessageLoop::HostDrivenMessageLoop()
{
    messageThread->stop();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

HostDrivenMessageLoop::~HostDrivenMessageLoop()
{
    messageThread->start();
}

void HostDrivenMessageLoop::processPendingEvents()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    while (juce::detail::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

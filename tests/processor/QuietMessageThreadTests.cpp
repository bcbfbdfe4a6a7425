// The quiet message thread does all that JUCE's plug-in message thread does, sleeping in between:
// posted work, timers and MessageManagerLocks from other threads are served at once, a descriptor
// added while it sleeps is polled, a host-driven loop takes over and hands back, and stopping wakes
// it. Linux only (the thread is: it waits in poll() on JUCE's Linux event loop).
#include "messagethread/QuietMessageThread.h"
#include "support/DispatchUntil.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace
{
double msSinceStart(double startMs)
{
    return juce::Time::getMillisecondCounterHiRes() - startMs;
}

// A wake-up the thread misses leaves it asleep for good (it polls without a timeout), so a deadline
// this generous tells "at once" from "never" on any machine, however loaded.
constexpr int kPromptlyMs = 10000;

// Waits until the thread of that name sleeps in poll(), as /proc shows it: the state the tests
// below start from. False at the deadline.
bool waitUntilAsleepInPoll(const std::string& name)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (msSinceStart(start) < kPromptlyMs)
    {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        {
            std::ifstream comm(task.path() / "comm");
            std::string taskName;
            std::getline(comm, taskName);
            if (taskName != name)
                continue;
            std::ifstream syscall(task.path() / "syscall");
            long number = -1;
            syscall >> number;
            if (number == SYS_poll || number == SYS_ppoll)
                return true;
        }
        juce::Thread::sleep(1);
    }
    return false;
}

// Posts a function and waits (at most kPromptlyMs) for the message thread to run it.
bool runsPromptlyOnTheMessageThread()
{
    juce::WaitableEvent ran;
    std::atomic<bool> onMessageThread{false};
    juce::MessageManager::callAsync(
        [&]
        {
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            ran.signal();
        });
    return ran.wait(kPromptlyMs) && onMessageThread;
}

struct OneTick final : juce::Timer
{
    juce::WaitableEvent ticked;
    void timerCallback() override
    {
        stopTimer();
        ticked.signal();
    }
};
} // namespace

TEST(QuietMessageThread, ServesWorkFromOtherThreadsAtOnceHandsOverToTheHostAndStopsWhenAsked)
{
    {
        juce::SharedResourcePointer<QuietMessageThread> thread;
        ASSERT_FALSE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        EXPECT_TRUE(runsPromptlyOnTheMessageThread());

        // A MessageManagerLock taken here is granted while the thread sleeps; a watchdog gives up.
        {
            juce::MessageManager::Lock lock;
            juce::WaitableEvent done;
            std::thread watchdog(
                [&]
                {
                    if (!done.wait(4 * kPromptlyMs))
                        lock.abort();
                });
            const auto start = juce::Time::getMillisecondCounterHiRes();
            const bool gained = lock.tryEnter();
            const auto waitedMs = msSinceStart(start);
            done.signal();
            watchdog.join();
            if (gained)
                lock.exit();
            EXPECT_TRUE(gained) << "the lock was not granted";
            EXPECT_LT(waitedMs, kPromptlyMs);
        }

        OneTick timer;
        juce::MessageManager::callAsync([&] { timer.startTimer(10); });
        EXPECT_TRUE(timer.ticked.wait(kPromptlyMs)) << "a timer did not fire";

        // A descriptor added from this thread while the message thread sleeps is polled from then on.
        const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        juce::WaitableEvent readable;
        juce::LinuxEventLoop::registerFdCallback(fd,
                                                 [&](int readyFd)
                                                 {
                                                     uint64_t count = 0;
                                                     if (read(readyFd, &count, sizeof(count)) > 0)
                                                         readable.signal();
                                                 });
        ASSERT_TRUE(waitUntilAsleepInPoll(QuietMessageThread::threadName))
            << "the thread did not go to sleep";
        const uint64_t one = 1;
        ASSERT_EQ(write(fd, &one, sizeof(one)), (ssize_t)sizeof(one));
        EXPECT_TRUE(readable.wait(kPromptlyMs)) << "the new descriptor was not polled";
        juce::LinuxEventLoop::unregisterFdCallback(fd);
        close(fd);

        // While a host drives the events, only its calls dispatch them; then the thread takes over.
        {
            juce::SharedResourcePointer<HostDrivenMessageLoop> hostLoop;
            std::atomic<bool> ran{false};
            std::thread::id ranOn;
            juce::MessageManager::callAsync(
                [&]
                {
                    ranOn = std::this_thread::get_id();
                    ran = true;
                });
            for (const auto start = juce::Time::getMillisecondCounterHiRes();
                 !ran && msSinceStart(start) < kPromptlyMs;)
                hostLoop->processPendingEvents();
            EXPECT_TRUE(ran) << "the host's calls did not dispatch the posted work";
            EXPECT_EQ(ranOn, std::this_thread::get_id())
                << "the quiet thread still ran while the host drove the events";
        }
        EXPECT_TRUE(runsPromptlyOnTheMessageThread()) << "the quiet thread did not take over again";

        // Stopping wakes the sleeping thread.
        ASSERT_TRUE(waitUntilAsleepInPoll(QuietMessageThread::threadName))
            << "the thread did not go to sleep";
        const auto start = juce::Time::getMillisecondCounterHiRes();
        thread->stop();
        EXPECT_LT(msSinceStart(start), kPromptlyMs);
        thread->start();
    }
    // The processor tests' own message thread is this one.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    // Gone, the thread leaves the message manager's own dispatch loops working: it posts no quit.
    for (int loop = 0; loop < 2; ++loop)
    {
        const auto ran = std::make_shared<std::atomic<bool>>(false);
        juce::MessageManager::callAsync([ran] { *ran = true; });
        EXPECT_TRUE(testing_support::dispatchUntil([ran] { return ran->load(); }))
            << "dispatch loop " << loop << " after the thread stopped ran nothing";
    }
}

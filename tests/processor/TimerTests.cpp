// The framework's timers keep their periods however long the timer thread has slept: the thread
// sleeps until the first timer is due, so a timer started or restarted meanwhile must count its
// period from then, not from the thread's last look. (A thread that wakes ten times a second anyway
// hid this within 100 ms.)
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace
{
constexpr int kPeriodMs = 1000;
// The timer thread's sleep before the timer starts: longer than the period.
constexpr int kSleptMs = 1500;
// An unpatched framework may fire up to 100 ms early; more means the sleep was counted in.
constexpr double kMostEarlyMs = 110.0;

struct OneShot final : juce::Timer
{
    bool fired = false;
    void timerCallback() override
    {
        stopTimer();
        fired = true;
    }
};

// Runs the message loop until the timer fires; the milliseconds it took, or -1 after 5 s.
double msUntilFired(OneShot& timer, double startMs)
{
    const auto giveUpMs = startMs + 5000.0;
    while (!timer.fired && juce::Time::getMillisecondCounterHiRes() < giveUpMs)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return timer.fired ? juce::Time::getMillisecondCounterHiRes() - startMs : -1.0;
}
} // namespace

TEST(FrameworkTimers, ATimerStartedOrRestartedAfterALongSleepWaitsItsWholePeriod)
{
    // Started: no timer runs, so the timer thread sleeps until one is added.
    // Restarted: a long timer runs, so the thread sleeps until that one is due, and it is restarted
    // with a shorter period.
    for (const int firstPeriodMs : {0, 10 * kPeriodMs})
    {
        SCOPED_TRACE(firstPeriodMs == 0 ? "started" : "restarted");
        OneShot warmUp;
        warmUp.startTimer(10);
        ASSERT_GE(msUntilFired(warmUp, juce::Time::getMillisecondCounterHiRes()), 0.0);

        OneShot timer;
        if (firstPeriodMs > 0)
            timer.startTimer(firstPeriodMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(kSleptMs));

        const auto startMs = juce::Time::getMillisecondCounterHiRes();
        timer.startTimer(kPeriodMs);
        const auto tookMs = msUntilFired(timer, startMs);
        ASSERT_GE(tookMs, 0.0) << "the timer never fired";
        EXPECT_GE(tookMs, kPeriodMs - kMostEarlyMs) << "the timer counted the thread's sleep into its period";
    }
}

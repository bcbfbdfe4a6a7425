#pragma once

// When the panel ticks: every kPeriodMs on average, on the display refreshes the window gets anyway.
// A 60 Hz display ticks after one frame or two; a display slower than the period ticks twice in some
// frames; after a stall the schedule starts again rather than catching up in a burst.
class TickSchedule
{
public:
    static constexpr double kPeriodMs = 22.0;
    static constexpr int kMostTicksPerFrame = 2;

    // How many ticks are due at a display refresh at nowMs; the schedule moves on by them.
    int ticksDue(double nowMs)
    {
        if (!started || nowMs - nextMs >= kMostTicksPerFrame * kPeriodMs)
            nextMs = nowMs;
        started = true;
        int ticks = 0;
        while (ticks < kMostTicksPerFrame && nowMs >= nextMs)
        {
            ++ticks;
            nextMs += kPeriodMs;
        }
        return ticks;
    }

private:
    double nextMs = 0.0;
    bool started = false;
};

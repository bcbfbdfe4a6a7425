#pragma once

#include "processor/Deadline.h"

#include <array>

// The two input meters: a bar that falls 1 dB a tick, a peak held for 1.5 s and an OVERLOAD lamp
// held for 1.2 s after the last overload. Fed the input peaks once a tick and asked which rows are lit;
// it owns no clock and no window. Message thread.
class MeterBallistics
{
public:
    static constexpr int kChannels = 2, kRows = 12;
    static constexpr juce::uint32 kPeakHoldMs = 1500, kOverloadHoldMs = 1200;

    // Meter dB of a linear peak: 20 log10(p) + 13, floored; -100 for silence.
    static float dbFromPeak(float peak);

    // One tick: the linear input peaks of both channels since the last tick, at nowMs.
    void tick(const std::array<float, kChannels>& peaks, juce::uint32 nowMs);

    // Whether row `row` of `channel` is lit at nowMs: row 0 is OVERLOAD, rows 1-11 the scale.
    bool rowLit(int channel, int row, juce::uint32 nowMs) const;

    float level(int channel) const { return levels[(size_t)channel]; }
    float peak(int channel) const { return peaks[(size_t)channel]; }

private:
    std::array<float, kChannels> levels{-100.0f, -100.0f};
    std::array<float, kChannels> peaks{-100.0f, -100.0f};
    std::array<Deadline, kChannels> peakHoldUntil{};
    std::array<Deadline, kChannels> overloadUntil{};
};

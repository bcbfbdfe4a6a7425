/*
 * Turns linear input peaks into meter dB and keeps, for each channel, a falling bar level, a held
 * peak and an overload deadline. The fall is counted in calls to tick, not in elapsed time, so
 * tick has to run at a steady rate. rowLit changes nothing and only compares what tick left with
 * layout::meterDb.
 */
#include "editor/MeterBallistics.h"

#include "editor/Layout.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kFallPerTick = 1.0f;
constexpr float kOverloadDb = 12.9f;
static_assert(MeterBallistics::kPeakHoldMs <= (juce::uint32)Deadline::kLongestMs);
static_assert(MeterBallistics::kOverloadHoldMs <= (juce::uint32)Deadline::kLongestMs);
static_assert(MeterBallistics::kRows == std::tuple_size<decltype(layout::meterDb)>::value);
} // namespace

float MeterBallistics::dbFromPeak(float peak)
{
    if (!(peak > 1.0e-6f))
        return -100.0f;
    // A peak of 1.0 reads 13 dB and 0.5 about 7 dB, so kOverloadDb is reached at about 0.989.
    return std::max(-100.0f, 20.0f * std::log10(peak)) + 13.0f;
}

void MeterBallistics::tick(const std::array<float, kChannels>& inputPeaks, juce::uint32 nowMs)
{
    for (size_t c = 0; c < (size_t)kChannels; ++c)
    {
        const float level = dbFromPeak(inputPeaks[c]);
        levels[c] = std::max(levels[c] - kFallPerTick, level);
        // The held peak lets go once its moment has passed (it still holds at the moment itself).
        if (level >= peaks[c] || !peakHoldUntil[c].pending(nowMs, 1))
        {
            peaks[c] = level;
            peakHoldUntil[c].setAt(nowMs + kPeakHoldMs);
        }
        if (level >= kOverloadDb)
            overloadUntil[c].setAt(nowMs + kOverloadHoldMs);
    }
}

bool MeterBallistics::rowLit(int channel, int row, juce::uint32 nowMs) const
{
    const auto c = (size_t)channel;
    if (row == 0)
        return overloadUntil[c].pending(nowMs);
    const float threshold = layout::meterDb[(size_t)row];
    // The held peak lights rows close below it: a peak of 5 dB lights a threshold of 2 but not one
    // of 1.
    return levels[c] >= threshold ||
           (threshold <= peaks[c] && peaks[c] < threshold + 3.01f && peakHoldUntil[c].pending(nowMs));
}

/*
 * Converts effective values to knob angles and eases the shown angles towards them. targetAngles
 * scales each value to a position that angleFromPosition limits and turns into radians; tick then
 * takes that array.
 */
#include "editor/KnobAnimation.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kStop = 2.618f;
// Share of the remaining distance covered per tick: 1.0 shrinks to 0.72, then to about 0.52.
constexpr float kEasing = 0.28f;
} // namespace

float KnobAnimation::angleFromPosition(float u)
{
    if (u < 0.0f)
        return -kStop;
    if (u > 1.0f)
        return kStop;
    return u * 5.236f - kStop;
}

std::array<float, KnobAnimation::kKnobs> KnobAnimation::targetAngles(int size, float rt, float predelayMs)
{
    int predelay = juce::roundToInt(predelayMs);
    // Size 50 caps the pre-delay at 549 ms, so 600 is shown as 549.
    predelay = std::min(predelay, juce::jlimit(200, 999, 999 - 9 * size));
    predelay = std::max(predelay, 0);
    const float predelayAngle = angleFromPosition(std::log1p((float)predelay / 5.0f) / 5.3023095f);

    float rtAngle;
    if (rt >= 98.5f)
        rtAngle = kStop;
    else if (!(rt > 0.1f))
        rtAngle = -kStop;
    else
        rtAngle = angleFromPosition(std::log(rt / 0.1f) / 6.55108f);

    const float sizeAngle = angleFromPosition((float)(size - 4) / 67.0f);
    return {predelayAngle, rtAngle, sizeAngle};
}

void KnobAnimation::tick(const std::array<float, kKnobs>& targets)
{
    for (size_t i = 0; i < angles.size(); ++i)
        angles[i] = firstTick ? targets[i] : angles[i] + (targets[i] - angles[i]) * kEasing;
    firstTick = false;
}

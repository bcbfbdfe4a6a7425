// The output section of the audio path.
#include "processor/OutputSection.h"

#include "engine/PortableMath.h"

#include <cmath>

namespace
{
constexpr float kQuarterTurn = 1.5707964f; // pi / 2 as a float: the mix's angle at fully wet

// A non-finite sample passed on would reach the host's mix bus, where one NaN can silence a whole
// session: the dry path takes it as silence, as the reverb does. Even the smallest dry gain passes a
// NaN on.
float finiteOrSilence(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}
} // namespace

void OutputSection::prepare(double sampleRate)
{
    const int rampSteps = (int)std::floor(kRampSeconds * sampleRate);
    for (auto* smoother : {&dryGain, &wetGain, &trimGainL, &trimGainR})
        smoother->reset(rampSteps);
}

void OutputSection::reset() noexcept
{
    for (auto* smoother : {&dryGain, &wetGain, &trimGainL, &trimGainR})
        smoother->setCurrentAndTargetValue(smoother->getTargetValue());
}

void OutputSection::setTargets(float mixPosition, float trimLeftDb, float trimRightDb) noexcept
{
    const float theta = juce::jlimit(0.0f, 1.0f, mixPosition / 10.0f) * kQuarterTurn;
    dryGain.setTargetValue(vl::portable::cos(theta));
    wetGain.setTargetValue(vl::portable::sin(theta));
    trimGainL.setTargetValue(trimGain(trimLeftDb));
    trimGainR.setTargetValue(trimGain(trimRightDb));
}

float OutputSection::trimGain(float dB) noexcept
{
    return dB > -100.0f ? vl::portable::pow(10.0f, dB / 20.0f) : 0.0f;
}

void OutputSection::process(float* left, float* right, const float* wetLeft, const float* wetRight,
                            int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float d = dryGain.getNextValue();
        const float w = wetGain.getNextValue();
        const float tl = trimGainL.getNextValue();
        const float tr = trimGainR.getNextValue();
        left[i] = (finiteOrSilence(left[i]) * d + wetLeft[i] * w) * tl;
        if (right != nullptr)
            right[i] = (finiteOrSilence(right[i]) * d + wetRight[i] * w) * tr;
    }
}

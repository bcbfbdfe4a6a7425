// The output section of the audio path.
#include "processor/OutputSection.h"

#include "engine/DelayLine.h"
#include "engine/PortableMath.h"
#include "processor/FiniteSamples.h"

#include <cmath>

namespace
{
constexpr float kQuarterTurn = 1.5707964f; // pi / 2 as a float: the mix's angle at fully wet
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

namespace
{
// (dry x d + wet x w) x trim over frames from..n, four at a time.
void mixSteady(float* dry, const float* wet, float d, float w, float trim, int from, int n) noexcept
{
    const __m128 dryGain = _mm_set1_ps(d), wetGain = _mm_set1_ps(w), trimGain = _mm_set1_ps(trim);
    int i = from;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = finiteSamples::orSilence(_mm_loadu_ps(dry + i));
        const __m128 mixed = _mm_add_ps(_mm_mul_ps(x, dryGain), _mm_mul_ps(_mm_loadu_ps(wet + i), wetGain));
        _mm_storeu_ps(dry + i, _mm_mul_ps(mixed, trimGain));
    }
    for (; i < n; ++i)
        dry[i] = (finiteSamples::orSilence(dry[i]) * d + wet[i] * w) * trim;
}
} // namespace

void OutputSection::process(float* left, float* right, const float* wetLeft, const float* wetRight,
                            int n) noexcept
{
    int i = 0;
    for (; i < n && (dryGain.isSmoothing() || wetGain.isSmoothing() || trimGainL.isSmoothing() ||
                     trimGainR.isSmoothing());
         ++i)
    {
        const float d = dryGain.getNextValue();
        const float w = wetGain.getNextValue();
        const float tl = trimGainL.getNextValue();
        const float tr = trimGainR.getNextValue();
        left[i] = (finiteSamples::orSilence(left[i]) * d + wetLeft[i] * w) * tl;
        if (right != nullptr)
            right[i] = (finiteSamples::orSilence(right[i]) * d + wetRight[i] * w) * tr;
    }
    // The gains rest on their targets. Where dry and wet are both digital silence, so is the mix: the dry
    // gain may be a hair below zero, but -0 + +0 is +0 and the wet and trim gains are never negative.
    const bool silent =
        vl::allZeroBits(left + i, n - i) && vl::allZeroBits(wetLeft + i, n - i) &&
        (right == nullptr || (vl::allZeroBits(right + i, n - i) && vl::allZeroBits(wetRight + i, n - i)));
    if (silent)
        return;
    const float d = dryGain.getTargetValue(), w = wetGain.getTargetValue();
    mixSteady(left, wetLeft, d, w, trimGainL.getTargetValue(), i, n);
    if (right != nullptr)
        mixSteady(right, wetRight, d, w, trimGainR.getTargetValue(), i, n);
}

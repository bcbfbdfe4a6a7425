// The input section of the audio path.
#include "processor/InputSection.h"

#include "engine/PortableMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below the knee the clip passes the signal; above it tanh bends it into the last tenth below full scale.
constexpr float kClipKnee = 0.9f;
constexpr float kClipHeadroom = 0.1f;
constexpr float kClipSteepness = 10.0f; // 1 / kClipHeadroom, as a factor
} // namespace

void InputSection::prepare(double sampleRate)
{
    gain.reset((int)std::floor(kLevelRampSeconds * sampleRate));
    muteGain.reset((int)std::floor(kMuteRampSeconds * sampleRate));
}

void InputSection::reset() noexcept
{
    for (auto* smoother : {&gain, &muteGain})
        smoother->setCurrentAndTargetValue(smoother->getTargetValue());
}

void InputSection::setTargets(float levelPosition, bool muted) noexcept
{
    gain.setTargetValue(levelGain(levelPosition));
    muteGain.setTargetValue(muted ? 0.0f : 1.0f);
}

float InputSection::softClip(float x) noexcept
{
    const float magnitude = std::abs(x);
    if (magnitude < kClipKnee)
        return x;
    const float sign = x > 0.0f ? 1.0f : -1.0f;
    return sign * (kClipKnee + kClipHeadroom * vl::portable::tanh((magnitude - kClipKnee) * kClipSteepness));
}

float InputSection::levelGain(float position) noexcept
{
    if (!(position > 0.001f))
        return 0.0f;
    const float dB = 20.0f * vl::portable::log10(position / 5.0f) * 1.5f;
    return dB > -100.0f ? vl::portable::pow(10.0f, dB / 20.0f) : 0.0f;
}

InputSection::Peaks InputSection::process(const float* left, const float* right, int mode, float* reverbLeft,
                                          float* reverbRight, int n) noexcept
{
    Peaks peaks;
    for (int i = 0; i < n; ++i)
    {
        const float g = gain.getNextValue();
        float l = left[i], r = right[i];
        if (mode == leftMono)
            r = l;
        else if (mode == sumMono)
            l = r = (l + r) * 0.5f;
        l *= g;
        r *= g;
        // A non-finite sample would live on in the reverb's memory for good: the reverb takes it as
        // silence, the meters as full scale.
        if (!std::isfinite(l))
        {
            l = 0.0f;
            peaks.left = std::max(peaks.left, 1.0f);
        }
        if (!std::isfinite(r))
        {
            r = 0.0f;
            peaks.right = std::max(peaks.right, 1.0f);
        }
        peaks.left = std::max(peaks.left, std::abs(l));
        peaks.right = std::max(peaks.right, std::abs(r));
        const float m = muteGain.getNextValue();
        reverbLeft[i] = softClip(l) * m;
        reverbRight[i] = softClip(r) * m;
    }
    return peaks;
}

// The input section of the audio path.
#include "processor/InputSection.h"

#include "engine/DelayLine.h"
#include "engine/PortableMath.h"
#include "processor/FiniteSamples.h"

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

namespace
{
void applyMode(int mode, float& l, float& r) noexcept
{
    if (mode == InputSection::leftMono)
        r = l;
    else if (mode == InputSection::sumMono)
        l = r = (l + r) * 0.5f;
}

// The reverb takes a non-finite sample as silence, the meters as full scale: scrubs x and gives its level.
float scrub(float& x) noexcept
{
    if (!std::isfinite(x))
    {
        x = 0.0f;
        return 1.0f;
    }
    return std::abs(x);
}

__m128 magnitude(__m128 x) noexcept
{
    return _mm_castsi128_ps(_mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7fffffff)));
}

// scrub in each lane; the lanes' levels raise `peak`.
__m128 scrub(__m128 x, __m128& peak) noexcept
{
    const __m128 finite = finiteSamples::mask(x);
    const __m128 level =
        _mm_or_ps(_mm_and_ps(finite, magnitude(x)), _mm_andnot_ps(finite, _mm_set1_ps(1.0f)));
    peak = _mm_max_ps(peak, level);
    return _mm_and_ps(x, finite);
}

float largestLane(__m128 v) noexcept
{
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}
} // namespace

void InputSection::processFrame(float l, float r, int mode, float g, float m, float& reverbLeft,
                                float& reverbRight, Peaks& peaks) noexcept
{
    applyMode(mode, l, r);
    l *= g;
    r *= g;
    peaks.left = std::max(peaks.left, scrub(l));
    peaks.right = std::max(peaks.right, scrub(r));
    reverbLeft = softClip(l) * m;
    reverbRight = softClip(r) * m;
}

InputSection::Peaks InputSection::process(const float* left, const float* right, int mode, float* reverbLeft,
                                          float* reverbRight, int n) noexcept
{
    Peaks peaks;
    int i = 0;
    for (; i < n && (gain.isSmoothing() || muteGain.isSmoothing()); ++i)
        processFrame(left[i], right[i], mode, gain.getNextValue(), muteGain.getNextValue(), reverbLeft[i],
                     reverbRight[i], peaks);

    // The gains rest on their targets. Digital silence stays +0 through every step (the gains are never
    // negative) and raises no peak: hosts play it for hours, so it skips the work.
    if (vl::allZeroBits(left + i, n - i) && vl::allZeroBits(right + i, n - i))
    {
        std::fill(reverbLeft + i, reverbLeft + n, 0.0f);
        std::fill(reverbRight + i, reverbRight + n, 0.0f);
        return peaks;
    }
    // Four frames at a time.
    const float g = gain.getTargetValue(), m = muteGain.getTargetValue();
    const __m128 gains = _mm_set1_ps(g), mutes = _mm_set1_ps(m), knee = _mm_set1_ps(kClipKnee);
    // The clip bends only samples above its knee: four below it pass as they are.
    const auto clipAndMute = [&](__m128 x, float* out)
    {
        if (_mm_movemask_ps(_mm_cmpnlt_ps(magnitude(x), knee)) == 0)
        {
            _mm_storeu_ps(out, _mm_mul_ps(x, mutes));
            return;
        }
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, x);
        for (int k = 0; k < 4; ++k)
            out[k] = softClip(lanes[k]) * m;
    };
    __m128 peakL = _mm_setzero_ps(), peakR = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
    {
        __m128 l = _mm_loadu_ps(left + i), r = _mm_loadu_ps(right + i);
        if (mode == leftMono)
            r = l;
        else if (mode == sumMono)
            l = r = _mm_mul_ps(_mm_add_ps(l, r), _mm_set1_ps(0.5f));
        l = scrub(_mm_mul_ps(l, gains), peakL);
        r = scrub(_mm_mul_ps(r, gains), peakR);
        clipAndMute(l, reverbLeft + i);
        clipAndMute(r, reverbRight + i);
    }
    peaks.left = std::max(peaks.left, largestLane(peakL));
    peaks.right = std::max(peaks.right, largestLane(peakR));
    for (; i < n; ++i)
        processFrame(left[i], right[i], mode, g, m, reverbLeft[i], reverbRight[i], peaks);
    return peaks;
}

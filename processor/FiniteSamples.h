#pragma once

// A non-finite sample passed on would reach the host's mix bus, where one NaN can silence a whole
// session, or live on in the reverb's memory for good: the audio path takes every one as silence.

#include <emmintrin.h>

#include <cmath>

namespace finiteSamples
{
inline float orSilence(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}

// All bits set in the lanes of x that hold finite numbers, none in the others.
inline __m128 mask(__m128 x) noexcept
{
    const __m128i magnitudeBits = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7fffffff));
    return _mm_castsi128_ps(_mm_cmplt_epi32(magnitudeBits, _mm_set1_epi32(0x7f800000)));
}

// orSilence in each lane.
inline __m128 orSilence(__m128 x) noexcept
{
    return _mm_and_ps(x, mask(x));
}

inline void silenceNonFinite(float* samples, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(samples + i, orSilence(_mm_loadu_ps(samples + i)));
    for (; i < n; ++i)
        samples[i] = orSilence(samples[i]);
}
} // namespace finiteSamples

#pragma once

// Four-lane helpers on the x86-64 baseline (SSE2), for loops whose lanes are independent samples or
// channels. Every lane does the same float operations in the same order as the scalar code it replaces, so
// the results are identical: no fused multiply-adds, no reordered sums.

#include <emmintrin.h>

namespace vl::simd
{

// Four-point Hermite interpolation in each lane, points oldest first: the same expression as
// DelayLine::hermite.
inline __m128 hermite(__m128 x3, __m128 x2, __m128 x1, __m128 x0, __m128 f) noexcept
{
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 c1 = _mm_mul_ps(half, _mm_sub_ps(x2, x0));
    const __m128 c2 = _mm_sub_ps(
        _mm_add_ps(_mm_sub_ps(x0, _mm_mul_ps(_mm_set1_ps(2.5f), x1)), _mm_mul_ps(_mm_set1_ps(2.0f), x2)),
        _mm_mul_ps(half, x3));
    const __m128 c3 =
        _mm_add_ps(_mm_mul_ps(half, _mm_sub_ps(x3, x0)), _mm_mul_ps(_mm_set1_ps(1.5f), _mm_sub_ps(x1, x2)));
    return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3, f), c2), f), c1), f), x1);
}

// Lane k's four points are row k (p[0..3] of that lane, oldest first).
inline __m128 hermite4(__m128 r0, __m128 r1, __m128 r2, __m128 r3, __m128 f) noexcept
{
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return hermite(r0, r1, r2, r3, f);
}

// Lane k's points are p0[k], p1[k], p2[k], p3[k]: a fixed delay over four neighbouring samples.
inline __m128 hermiteRows4(const float* p0, const float* p1, const float* p2, const float* p3,
                           __m128 f) noexcept
{
    return hermite(_mm_loadu_ps(p0), _mm_loadu_ps(p1), _mm_loadu_ps(p2), _mm_loadu_ps(p3), f);
}

// Lane 0 becomes x, lanes 1..3 take lanes 0..2 of v: one step down a pipeline held in the lanes.
inline __m128 shiftIn(__m128 v, float x) noexcept
{
    const __m128 up = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4));
    return _mm_move_ss(up, _mm_set_ss(x));
}

inline float lane3(__m128 v) noexcept
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
}

} // namespace vl::simd

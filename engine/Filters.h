#pragma once

namespace vl
{

// Second-order section, transposed direct form II, coefficients normalised so that a0 = 1.
// The initial coefficients pass the signal through unchanged.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    float process(float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept { z1 = z2 = 0.0f; }
};

// One-pole low-pass with its pole at coef.
struct OnePole
{
    float coef = 0.0f;
    float state = 0.0f;

    float process(float x) noexcept
    {
        state = x + coef * (state - x);
        return state;
    }

    void reset() noexcept { state = 0.0f; }
};

} // namespace vl

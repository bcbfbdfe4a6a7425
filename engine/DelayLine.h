#pragma once

#include <cstddef>
#include <vector>

namespace vl
{

// Circular sample memory whose size is a power of two, so every index is masked rather than checked.
// "The sample written n steps ago" is buffer[(writePos - n) & mask]: right after a write, n = 1 is the
// sample just written; before the write of the current sample, n = 1 is the previous one.
struct DelayLine
{
    std::vector<float> buffer;
    int mask = 0;
    int writePos = 0;

    // Room for delays up to n samples plus the cubic read's extra points; clears the memory and rewinds.
    // Allocates unless the existing capacity suffices, so it belongs to preparation only.
    void allocate(int n);

    void clear() noexcept;

    void write(float x) noexcept
    {
        buffer[static_cast<std::size_t>(writePos)] = x;
        writePos = (writePos + 1) & mask;
    }

    float tap(int n) const noexcept { return tapAt(writePos, n); }

    // Four-point Hermite interpolation at the fractional delay d; the fraction runs towards older samples.
    float readCubic(float d) const noexcept { return readCubicAt(writePos, d); }

    // The same reads relative to a given write position, for stages that write a block before reading it.
    float tapAt(int position, int n) const noexcept
    {
        return buffer[static_cast<std::size_t>((position - n) & mask)];
    }

    float readCubicAt(int position, float d) const noexcept
    {
        const int i = static_cast<int>(d);
        const float f = d - static_cast<float>(i);
        const float x0 = tapAt(position, (i > 2 ? i : 2) - 1);
        const float x1 = tapAt(position, i > 1 ? i : 1);
        const float x2 = tapAt(position, i + 1);
        const float x3 = tapAt(position, i + 2);
        const float c1 = 0.5f * (x2 - x0);
        const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
        const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
        return ((c3 * f + c2) * f + c1) * f + x1;
    }
};

// A delay line with its all-pass settings: the diffusers, the tank's decay diffusers and the inverse section.
struct Allpass
{
    DelayLine line;
    float delay = 0.0f; // samples
    float coef = 0.0f;

    // Integer delay: trunc(delay).
    float process(float x) noexcept
    {
        const float d = line.tap(static_cast<int>(delay));
        const float v = x + coef * d;
        line.write(v);
        return d - coef * v;
    }

    // Fractional delay, read with the cubic interpolation: the tank's modulated all-pass.
    float processModulated(float x) noexcept
    {
        const float d = line.readCubic(delay);
        const float v = x + coef * d;
        line.write(v);
        return d - coef * v;
    }
};

} // namespace vl

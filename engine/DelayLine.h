#pragma once

#include <algorithm>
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

    void writeBlock(const float* x, int n) noexcept
    {
        float* memory = buffer.data();
        const int size = mask + 1;
        for (int i = 0; i < n;)
        {
            const int run = n - i < size - writePos ? n - i : size - writePos;
            std::copy(x + i, x + i + run, memory + writePos);
            i += run;
            writePos = (writePos + run) & mask;
        }
    }

    // Four-point Hermite interpolation at the fractional delay d; the fraction runs towards older samples.
    float readCubic(float d) const noexcept { return readCubicAt(writePos, d); }

    // The same reads relative to a given write position, for stages that write a block before reading it.
    float tapAt(int position, int n) const noexcept
    {
        return buffer[static_cast<std::size_t>((position - n) & mask)];
    }

    // acc[i] += gain x (the sample written `distance` steps before position + i), for i below n: one tap
    // of a multi-tap read over a block. The run is split where it wraps so the inner loops stay contiguous.
    void addTapTo(float* acc, int position, int distance, float gain, int n) const noexcept
    {
        const float* memory = buffer.data();
        const int size = mask + 1;
        int index = (position - distance) & mask;
        for (int i = 0; i < n;)
        {
            const int run = n - i < size - index ? n - i : size - index;
            addScaled(acc + i, memory + index, gain, run);
            i += run;
            index = 0;
        }
    }

    // acc[k] += gain x source[k]; the fixed groups of eight let the compiler use vector instructions.
    static void addScaled(float* __restrict acc, const float* __restrict source, float gain, int n) noexcept
    {
        int k = 0;
        for (; k + 8 <= n; k += 8)
            for (int j = 0; j < 8; ++j)
                acc[k + j] += gain * source[k + j];
        for (; k < n; ++k)
            acc[k] += gain * source[k];
    }

    float readCubicAt(int position, float d) const noexcept
    {
        const int i = static_cast<int>(d);
        const float f = d - static_cast<float>(i);
        const int oldest = (position - i - 2) & mask;
        if (i >= 2 && oldest + 3 <= mask)
            return hermite(buffer.data() + oldest, f); // the usual case: four neighbouring slots
        return readCubicEdge(position, d);
    }

    // The cubic read where the four points wrap around the memory or the delay is below two samples.
    float readCubicEdge(int position, float d) const noexcept;

    // out[k] = readCubicAt(position + k, d) for k below n: a fixed delay over a block.
    void readCubicBlock(int position, float d, float* out, int n) const noexcept
    {
        const int i = static_cast<int>(d);
        const float f = d - static_cast<float>(i);
        const float* memory = buffer.data();
        const int size = mask + 1;
        int k = 0;
        while (k < n)
        {
            const int oldest = (position + k - i - 2) & mask;
            int run = size - 3 - oldest; // reads that stay clear of the end of the memory
            run = run < n - k ? run : n - k;
            if (i < 2 || run <= 0)
            {
                out[k] = readCubicAt(position + k, d);
                ++k;
                continue;
            }
            hermiteRun(memory + oldest, f, out + k, run);
            k += run;
        }
    }

    // Four-point Hermite interpolation over p[0..3], oldest first; f runs from p[2] towards p[1].
    static float hermite(const float* p, float f) noexcept
    {
        const float x3 = p[0], x2 = p[1], x1 = p[2], x0 = p[3];
        const float c1 = 0.5f * (x2 - x0);
        const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
        const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
        return ((c3 * f + c2) * f + c1) * f + x1;
    }

    // out[k] = hermite(p + k, f); groups of eight so the compiler can use vector instructions.
    static void hermiteRun(const float* __restrict p, float f, float* __restrict out, int n) noexcept
    {
        int k = 0;
        for (; k + 8 <= n; k += 8)
            for (int j = k; j < k + 8; ++j)
                out[j] = hermite(p + j, f);
        for (; k < n; ++k)
            out[k] = hermite(p + k, f);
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

    // The integer step over a block, in place.
    void processBlock(float* x, int n) noexcept
    {
        float* memory = line.buffer.data();
        const int size = line.mask + 1;
        const int d = static_cast<int>(delay);
        const float c = coef;
        // Eight samples at a time when none of them reads what the same eight write.
        const bool grouped = d >= 8 && d <= size - 8;
        int write = line.writePos;
        int read = (write - d) & line.mask;
        for (int i = 0; i < n;)
        {
            int run = n - i;
            run = run < size - write ? run : size - write;
            run = run < size - read ? run : size - read;
            float* in = x + i;
            float* to = memory + write;
            const float* from = memory + read;
            int k = 0;
            if (grouped)
            {
                for (; k + 8 <= run; k += 8)
                {
                    float old[8], v[8];
                    for (int j = 0; j < 8; ++j)
                        old[j] = from[k + j];
                    for (int j = 0; j < 8; ++j)
                        v[j] = in[k + j] + c * old[j];
                    for (int j = 0; j < 8; ++j)
                        to[k + j] = v[j];
                    for (int j = 0; j < 8; ++j)
                        in[k + j] = old[j] - c * v[j];
                }
            }
            for (; k < run; ++k)
            {
                const float old = from[k];
                const float v = in[k] + c * old;
                to[k] = v;
                in[k] = old - c * v;
            }
            i += run;
            write = (write + run) & line.mask;
            read = (read + run) & line.mask;
        }
        line.writePos = write;
    }

    // The modulated step over a block, in place, with the delay of each sample.
    void processModulatedBlock(float* x, const float* delays, int n) noexcept
    {
        const float c = coef;
        for (int i = 0; i < n; ++i)
        {
            const float d = line.readCubic(delays[i]);
            const float v = x[i] + c * d;
            line.write(v);
            x[i] = d - c * v;
        }
        delay = delays[n - 1];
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

#pragma once

#include "engine/Simd.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vl
{

// The slots of a delay line: its own array, or a piece of a block that the engine shares out.
struct DelaySlots
{
    float* first = nullptr;
    std::size_t count = 0;

    float* data() const noexcept { return first; }
    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    float* begin() const noexcept { return first; }
    float* end() const noexcept { return first + count; }
    float& operator[](std::size_t i) const noexcept { return first[i]; }
};

// Whether all n floats are +0: the bits of a zero, not merely equal to one (a -0 is not).
inline bool allZeroBits(const float* x, int n) noexcept
{
    __m128i any = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= n; i += 4)
        any = _mm_or_si128(any, _mm_castps_si128(_mm_loadu_ps(x + i)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xffff)
        return false;
    for (; i < n; ++i)
        if (_mm_cvtsi128_si32(_mm_castps_si128(_mm_set_ss(x[i]))) != 0)
            return false;
    return true;
}

// Circular sample memory whose size is a power of two, so every index is masked rather than checked.
// "The sample written n steps ago" is buffer[(writePos - n) & mask]: right after a write, n = 1 is the
// sample just written; before the write of the current sample, n = 1 is the previous one.
//
// Clearing costs nothing: it marks every slot stale, and a stale slot must read as zero. The read functions
// below do not check this themselves: every stage calls zeroStale (or zeroStaleCubic) for the slots it is
// about to read, which zeroes the stale ones among them. So the memory is cleaned no faster than it is
// read, and no block pays for more than it reads.
struct DelayLine
{
    DelaySlots buffer;
    int mask = 0;
    int writePos = 0;
    // The slots not written since the last clear: writePos and the `unwritten` - 1 slots after it, which
    // are the oldest in the memory. They still hold what was there before the clear.
    int unwritten = 0;

    // A copy holds a copy of the slots in memory of its own.
    DelayLine() = default;
    DelayLine(const DelayLine& other) { *this = other; }
    DelayLine(DelayLine&&) noexcept = default;
    DelayLine& operator=(DelayLine&&) noexcept = default;
    DelayLine& operator=(const DelayLine& other)
    {
        if (this != &other)
        {
            ownMemory.assign(other.buffer.begin(), other.buffer.end());
            buffer = {ownMemory.data(), ownMemory.size()};
            mask = other.mask;
            writePos = other.writePos;
            unwritten = other.unwritten;
        }
        return *this;
    }

    // Whether the slots are the line's own (allocate, or a copy) rather than placed.
    bool ownsSlots() const noexcept { return !buffer.empty() && buffer.first == ownMemory.data(); }

    // The slots for delays up to n samples plus the cubic read's extra points: a power of two above n + 3.
    static int slotsFor(int n) noexcept
    {
        const int needed = n + 3;
        int size = 1;
        if (needed >= 1)
        {
            while (size <= needed)
                size *= 2;
        }
        return size;
    }

    // Room for delays up to n samples in memory of the line's own; clears the memory and rewinds.
    // Allocates unless the existing capacity suffices, so it belongs to preparation only.
    void allocate(int n);

    // The same in slotsFor(n) floats at `memory`, which must read as zero and outlive the line.
    void place(float* memory, int n) noexcept;

    // Whether the last n samples written are all +0 (see allZeroBits).
    bool lastWrittenAreZero(int n) const noexcept
    {
        const int count = std::min(n, mask + 1);
        const int from = (writePos - count) & mask;
        const int firstRun = std::min(count, mask + 1 - from);
        return allZeroBits(buffer.data() + from, firstRun) && allZeroBits(buffer.data(), count - firstRun);
    }

    // Moves writePos on as n writes of zeros would, for a memory that is all zeros already.
    void skipZeros(int n) noexcept
    {
        writePos = static_cast<int>((static_cast<unsigned>(writePos) + static_cast<unsigned>(n)) &
                                    static_cast<unsigned>(mask));
        noteWritten(n);
    }

    // Makes every slot read as zero from now on, without touching the memory; writePos stays.
    void clear() noexcept { unwritten = buffer.empty() ? 0 : mask + 1; }

    // For writers that move writePos themselves: n more slots have been written.
    void noteWritten(int n) noexcept { unwritten = unwritten > n ? unwritten - n : 0; }

    // Zeroes the stale slots among `count` slots from the one `farthest` steps before position on: what
    // `count` reads at positions position, position + 1, ... reach at a fixed distance `farthest` (or what
    // reads over a range of distances reach, with count widened by the range). Costs nothing once the
    // line has been written through since its clear.
    void zeroStale(int position, int farthest, int count) noexcept
    {
        if (unwritten > 0)
            zeroStaleSlots((position - farthest) & mask, count);
    }

    // zeroStale for n cubic reads at positions from `position` on, with delays between dMin and dMax.
    void zeroStaleCubic(int position, float dMin, float dMax, int n) noexcept
    {
        if (unwritten == 0)
            return;
        const int farthest = static_cast<int>(dMax) + 2;
        const int nearest = std::max(static_cast<int>(dMin) - 1, 1);
        zeroStale(position, farthest, n + farthest - std::min(nearest, farthest));
    }

    // zeroStaleCubic for n cubic reads at positions from `position` on, the i-th at delays[i].
    void zeroStaleCubicFor(int position, const float* delays, int n) noexcept
    {
        if (unwritten == 0 || n <= 0)
            return;
        const auto [lowest, highest] = std::minmax_element(delays, delays + n);
        zeroStaleCubic(position, *lowest, *highest, n);
    }

    void zeroStaleSlots(int first, int count) noexcept;

    void write(float x) noexcept
    {
        buffer[static_cast<std::size_t>(writePos)] = x;
        writePos = (writePos + 1) & mask;
        noteWritten(1);
    }

    float tap(int n) const noexcept { return tapAt(writePos, n); }

    // The slots the next n writes fill, when they do not reach the end of the memory (else null), for a
    // stage that writes its results there itself and then calls wroteAhead(n).
    float* runAhead(int n) noexcept { return writePos + n <= mask + 1 ? buffer.data() + writePos : nullptr; }
    void wroteAhead(int n) noexcept
    {
        writePos = (writePos + n) & mask;
        noteWritten(n);
    }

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
        noteWritten(n);
    }

    // Four-point Hermite interpolation at the fractional delay d; the fraction runs towards older samples.
    float readCubic(float d) const noexcept { return readCubicAt(writePos, d); }

    // The same reads relative to a given write position, for stages that write a block before reading it.
    float tapAt(int position, int n) const noexcept
    {
        return buffer[static_cast<std::size_t>((position - n) & mask)];
    }

    // out[i] = tapAt(position + i, distance) for i below n.
    void readBlock(int position, int distance, float* out, int n) const noexcept
    {
        const float* memory = buffer.data();
        const int size = mask + 1;
        int index = (position - distance) & mask;
        for (int i = 0; i < n;)
        {
            const int run = n - i < size - index ? n - i : size - index;
            std::copy(memory + index, memory + index + run, out + i);
            i += run;
            index = 0;
        }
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

    // out[k] = readCubicAt(position + k, d) for k below n: a fixed delay over a block. Each of the four
    // points is a fixed distance back (the same as readCubicEdge's below two samples), so each is a run of
    // neighbouring slots, split only where one of them wraps.
    void readCubicBlock(int position, float d, float* out, int n) const noexcept
    {
        const int i = static_cast<int>(d);
        const float f = d - static_cast<float>(i);
        const int distances[4] = {i + 2, i + 1, i > 1 ? i : 1, (i > 2 ? i : 2) - 1};
        const float* memory = buffer.data();
        const int size = mask + 1;
        const __m128 fraction = _mm_set1_ps(f);
        int k = 0;
        while (k < n)
        {
            int at[4];
            int run = n - k;
            for (int p = 0; p < 4; ++p)
            {
                at[p] = (position + k - distances[p]) & mask;
                run = std::min(run, size - at[p]);
            }
            int j = 0;
            for (; j + 4 <= run; j += 4)
                _mm_storeu_ps(out + k + j,
                              simd::hermiteRows4(memory + at[0] + j, memory + at[1] + j, memory + at[2] + j,
                                                 memory + at[3] + j, fraction));
            for (; j < run; ++j)
            {
                const float points[4] = {memory[at[0] + j], memory[at[1] + j], memory[at[2] + j],
                                         memory[at[3] + j]};
                out[k + j] = hermite(points, f);
            }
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

    // readCubicAt(position + k, lane k of d) for the four lanes, when every lane's delay is at least
    // minWhole whole samples and its four points lie side by side in the memory. Otherwise returns false
    // and reads nothing.
    bool readCubic4(int position, __m128 d, int minWhole, __m128& out) const noexcept
    {
        return readCubic4(buffer.data(), mask, position, d, minWhole, out);
    }

    static bool readCubic4(const float* memory, int mask, int position, __m128 d, int minWhole,
                           __m128& out) noexcept
    {
        const __m128i whole = _mm_cvttps_epi32(d);
        const __m128 f = _mm_sub_ps(d, _mm_cvtepi32_ps(whole));
        // A slowly moving delay mostly has the same whole part in all four lanes: then lane k's points are
        // lane 0's moved on by k, and each point of the four lanes is a run of neighbouring slots.
        const int whole0 = _mm_cvtsi128_si32(whole);
        const __m128i sameWhole = _mm_cmpeq_epi32(whole, _mm_shuffle_epi32(whole, _MM_SHUFFLE(0, 0, 0, 0)));
        const int oldest0 = (position - whole0 - 2) & mask;
        if (_mm_movemask_epi8(sameWhole) == 0xffff && whole0 >= minWhole && oldest0 <= mask - 6)
        {
            const float* points = memory + oldest0;
            out = simd::hermiteRows4(points, points + 1, points + 2, points + 3, f);
            return true;
        }
        const __m128i positions = _mm_add_epi32(_mm_set1_epi32(position), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i oldest = _mm_and_si128(
            _mm_sub_epi32(positions, _mm_add_epi32(whole, _mm_set1_epi32(2))), _mm_set1_epi32(mask));
        const __m128i outside = _mm_or_si128(_mm_cmplt_epi32(whole, _mm_set1_epi32(minWhole)),
                                             _mm_cmpgt_epi32(oldest, _mm_set1_epi32(mask - 3)));
        if (_mm_movemask_epi8(outside) != 0)
            return false;
        alignas(16) int at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), oldest);
        out = simd::hermite4(_mm_loadu_ps(memory + at[0]), _mm_loadu_ps(memory + at[1]),
                             _mm_loadu_ps(memory + at[2]), _mm_loadu_ps(memory + at[3]), f);
        return true;
    }

    // out[k] = readCubicAt(position + k, d[k]) for k below n: a modulated delay over a block.
    void readCubicModulated(int position, const float* d, float* out, int n) const noexcept
    {
        for (int k = 0; k < n; k += 4)
        {
            __m128 y;
            if (k + 4 <= n && readCubic4(position + k, _mm_loadu_ps(d + k), 2, y))
            {
                _mm_storeu_ps(out + k, y);
                continue;
            }
            const int to = std::min(n, k + 4);
            for (int j = k; j < to; ++j)
                out[j] = readCubicAt(position + j, d[j]);
        }
    }

private:
    std::vector<float> ownMemory; // the memory of a line that allocated its own
};

// Shares one block of memory that reads as zero out to delay lines, one after another, each from a 64-byte
// boundary of the block; without a block it only adds up the floats they take.
struct DelayMemoryPlan
{
    float* block = nullptr;
    std::size_t used = 0; // floats

    void place(DelayLine& line, int n) noexcept
    {
        used = (used + 15) & ~std::size_t{15};
        if (block != nullptr)
            line.place(block + used, n);
        used += static_cast<std::size_t>(DelayLine::slotsFor(n));
    }
};

// Multi-tap reads sum this many samples in registers before they store them.
constexpr int kTapChunk = 16;

// One tap of a multi-tap read: memory[(index + i) & mask] x gain for sample i.
struct TapRead
{
    const float* memory;
    int mask;
    int index;
    float gain;

    TapRead() noexcept = default;
    TapRead(const DelayLine& line, int position, int distance, float g) noexcept
        : memory(line.buffer.data()), mask(line.mask), index((position - distance) & line.mask), gain(g)
    {
    }

    // The kTapChunk samples for i, i + 1 ... read in place, or copied into `wrapped` where they run past
    // the memory's end.
    const float* chunkAt(int i, float* wrapped) const noexcept
    {
        const int at = (index + i) & mask;
        if (at + kTapChunk <= mask + 1)
            return memory + at;
        for (int j = 0; j < kTapChunk; ++j)
            wrapped[j] = memory[(at + j) & mask];
        return wrapped;
    }
};

// acc[i] += gain x sample for each tap in turn, for i below n: the same sums as one addTapTo per tap, in
// one pass over acc. Sixteen samples are summed in registers over all taps before they are stored.
// With `fresh` the sums start from zero instead of acc's contents, and each is multiplied by `scale` after
// its last tap when scale is not 1.
inline void addTaps(float* acc, const TapRead* taps, int count, int n, bool fresh = false,
                    float scale = 1.0f) noexcept
{
    const bool scaled = scale < 1.0f || scale > 1.0f; // a scale of exactly 1 needs no multiply
    const __m128 s = _mm_set1_ps(scale);
    int i = 0;
    for (; i + kTapChunk <= n; i += kTapChunk)
    {
        __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        if (!fresh)
        {
            a0 = _mm_loadu_ps(acc + i);
            a1 = _mm_loadu_ps(acc + i + 4);
            a2 = _mm_loadu_ps(acc + i + 8);
            a3 = _mm_loadu_ps(acc + i + 12);
        }
        for (int t = 0; t < count; ++t)
        {
            const TapRead& tap = taps[t];
            alignas(16) float wrapped[kTapChunk];
            const float* p = tap.chunkAt(i, wrapped);
            const __m128 g = _mm_set1_ps(tap.gain);
            a0 = _mm_add_ps(a0, _mm_mul_ps(g, _mm_loadu_ps(p)));
            a1 = _mm_add_ps(a1, _mm_mul_ps(g, _mm_loadu_ps(p + 4)));
            a2 = _mm_add_ps(a2, _mm_mul_ps(g, _mm_loadu_ps(p + 8)));
            a3 = _mm_add_ps(a3, _mm_mul_ps(g, _mm_loadu_ps(p + 12)));
        }
        if (scaled)
        {
            a0 = _mm_mul_ps(a0, s);
            a1 = _mm_mul_ps(a1, s);
            a2 = _mm_mul_ps(a2, s);
            a3 = _mm_mul_ps(a3, s);
        }
        _mm_storeu_ps(acc + i, a0);
        _mm_storeu_ps(acc + i + 4, a1);
        _mm_storeu_ps(acc + i + 8, a2);
        _mm_storeu_ps(acc + i + 12, a3);
    }
    for (; i < n; ++i)
    {
        float a = fresh ? 0.0f : acc[i];
        for (int t = 0; t < count; ++t)
            a += taps[t].gain * taps[t].memory[(taps[t].index + i) & taps[t].mask];
        acc[i] = scaled ? a * scale : a;
    }
}

// addTaps starting from zero, for taps whose gains are +1 or -1: each sample is added or subtracted, which
// gives the same sums as multiplying by the gain first, with one operation less per tap and sample.
// Each sum is multiplied by `scale` after its last tap.
inline void addSignedTaps(float* acc, const TapRead* taps, int count, int n, float scale) noexcept
{
    const __m128 s = _mm_set1_ps(scale);
    int i = 0;
    for (; i + kTapChunk <= n; i += kTapChunk)
    {
        __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        for (int t = 0; t < count; ++t)
        {
            const TapRead& tap = taps[t];
            alignas(16) float wrapped[kTapChunk];
            const float* p = tap.chunkAt(i, wrapped);
            if (tap.gain > 0.0f)
            {
                a0 = _mm_add_ps(a0, _mm_loadu_ps(p));
                a1 = _mm_add_ps(a1, _mm_loadu_ps(p + 4));
                a2 = _mm_add_ps(a2, _mm_loadu_ps(p + 8));
                a3 = _mm_add_ps(a3, _mm_loadu_ps(p + 12));
            }
            else
            {
                a0 = _mm_sub_ps(a0, _mm_loadu_ps(p));
                a1 = _mm_sub_ps(a1, _mm_loadu_ps(p + 4));
                a2 = _mm_sub_ps(a2, _mm_loadu_ps(p + 8));
                a3 = _mm_sub_ps(a3, _mm_loadu_ps(p + 12));
            }
        }
        _mm_storeu_ps(acc + i, _mm_mul_ps(a0, s));
        _mm_storeu_ps(acc + i + 4, _mm_mul_ps(a1, s));
        _mm_storeu_ps(acc + i + 8, _mm_mul_ps(a2, s));
        _mm_storeu_ps(acc + i + 12, _mm_mul_ps(a3, s));
    }
    for (; i < n; ++i)
    {
        float a = 0.0f;
        for (int t = 0; t < count; ++t)
        {
            const float x = taps[t].memory[(taps[t].index + i) & taps[t].mask];
            a = taps[t].gain > 0.0f ? a + x : a - x;
        }
        acc[i] = a * scale;
    }
}

// A delay line with its all-pass settings: the diffusers, the tank's decay diffusers and the inverse section.
struct Allpass
{
    DelayLine line;
    float delay = 0.0f; // samples
    float coef = 0.0f;

    // Integer delay: trunc(delay).
    float process(float x) noexcept
    {
        line.zeroStale(line.writePos, static_cast<int>(delay), 1);
        const float d = line.tap(static_cast<int>(delay));
        const float v = x + coef * d;
        line.write(v);
        return d - coef * v;
    }

    // The integer step over a block, in place.
    void processBlock(float* x, int n) noexcept { processBlock(x, x, n); }

    // The same from x into out, which may be x.
    void processBlock(const float* x, float* out, int n) noexcept
    {
        float* memory = line.buffer.data();
        const int size = line.mask + 1;
        const int d = static_cast<int>(delay);
        line.zeroStale(line.writePos, d, n);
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
            const float* in = x + i;
            float* result = out + i;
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
                        result[k + j] = old[j] - c * v[j];
                }
            }
            for (; k < run; ++k)
            {
                const float old = from[k];
                const float v = in[k] + c * old;
                to[k] = v;
                result[k] = old - c * v;
            }
            i += run;
            write = (write + run) & line.mask;
            read = (read + run) & line.mask;
        }
        line.writePos = write;
        line.noteWritten(n);
    }

    // The modulated step over a block, in place, with the delay of each sample.
    void processModulatedBlock(float* x, const float* delays, int n) noexcept
    {
        processModulatedBlock([x](int i) { return _mm_loadu_ps(x + i); }, [x](int i) { return x[i]; }, x,
                              delays, n);
    }

    // The same with the input of sample i from four(i) (samples i to i + 3) or one(i), the output into out:
    // an input that is a sum is added as it is read instead of being stored first.
    template <typename Four, typename One>
    void processModulatedBlock(Four&& four, One&& one, float* out, const float* delays, int n) noexcept
    {
        line.zeroStaleCubicFor(line.writePos, delays, n);
        const float c = coef;
        int i = 0;
        // Four samples at a time when all four read before any of them writes: with delays of at least five
        // whole samples the newest point read is four samples old.
        const __m128 cv = _mm_set1_ps(c);
        float* memory = line.buffer.data();
        const int mask = line.mask;
        int at = line.writePos; // kept here: the vector stores below could reach any member
        int grouped = 0;        // samples written by the groups of four
        for (; i + 4 <= n; i += 4)
        {
            __m128 d;
            if (!DelayLine::readCubic4(memory, mask, at, _mm_loadu_ps(delays + i), 5, d))
            {
                line.writePos = at;
                for (int j = i; j < i + 4; ++j)
                    out[j] = processModulatedAt(one(j), delays[j]);
                at = line.writePos;
                continue;
            }
            const __m128 v = _mm_add_ps(four(i), _mm_mul_ps(cv, d));
            if (at + 4 <= mask + 1)
            {
                _mm_storeu_ps(memory + at, v);
            }
            else
            {
                alignas(16) float lanes[4];
                _mm_store_ps(lanes, v);
                for (int j = 0; j < 4; ++j)
                    memory[(at + j) & mask] = lanes[j];
            }
            at = (at + 4) & mask;
            grouped += 4;
            _mm_storeu_ps(out + i, _mm_sub_ps(d, _mm_mul_ps(cv, v)));
        }
        line.writePos = at;
        line.noteWritten(grouped);
        for (; i < n; ++i)
        {
            const float d = line.readCubic(delays[i]);
            const float v = one(i) + c * d;
            line.write(v);
            out[i] = d - c * v;
        }
        delay = delays[n - 1];
    }

    float processModulatedAt(float x, float d) noexcept
    {
        const float read = line.readCubic(d);
        const float v = x + coef * read;
        line.write(v);
        return read - coef * v;
    }

    // Fractional delay, read with the cubic interpolation: the tank's modulated all-pass.
    float processModulated(float x) noexcept
    {
        line.zeroStaleCubic(line.writePos, delay, delay, 1);
        const float d = line.readCubic(delay);
        const float v = x + coef * d;
        line.write(v);
        return d - coef * v;
    }
};

} // namespace vl

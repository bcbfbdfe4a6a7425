#include "engine/Tank.h"

#include "engine/PortableMath.h"
#include "engine/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vl
{

namespace
{
// Delay lengths and tap offsets here are sample counts at this rate. At 48000 Hz and scale 1 they
// grow by 1.613, so 266 becomes 429.
constexpr float kReferenceRate = 29761.0f;

// Output taps at the reference rate: row 0 feeds the left output, row 1 the right.
constexpr int kReferenceTapOffsets[2][7] = {{266, 2974, 1913, 1996, 1990, 187, 1066},
                                            {353, 3627, 1228, 2673, 2111, 335, 121}};
// A source is 3 x half + stage, with stage 0 the first long delay, 1 the second all-pass and 2 the
// second long delay; 5 is thus half 1's second long delay. Each row takes four taps from one half
// and three from the other, mirrored between left and right.
constexpr int kTapSources[2][7] = {{3, 3, 4, 5, 0, 1, 2}, {0, 0, 1, 2, 3, 4, 5}};
// Indexed by tap column and shared by both rows, so a column's sign is the same left and right.
constexpr float kTapGains[7] = {1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f, -1.0f};

// Groups of eight so that the compiler can use vector instructions.
void sinCosOfPhases(const float* __restrict phases, float* __restrict s, float* __restrict c, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        // Results go to local arrays first, which keeps the fixed eight-round loop free of stores
        // to the outputs. With n = 13, one group runs here and five phases are left for the scalar
        // loop.
        float ps[8], pc[8];
        for (int j = 0; j < 8; ++j)
            sinCosOfPhase(phases[i + j], ps[j], pc[j]);
        for (int j = 0; j < 8; ++j)
        {
            s[i + j] = ps[j];
            c[i + j] = pc[j];
        }
    }
    for (; i < n; ++i)
        sinCosOfPhase(phases[i], s[i], c[i]);
}

// Keeps a very small scale from shrinking a delay to nothing: configure passes 4 samples for the
// all-passes and 8 for the long delays.
float atLeast(float length, float floor) noexcept
{
    return length <= floor ? floor : length;
}

// Keeps a recirculating sample within +-1: above 0.7 the excess is squashed by tanh.
float softLimit(float e) noexcept
{
    const float magnitude = std::fabs(e);
    if (magnitude < 0.7f)
        return e;
    const float sign = e > 0.0f ? 1.0f : -1.0f;
    return sign * (0.7f + 0.3f * vl::portable::tanh((magnitude - 0.7f) / 0.3f));
}
// softLimit in place; groups of four within +-0.7 (the usual case) pass unchanged without a branch per
// sample.
void softLimitBlock(float* e, int n) noexcept
{
    const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 knee = _mm_set1_ps(0.7f);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 magnitude = _mm_and_ps(_mm_loadu_ps(e + i), magnitudeMask);
        if (_mm_movemask_ps(_mm_cmpnlt_ps(magnitude, knee)) != 0)
            for (int j = i; j < i + 4; ++j)
                e[j] = softLimit(e[j]);
    }
    for (; i < n; ++i)
        e[i] = softLimit(e[i]);
}

// Each half's lengths in configure's order: the modulated all-pass, the first long delay, the fixed
// all-pass and the second long delay, at the reference rate, with their floors.
constexpr float kReferenceLengths[2][4] = {{672.0f, 4453.0f, 1800.0f, 3720.0f},
                                           {908.0f, 4217.0f, 2656.0f, 3163.0f}};
constexpr float kLengthFloors[4] = {4.0f, 8.0f, 4.0f, 8.0f};
constexpr bool kLengthGrowsWithSkew[2][4] = {{true, false, true, false}, {false, true, false, true}};

// The lengths of the halves for k = rate / reference rate x scale.
void lengthsAt(float k, float skew, float lengths[2][4]) noexcept
{
    const float other = 2.0f - skew;
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < 4; ++j)
            lengths[h][j] = atLeast(kReferenceLengths[h][j] * k * (kLengthGrowsWithSkew[h][j] ? skew : other),
                                    kLengthFloors[j]);
}
} // namespace

template <typename Place>
void Tank::sizeLines(float newSampleRate, float largestScale, float skewLow, float skewHigh, Place&& place)
{
    sampleRate = newSampleRate;
    // Every length and tap offset grows with the scale and with its skew factor, so the largest scale at
    // each end of the skews gives the longest of each.
    const float k = newSampleRate / kReferenceRate * largestScale;
    float low[2][4], high[2][4], longest[2][4];
    lengthsAt(k, skewLow, low);
    lengthsAt(k, skewHigh, high);
    int needs[2][4];
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < 4; ++j)
        {
            longest[h][j] = std::max(low[h][j], high[h][j]);
            // Read up to a pass after they were written, and the fixed all-pass in groups of eight.
            needs[h][j] = static_cast<int>(longest[h][j]) + kMaxPass + 8;
        }
    // The modulated all-passes swing by at most 0.45 of half 0's base length either way, read cubically;
    // they read each sample before writing it.
    for (int h = 0; h < 2; ++h)
        needs[h][0] = static_cast<int>(longest[h][0] + 0.45f * longest[0][0]) + 3;
    // The output taps are read after their pass.
    for (int row = 0; row < 2; ++row)
        for (int t = 0; t < 7; ++t)
        {
            const int source = kTapSources[row][t];
            const int offset =
                std::max(1, static_cast<int>(k * static_cast<float>(kReferenceTapOffsets[row][t])));
            int& need = needs[source / 3][1 + source % 3];
            need = std::max(need, offset + kMaxPass + 8);
        }
    for (int h = 0; h < 2; ++h)
    {
        Half& half = halves[h];
        place(half.modAllpass.line, needs[h][0]);
        place(half.delay1, needs[h][1]);
        place(half.allpass2.line, needs[h][2]);
        place(half.delay2, needs[h][3]);
        half.lowCoef = vl::portable::exp(-(kTwoPi * 250.0f) / newSampleRate);
        half.highCoef = vl::portable::exp(-(kTwoPi * 4500.0f) / newSampleRate);
    }
}

void Tank::prepare(float newSampleRate, float largestScale, float skewLow, float skewHigh)
{
    sizeLines(newSampleRate, largestScale, skewLow, skewHigh,
              [](DelayLine& line, int n) { line.allocate(n); });
}

void Tank::prepare(float newSampleRate, DelayMemoryPlan& plan, float largestScale, float skew)
{
    sizeLines(newSampleRate, largestScale, skew, skew, [&](DelayLine& line, int n) { plan.place(line, n); });
}

void Tank::configure(float scale, float skew, float modDepthMs, float modRateHz, float delayModDepthMs,
                     float decayDiffusion1, float decayDiffusion2, unsigned seed) noexcept
{
    const float sr = sampleRate;
    const float k = sr / kReferenceRate * scale;
    float lengths[2][4];
    lengthsAt(k, skew, lengths);

    Half& h0 = halves[0];
    Half& h1 = halves[1];
    for (int h = 0; h < 2; ++h)
    {
        Half& half = halves[h];
        half.modBaseLen = lengths[h][0];
        half.delay1Len = lengths[h][1];
        half.allpass2.delay = lengths[h][2];
        half.delay2Len = lengths[h][3];
    }

    for (Half& half : halves)
    {
        half.modAllpass.delay = half.modBaseLen;
        half.modAllpass.coef = -decayDiffusion1;
        half.allpass2.coef = decayDiffusion2;
    }
    halfLoopLength = 0.5f * (h0.modBaseLen + h0.delay1Len + h0.allpass2.delay + h0.delay2Len + h1.modBaseLen +
                             h1.delay1Len + h1.allpass2.delay + h1.delay2Len);

    modDepth = std::min(0.45f * h0.modBaseLen, modDepthMs * 0.001f * sr);
    delayModDepth = delayModDepthMs * 0.001f * sr;
    lfoStep = kTwoPi * modRateHz / sr;

    walks[0].state = seed;
    walks[0].countdown = 0;
    walks[0].segment = std::max(16, static_cast<int>(sr / std::max(1.7f * modRateHz, 0.05f)));
    walks[1].state = 7u * seed + 3u;
    walks[1].countdown = 0;
    walks[1].segment = std::max(16, static_cast<int>(sr / std::max(1.3f * modRateHz, 0.05f)));

    // A pass must be shorter than every long delay so that none of its samples is read back within it.
    // The modulated first delay reaches one sample closer than its shortest modulated length (cubic read).
    passLength = kMaxPass;
    for (const Half& half : halves)
    {
        const float shortest1 = half.delay1Len - 2.01f * delayModDepth - 1.0f;
        passLength = std::min(passLength, std::max(1, static_cast<int>(shortest1) - 1));
        passLength = std::min(passLength, std::max(1, static_cast<int>(half.delay2Len)));
    }

    for (int row = 0; row < 2; ++row)
    {
        for (int t = 0; t < 7; ++t)
        {
            tapOffsets[row][t] =
                std::max(1, static_cast<int>(k * static_cast<float>(kReferenceTapOffsets[row][t])));
            tapSources[row][t] = kTapSources[row][t];
            tapGains[row][t] = kTapGains[t];
        }
    }

    // The input reaches the outputs first through the taps on the first long delays, which it enters
    // after the modulated all-pass (whose direct path has no delay). A tap t samples back reads, after
    // a sample's writes, what was written t - 1 samples before it.
    outputLeadLength = passLength;
    for (int row = 0; row < 2; ++row)
        for (int t = 0; t < 7; ++t)
            if (tapSources[row][t] % 3 == 0)
                outputLeadLength = std::min(outputLeadLength, std::max(1, tapOffsets[row][t] - 1));
}

void Tank::clear() noexcept
{
    for (Half& half : halves)
    {
        half.modAllpass.line.clear();
        half.delay1.clear();
        half.allpass2.line.clear();
        half.delay2.clear();
        half.lowState = 0.0f;
        half.highState = 0.0f;
    }
    // The last feedback sample lives outside the delay lines; left in place, it would put one
    // sample of the old tail into the next pass. The oscillator phase and the walks are not reset.
    feedback[0] = feedback[1] = 0.0f;
}

void Tank::restartModulation() noexcept
{
    lfoPhase = 0.0f;
    for (RandomWalk& walk : walks)
        walk = RandomWalk{};
}

const DelayLine& Tank::tapSource(int source) const noexcept
{
    const Half& half = halves[source / 3];
    switch (source % 3)
    {
    case 0:
        return half.delay1;
    case 1:
        return half.allpass2.line;
    default:
        return half.delay2;
    }
}

TapRead Tank::tapRead(int row, int t, const int firstPositions[6]) const noexcept
{
    const int source = tapSources[row][t];
    return TapRead(tapSource(source), firstPositions[source], tapOffsets[row][t], tapGains[row][t]);
}

std::size_t Tank::memoryBytes() const noexcept
{
    std::size_t bytes = 0;
    for (const Half& half : halves)
        bytes += (half.modAllpass.line.buffer.size() + half.delay1.buffer.size() +
                  half.allpass2.line.buffer.size() + half.delay2.buffer.size()) *
                 sizeof(float);
    return bytes;
}

void Tank::process(float inA, float inB, float& outL, float& outR) noexcept
{
    processBlock(&inA, &inB, &outL, &outR, 1);
}

void Tank::processBlock(const float* inA, const float* inB, float* outL, float* outR, int n) noexcept
{
    for (int done = 0; done < n;)
    {
        // With a passLength of 128, n = 300 runs as 128, 128 and 44 samples.
        const int len = std::min(passLength, n - done);
        int firstPositions[6];
        // Must come before readAndDecay, which writes to the second all-pass and second long delay
        // and so moves their write positions.
        tapPositions(firstPositions);
        readAndDecay(len);
        // Comes before the output taps because a tap shorter than the pass reads samples that are
        // written here.
        enterHalves(inA + done, inB + done, len);
        readOutputTaps(outL + done, outR + done, len, firstPositions);
        done += len;
    }
}

void Tank::processPair(Tank& a, Tank& b, const float* inA, const float* inB, float* outs[4], int n) noexcept
{
    // Both tanks advance in step, so the shorter limit holds for both. Each tank gets one mono
    // input for its two halves and fills two of the four outputs.
    const int passes = std::min(a.passLength, b.passLength);
    for (int done = 0; done < n;)
    {
        const int len = std::min(passes, n - done);
        int firstA[6], firstB[6];
        a.tapPositions(firstA);
        b.tapPositions(firstB);
        readAndDecayPair(a, b, len);
        a.enterHalves(inA + done, inA + done, len);
        b.enterHalves(inB + done, inB + done, len);
        a.readOutputTaps(outs[0] + done, outs[1] + done, len, firstA);
        b.readOutputTaps(outs[2] + done, outs[3] + done, len, firstB);
        done += len;
    }
}

void Tank::tapPositions(int firstPositions[6]) const noexcept
{
    for (int source = 0; source < 6; ++source)
        firstPositions[source] = tapSource(source).writePos + 1;
}

// Gives the outputs before the input of the same samples is known, so n must not exceed
// outputLeadLength. The taps on the first long delays then reach only samples of earlier passes.
void Tank::outputsFirst(float* outL, float* outR, int n) noexcept
{
    int firstPositions[6];
    tapPositions(firstPositions);
    readAndDecay(n);
    readOutputTaps(outL, outR, n, firstPositions);
}

// Completes the pass begun by outputsFirst and needs the same n: the feedback and all-pass delays
// it uses are still in the work buffers from that call.
void Tank::inputsAfter(const float* inA, const float* inB, int n) noexcept
{
    enterHalves(inA, inB, n);
}

// The three-band decay's four one-pole recursions (two per half) over a pass. step keeps each sample's
// states; mix then weighs the bands four samples at a time, in place on longDelayOut. The recursions
// wait on their own previous step, the mix does not: apart, the recursions' loop carries no more than
// it must.
struct Tank::DecayBands
{
    Tank* tank;
    const float* y0;
    const float* y1;
    float (*states)[4];
    float low0, high0, low1, high1;
    float lowCoef0, highCoef0, lowCoef1, highCoef1;

    explicit DecayBands(Tank& t) noexcept
        : tank(&t), y0(t.work.longDelayOut[0]), y1(t.work.longDelayOut[1]), states(t.work.decayStates),
          low0(t.halves[0].lowState), high0(t.halves[0].highState), low1(t.halves[1].lowState),
          high1(t.halves[1].highState), lowCoef0(t.halves[0].lowCoef), highCoef0(t.halves[0].highCoef),
          lowCoef1(t.halves[1].lowCoef), highCoef1(t.halves[1].highCoef)
    {
    }

    void step(int i) noexcept
    {
        const float a = y0[i];
        low0 = a + lowCoef0 * (low0 - a);
        high0 = a + highCoef0 * (high0 - a);
        const float b = y1[i];
        low1 = b + lowCoef1 * (low1 - b);
        high1 = b + highCoef1 * (high1 - b);
        states[i][0] = low0;
        states[i][1] = high0;
        states[i][2] = low1;
        states[i][3] = high1;
    }

    // After n steps: the states back into the halves, and z = gainHigh y + (gainMid - gainHigh) high +
    // (gainLow - gainMid) low in place of each half's y.
    void finish(int n) noexcept
    {
        Half* halves = tank->halves;
        halves[0].lowState = low0;
        halves[0].highState = high0;
        halves[1].lowState = low1;
        halves[1].highState = high1;
        float* out[2] = {tank->work.longDelayOut[0], tank->work.longDelayOut[1]};
        __m128 gainHigh[2], midMinusHigh[2], lowMinusMid[2];
        for (int h = 0; h < 2; ++h)
        {
            gainHigh[h] = _mm_set1_ps(halves[h].gainHigh);
            midMinusHigh[h] = _mm_set1_ps(halves[h].gainMid - halves[h].gainHigh);
            lowMinusMid[h] = _mm_set1_ps(halves[h].gainLow - halves[h].gainMid);
        }
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            // Rows: samples i..i+3; after the transpose, columns: low0, high0, low1, high1 of the four.
            __m128 r0 = _mm_load_ps(states[i]), r1 = _mm_load_ps(states[i + 1]);
            __m128 r2 = _mm_load_ps(states[i + 2]), r3 = _mm_load_ps(states[i + 3]);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            const __m128 lows[2] = {r0, r2}, highs[2] = {r1, r3};
            for (int h = 0; h < 2; ++h)
            {
                const __m128 y = _mm_loadu_ps(out[h] + i);
                _mm_storeu_ps(out[h] + i, _mm_add_ps(_mm_add_ps(_mm_mul_ps(gainHigh[h], y),
                                                                _mm_mul_ps(midMinusHigh[h], highs[h])),
                                                     _mm_mul_ps(lowMinusMid[h], lows[h])));
            }
        }
        for (; i < n; ++i)
            for (int h = 0; h < 2; ++h)
            {
                const float y = out[h][i];
                out[h][i] = halves[h].gainHigh * y +
                            (halves[h].gainMid - halves[h].gainHigh) * states[i][2 * h + 1] +
                            (halves[h].gainLow - halves[h].gainMid) * states[i][2 * h];
            }
    }
};

void Tank::readAndDecay(int n) noexcept
{
    // Short recursions wait on their own previous step: the oscillator, the walks and the decay's
    // one-poles run in one loop where they can, so that they overlap.
    if (delayModDepth > 0.0f)
    {
        // The first long delays' reads need the modulators first.
        runRecurrences(n, nullptr);
        finishModulation(n);
        readLongDelays(n);
        DecayBands bands(*this);
        for (int i = 0; i < n; ++i)
            bands.step(i);
        bands.finish(n);
    }
    else
    {
        readLongDelays(n);
        DecayBands bands(*this);
        runRecurrences(n, &bands);
        bands.finish(n);
        finishModulation(n);
    }
    diffuseDecayed(n);
}

void Tank::readAndDecayPair(Tank& a, Tank& b, int n) noexcept
{
    if (a.delayModDepth > 0.0f && b.delayModDepth > 0.0f)
    {
        runRecurrencesPair(a, b, n);
        a.finishModulation(n);
        b.finishModulation(n);
        a.readLongDelays(n);
        b.readLongDelays(n);
        // Both tanks' one-poles in one loop: eight recursions that do not wait for each other.
        DecayBands bandsA(a), bandsB(b);
        for (int i = 0; i < n; ++i)
        {
            bandsA.step(i);
            bandsB.step(i);
        }
        bandsA.finish(n);
        bandsB.finish(n);
        a.diffuseDecayed(n);
        b.diffuseDecayed(n);
        return;
    }
    a.readAndDecay(n);
    b.readAndDecay(n);
}

void Tank::runRecurrences(int n, DecayBands* bands) noexcept
{
    // modulator[] holds the walks' values until finishModulation mixes in the oscillator.
    float phase = lfoPhase;
    const float step = lfoStep;
    RandomWalk walk0 = walks[0];
    RandomWalk walk1 = walks[1];
    float* w0 = work.modulator[0];
    float* w1 = work.modulator[1];
    float* phases = work.phase;
    // Generic over the callable, so the version without decay carries no test per sample.
    const auto run = [&](auto&& withBands)
    {
        for (int i = 0; i < n; ++i)
        {
            phase += step;
            // One subtraction is enough because the step is far below a full turn at ordinary
            // modulation rates.
            if (phase > kTwoPi)
                phase -= kTwoPi;
            phases[i] = phase;
            w0[i] = walk0.next();
            w1[i] = walk1.next();
            withBands(i);
        }
    };
    if (bands)
    {
        // A local copy, so that its states stay in registers rather than in memory the stores could reach.
        DecayBands local = *bands;
        run([&](int i) { local.step(i); });
        *bands = local;
    }
    else
    {
        run([](int) {});
    }
    lfoPhase = phase;
    walks[0] = walk0;
    walks[1] = walk1;
}

namespace
{
// Up to m additions of s to x, each rounded to nearest as the float unit rounds it, made at once where
// that is exact: while x stays within one binade of its sign, every sum lands the same whole number of
// units in the last place further on, so a run of sums is one integer addition to x's bits. Stops before
// a sum would leave the binade or pass `ceiling`; does nothing for zero, subnormal and huge numbers, a
// subnormal step, or a step half way between two whole units (whose rounding depends on x). Returns how
// many additions were made.
long addRepeatedly(float& x, float s, long m, float ceiling) noexcept
{
    std::uint32_t bits, stepBits;
    std::memcpy(&bits, &x, sizeof bits);
    std::memcpy(&stepBits, &s, sizeof stepBits);
    const int exponent = static_cast<int>((bits >> 23) & 0xffu);
    const int stepExponent = static_cast<int>((stepBits >> 23) & 0xffu);
    if (exponent == 0 || exponent >= 254 || stepExponent == 255 || !(x <= ceiling))
        return 0;
    if ((stepBits & 0x7fffffffu) == 0)
        return m; // x + 0 is x
    if (stepExponent == 0)
        return 0;
    const bool negative = (bits >> 31) != 0;
    const double unit = std::ldexp(1.0, exponent - 150);
    const double units = (negative ? -static_cast<double>(s) : static_cast<double>(s)) / unit; // exact
    const double whole = std::floor(units);
    if (units - whole == 0.5)
        return 0;
    const long long r = static_cast<long long>(units - whole < 0.5 ? whole : whole + 1.0);
    const long long first = static_cast<long long>((bits & 0x7fffffu) | 0x800000u);
    long long k = m;
    if (units > 0.0)
    {
        if (r > 0)
            k = std::min(k, (0xffffffLL - first) / r);
        if (!negative && ceiling < 1.0e30f)
        {
            const long long highest = static_cast<long long>(std::floor(static_cast<double>(ceiling) / unit));
            k = highest < first ? 0 : (r > 0 ? std::min(k, (highest - first) / r) : k);
        }
    }
    else
    {
        // Down to one unit above the binade's bottom: below it the units are halved.
        if (first < 0x800001LL)
            return 0;
        if (r < 0)
            k = std::min(k, (first - 0x800001LL) / -r);
    }
    if (k <= 0)
        return 0;
    const std::uint32_t mantissa = static_cast<std::uint32_t>(first + k * r) & 0x7fffffu;
    bits = (bits & 0xff800000u) | mantissa;
    std::memcpy(&x, &bits, sizeof x);
    return static_cast<long>(k);
}

// n calls of walk.next(), the runs between its draws made at once where addRepeatedly can.
void advanceWalk(Tank::RandomWalk& walk, long n) noexcept
{
    while (n > 0)
    {
        // The calls before the one that draws a new target only add the step.
        long plain = std::min(n, static_cast<long>(walk.countdown) - 1);
        while (plain > 0)
        {
            long k = addRepeatedly(walk.value, walk.step, plain, 3.0e38f);
            if (k == 0)
            {
                walk.value += walk.step;
                k = 1;
            }
            walk.countdown -= static_cast<int>(k);
            plain -= k;
            n -= k;
        }
        if (n > 0)
        {
            walk.next();
            --n;
        }
    }
}
} // namespace

void Tank::advanceModulation(int n) noexcept
{
    if (n <= 0)
        return;
    float phase = lfoPhase;
    for (long left = n; left > 0;)
    {
        const long k = addRepeatedly(phase, lfoStep, left, kTwoPi); // none of them wraps
        if (k > 0)
        {
            left -= k;
            continue;
        }
        phase += lfoStep;
        if (phase > kTwoPi)
            phase -= kTwoPi;
        --left;
    }
    lfoPhase = phase;
    advanceWalk(walks[0], n);
    advanceWalk(walks[1], n);
    float sine, cosine;
    sinCosOfPhase(phase, sine, cosine);
    halves[0].modAllpass.delay = halves[0].modBaseLen + modDepth * (0.3f * walks[0].value + 0.7f * sine);
    halves[1].modAllpass.delay = halves[1].modBaseLen + modDepth * (0.3f * walks[1].value + 0.7f * cosine);
}

void Tank::runRecurrencesPair(Tank& a, Tank& b, int n) noexcept
{
    // runRecurrences of both, the states in local copies as there.
    float phaseA = a.lfoPhase, phaseB = b.lfoPhase;
    const float stepA = a.lfoStep, stepB = b.lfoStep;
    RandomWalk walkA0 = a.walks[0], walkA1 = a.walks[1], walkB0 = b.walks[0], walkB1 = b.walks[1];
    float* phasesA = a.work.phase;
    float* phasesB = b.work.phase;
    float* wA0 = a.work.modulator[0];
    float* wA1 = a.work.modulator[1];
    float* wB0 = b.work.modulator[0];
    float* wB1 = b.work.modulator[1];
    for (int i = 0; i < n; ++i)
    {
        phaseA += stepA;
        if (phaseA > kTwoPi)
            phaseA -= kTwoPi;
        phaseB += stepB;
        if (phaseB > kTwoPi)
            phaseB -= kTwoPi;
        phasesA[i] = phaseA;
        phasesB[i] = phaseB;
        wA0[i] = walkA0.next();
        wA1[i] = walkA1.next();
        wB0[i] = walkB0.next();
        wB1[i] = walkB1.next();
    }
    a.lfoPhase = phaseA;
    b.lfoPhase = phaseB;
    a.walks[0] = walkA0;
    a.walks[1] = walkA1;
    b.walks[0] = walkB0;
    b.walks[1] = walkB1;
}

void Tank::finishModulation(int n) noexcept
{
    sinCosOfPhases(work.phase, work.sine, work.cosine, n);
    const float base0 = halves[0].modBaseLen, base1 = halves[1].modBaseLen, depth = modDepth;
    float* __restrict m0 = work.modulator[0];
    float* __restrict m1 = work.modulator[1];
    float* __restrict d0 = work.modDelay[0];
    float* __restrict d1 = work.modDelay[1];
    const float* __restrict sine = work.sine;
    const float* __restrict cosine = work.cosine;
    for (int k = 0; k < n; ++k)
    {
        // Overwrites the walk values in place, so it may run only once per pass. Sine and cosine
        // keep the halves a quarter cycle apart. A walk of 0.5 and a sine of 1 give 0.85, and with
        // base 1000 and depth 40 a delay of 1034 samples.
        m0[k] = 0.3f * m0[k] + 0.7f * sine[k];
        m1[k] = 0.3f * m1[k] + 0.7f * cosine[k];
        d0[k] = base0 + depth * m0[k];
        d1[k] = base1 + depth * m1[k];
    }
}

void Tank::readLongDelays(int n) noexcept
{
    for (int h = 0; h < 2; ++h)
    {
        Half& half = halves[h];
        const int position = half.delay1.writePos;
        float* y = work.longDelayOut[h];
        if (delayModDepth > 0.0f)
        {
            // Half 0's first long delay follows m1, half 1's follows m0.
            const float* m = work.modulator[1 - h];
            // The modulator only shortens the delay: for length 7182 and depth 48 it runs from
            // 7182 at -1 down to 7086 at +1. y holds these lengths until the read replaces them
            // with samples.
            for (int i = 0; i < n; ++i)
                y[i] = half.delay1Len - delayModDepth * (m[i] + 1.0f);
            half.delay1.zeroStaleCubicFor(position, y, n);
            half.delay1.readCubicModulated(position, y, y, n);
        }
        else
        {
            // Without modulation the length is cut to whole samples, so no interpolation is
            // needed.
            half.delay1.zeroStale(position, static_cast<int>(half.delay1Len), n);
            half.delay1.readBlock(position, static_cast<int>(half.delay1Len), y, n);
        }

        float* e = work.feedbackOut[h];
        half.delay2.zeroStale(half.delay2.writePos, static_cast<int>(half.delay2Len), n);
        half.delay2.readBlock(half.delay2.writePos, static_cast<int>(half.delay2Len), e, n);
        // Limits only the feedback copy; the output taps read the delay line itself, before the
        // limiter.
        softLimitBlock(e, n);
    }
}

void Tank::diffuseDecayed(int n) noexcept
{
    for (int h = 0; h < 2; ++h)
    {
        DelayLine& delay2 = halves[h].delay2;
        float* into = delay2.runAhead(n);
        halves[h].allpass2.processBlock(work.longDelayOut[h], into ? into : work.longDelayOut[h], n);
        if (into)
            delay2.wroteAhead(n);
        else
            delay2.writeBlock(work.longDelayOut[h], n);
    }
}

void Tank::enterHalves(const float* inA, const float* inB, int n) noexcept
{
    // Each half takes the other's limited output of the previous sample.
    const float* inputs[2] = {inA, inB};
    for (int h = 0; h < 2; ++h)
    {
        const float* in = inputs[h];
        const float* other = work.feedbackOut[1 - h];
        const float before = feedback[1 - h];
        const auto one = [=](int i) { return in[i] + (i > 0 ? other[i - 1] : before); };
        const auto four = [=](int i)
        {
            const __m128 previous =
                i > 0 ? _mm_loadu_ps(other + i - 1) : _mm_setr_ps(before, other[0], other[1], other[2]);
            return _mm_add_ps(_mm_loadu_ps(in + i), previous);
        };
        DelayLine& delay1 = halves[h].delay1;
        float* into = delay1.runAhead(n);
        halves[h].modAllpass.processModulatedBlock(four, one, into ? into : work.entry[h], work.modDelay[h],
                                                   n);
        if (into)
            delay1.wroteAhead(n);
        else
            delay1.writeBlock(work.entry[h], n);
    }
    feedback[0] = work.feedbackOut[0][n - 1];
    feedback[1] = work.feedbackOut[1][n - 1];
}

void Tank::readOutputTaps(float* outL, float* outR, int n, const int firstPositions[6]) noexcept
{
    float* outputs[2] = {outL, outR};
    for (int row = 0; row < 2; ++row)
    {
        for (int t = 0; t < 7; ++t)
        {
            const int source = tapSources[row][t];
            tapSource(source).zeroStale(firstPositions[source], tapOffsets[row][t], n);
        }
        float* sum = outputs[row];
        TapRead taps[7] = {tapRead(row, 0, firstPositions), tapRead(row, 1, firstPositions),
                           tapRead(row, 2, firstPositions), tapRead(row, 3, firstPositions),
                           tapRead(row, 4, firstPositions), tapRead(row, 5, firstPositions),
                           tapRead(row, 6, firstPositions)};
        addSignedTaps(sum, taps, 7, n, 0.6f); // the gains are the signs of kTapGains
    }
}

} // namespace vl

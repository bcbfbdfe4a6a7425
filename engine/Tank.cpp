#include "engine/Tank.h"

#include <algorithm>

namespace vl
{

namespace
{
constexpr float kReferenceRate = 29761.0f;

// Output taps at the reference rate: row 0 feeds the left output, row 1 the right.
constexpr int kReferenceTapOffsets[2][7] = {{266, 2974, 1913, 1996, 1990, 187, 1066},
                                            {353, 3627, 1228, 2673, 2111, 335, 121}};
constexpr int kTapSources[2][7] = {{3, 3, 4, 5, 0, 1, 2}, {0, 0, 1, 2, 3, 4, 5}};
constexpr float kTapGains[7] = {1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f, -1.0f};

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
    return sign * (0.7f + 0.3f * std::tanh((magnitude - 0.7f) / 0.3f));
}
} // namespace

void Tank::prepare(float newSampleRate)
{
    sampleRate = newSampleRate;
    const float k = 8.0f + 2.2f * newSampleRate / kReferenceRate;
    for (Half& half : halves)
    {
        half.modAllpass.line.allocate(static_cast<int>(908.0f * k + 0.004f * newSampleRate));
        half.delay1.allocate(static_cast<int>(4453.0f * k + 0.004f * newSampleRate));
        half.allpass2.line.allocate(static_cast<int>(2656.0f * k));
        half.delay2.allocate(static_cast<int>(3720.0f * k));
        half.lowCoef = std::exp(-(kTwoPi * 250.0f) / newSampleRate);
        half.highCoef = std::exp(-(kTwoPi * 4500.0f) / newSampleRate);
    }
}

void Tank::configure(float scale, float skew, float modDepthMs, float modRateHz, float delayModDepthMs,
                     float decayDiffusion1, float decayDiffusion2, unsigned seed) noexcept
{
    const float sr = sampleRate;
    const float k = sr / kReferenceRate * scale;
    const float other = 2.0f - skew;

    Half& h0 = halves[0];
    h0.modBaseLen = atLeast(672.0f * k * skew, 4.0f);
    h0.delay1Len = atLeast(4453.0f * k * other, 8.0f);
    h0.allpass2.delay = atLeast(1800.0f * k * skew, 4.0f);
    h0.delay2Len = atLeast(3720.0f * k * other, 8.0f);

    Half& h1 = halves[1];
    h1.modBaseLen = atLeast(908.0f * k * other, 4.0f);
    h1.delay1Len = atLeast(4217.0f * k * skew, 8.0f);
    h1.allpass2.delay = atLeast(2656.0f * k * other, 4.0f);
    h1.delay2Len = atLeast(3163.0f * k * skew, 8.0f);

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
    feedback[0] = feedback[1] = 0.0f;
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

std::size_t Tank::memoryBytes() const noexcept
{
    std::size_t bytes = 0;
    for (const Half& half : halves)
        bytes += (half.modAllpass.line.buffer.capacity() + half.delay1.buffer.capacity() +
                  half.allpass2.line.buffer.capacity() + half.delay2.buffer.capacity()) *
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
        const int len = std::min(kMaxBlock, n - done);
        int firstPositions[6];
        for (int source = 0; source < 6; ++source)
            firstPositions[source] = tapSource(source).writePos + 1;
        recirculate(inA + done, inB + done, len);
        readOutputTaps(outL + done, outR + done, len, firstPositions);
        done += len;
    }
}

void Tank::recirculate(const float* inA, const float* inB, int n) noexcept
{
    // Everything that changes per sample lives in locals: the stores into the delay memories could
    // otherwise alias the float members and force a reload after every store.
    Half& h0 = halves[0];
    Half& h1 = halves[1];
    RandomWalk walk0 = walks[0];
    RandomWalk walk1 = walks[1];
    float phase = lfoPhase;
    float feedback0 = feedback[0];
    float feedback1 = feedback[1];
    float low0 = h0.lowState, high0 = h0.highState;
    float low1 = h1.lowState, high1 = h1.highState;
    float modDelay0 = h0.modAllpass.delay, modDelay1 = h1.modAllpass.delay;

    const float step = lfoStep, depth = modDepth, delayDepth = delayModDepth;
    const bool delaysModulated = delayDepth > 0.0f;
    const float base0 = h0.modBaseLen, base1 = h1.modBaseLen;
    const float modCoef0 = h0.modAllpass.coef, modCoef1 = h1.modAllpass.coef;
    const float apCoef0 = h0.allpass2.coef, apCoef1 = h1.allpass2.coef;
    const int apDelay0 = static_cast<int>(h0.allpass2.delay), apDelay1 = static_cast<int>(h1.allpass2.delay);
    const float delay1Len0 = h0.delay1Len, delay1Len1 = h1.delay1Len;
    const int delay1Int0 = static_cast<int>(delay1Len0), delay1Int1 = static_cast<int>(delay1Len1);
    const int delay2Int0 = static_cast<int>(h0.delay2Len), delay2Int1 = static_cast<int>(h1.delay2Len);
    const float lowCoef0 = h0.lowCoef, highCoef0 = h0.highCoef, lowCoef1 = h1.lowCoef,
                highCoef1 = h1.highCoef;
    const float gainHigh0 = h0.gainHigh, midMinusHigh0 = h0.gainMid - h0.gainHigh,
                lowMinusMid0 = h0.gainLow - h0.gainMid;
    const float gainHigh1 = h1.gainHigh, midMinusHigh1 = h1.gainMid - h1.gainHigh,
                lowMinusMid1 = h1.gainLow - h1.gainMid;

    for (int i = 0; i < n; ++i)
    {
        phase += step;
        if (phase > kTwoPi)
            phase -= kTwoPi;
        float s, c;
        sinCosOfPhase(phase, s, c);
        const float m0 = 0.3f * walk0.next() + 0.7f * s;
        const float m1 = 0.3f * walk1.next() + 0.7f * c;
        modDelay0 = base0 + depth * m0;
        modDelay1 = base1 + depth * m1;

        const float x0 = inA[i] + feedback1;
        const float x1 = inB[i] + feedback0;

        // Half 0: modulated all-pass, first long delay (modulated by m1), three-band decay, all-pass, second
        // long delay, limiter.
        {
            const float d = h0.modAllpass.line.readCubic(modDelay0);
            const float v = x0 + modCoef0 * d;
            h0.modAllpass.line.write(v);
            const float a = d - modCoef0 * v;

            const float y = delaysModulated ? h0.delay1.readCubic(delay1Len0 - delayDepth * (m1 + 1.0f))
                                            : h0.delay1.tap(delay1Int0);
            h0.delay1.write(a);

            low0 = y + lowCoef0 * (low0 - y);
            high0 = y + highCoef0 * (high0 - y);
            const float z = gainHigh0 * y + midMinusHigh0 * high0 + lowMinusMid0 * low0;

            const float dz = h0.allpass2.line.tap(apDelay0);
            const float vz = z + apCoef0 * dz;
            h0.allpass2.line.write(vz);
            const float b = dz - apCoef0 * vz;

            const float e = h0.delay2.tap(delay2Int0);
            h0.delay2.write(b);
            feedback0 = softLimit(e);
        }
        // Half 1, the same with m0 on its first long delay.
        {
            const float d = h1.modAllpass.line.readCubic(modDelay1);
            const float v = x1 + modCoef1 * d;
            h1.modAllpass.line.write(v);
            const float a = d - modCoef1 * v;

            const float y = delaysModulated ? h1.delay1.readCubic(delay1Len1 - delayDepth * (m0 + 1.0f))
                                            : h1.delay1.tap(delay1Int1);
            h1.delay1.write(a);

            low1 = y + lowCoef1 * (low1 - y);
            high1 = y + highCoef1 * (high1 - y);
            const float z = gainHigh1 * y + midMinusHigh1 * high1 + lowMinusMid1 * low1;

            const float dz = h1.allpass2.line.tap(apDelay1);
            const float vz = z + apCoef1 * dz;
            h1.allpass2.line.write(vz);
            const float b = dz - apCoef1 * vz;

            const float e = h1.delay2.tap(delay2Int1);
            h1.delay2.write(b);
            feedback1 = softLimit(e);
        }
    }

    walks[0] = walk0;
    walks[1] = walk1;
    lfoPhase = phase;
    feedback[0] = feedback0;
    feedback[1] = feedback1;
    h0.lowState = low0;
    h0.highState = high0;
    h1.lowState = low1;
    h1.highState = high1;
    h0.modAllpass.delay = modDelay0;
    h1.modAllpass.delay = modDelay1;
}

void Tank::readOutputTaps(float* outL, float* outR, int n, const int firstPositions[6]) const noexcept
{
    float* outputs[2] = {outL, outR};
    for (int row = 0; row < 2; ++row)
    {
        float* sum = outputs[row];
        for (int i = 0; i < n; ++i)
            sum[i] = 0.0f;
        for (int t = 0; t < 7; ++t)
        {
            const int source = tapSources[row][t];
            tapSource(source).addTapTo(sum, firstPositions[source], tapOffsets[row][t], tapGains[row][t], n);
        }
        for (int i = 0; i < n; ++i)
            sum[i] *= 0.6f;
    }
}

} // namespace vl

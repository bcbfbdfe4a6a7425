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
    lfoPhase += lfoStep;
    if (lfoPhase > kTwoPi)
        lfoPhase -= kTwoPi;
    float s, c;
    sinCosOfPhase(lfoPhase, s, c);

    const float walk0 = walks[0].next();
    const float walk1 = walks[1].next();
    const float m0 = 0.3f * walk0 + 0.7f * s;
    const float m1 = 0.3f * walk1 + 0.7f * c;
    halves[0].modAllpass.delay = halves[0].modBaseLen + modDepth * m0;
    halves[1].modAllpass.delay = halves[1].modBaseLen + modDepth * m1;

    const float inputs[2] = {inA + feedback[1], inB + feedback[0]};
    const float delayMods[2] = {m1, m0};
    for (int h = 0; h < 2; ++h)
    {
        Half& half = halves[h];
        const float a = half.modAllpass.processModulated(inputs[h]);

        float y;
        if (delayModDepth > 0.0f)
            y = half.delay1.readCubic(half.delay1Len - delayModDepth * (delayMods[h] + 1.0f));
        else
            y = half.delay1.tap(static_cast<int>(half.delay1Len));
        half.delay1.write(a);

        half.lowState = y + half.lowCoef * (half.lowState - y);
        half.highState = y + half.highCoef * (half.highState - y);
        const float z = half.gainHigh * y + (half.gainMid - half.gainHigh) * half.highState +
                        (half.gainLow - half.gainMid) * half.lowState;

        const float b = half.allpass2.process(z);
        const float e = half.delay2.tap(static_cast<int>(half.delay2Len));
        half.delay2.write(b);
        feedback[h] = softLimit(e);
    }

    float sums[2];
    for (int row = 0; row < 2; ++row)
    {
        float sum = 0.0f;
        for (int t = 0; t < 7; ++t)
            sum += tapGains[row][t] * tapSource(tapSources[row][t]).tap(tapOffsets[row][t]);
        sums[row] = sum;
    }
    outL = 0.6f * sums[0];
    outR = 0.6f * sums[1];
}

void Tank::processBlock(const float* inA, const float* inB, float* outL, float* outR, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        process(inA[i], inB[i], outL[i], outR[i]);
}

} // namespace vl

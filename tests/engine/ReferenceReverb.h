/*
 * Runs a stereo reverb one sample at a time to give the result that the engine's output is
 * compared with. ReferenceReverb filters the input, writes it to the pre-delay lines, reads it
 * back through a gliding delay and a gate, smears it in four allpasses per channel and feeds
 * either the RefTank loops or the tapped inverse lines. Pre-echoes and output level follow. Calls
 * must come in the order prepare, configure, process: prepare allocates the lines and sets the
 * rate from which configure derives lengths. updateContinuous takes the settings that need no new
 * lengths.
 */
#pragma once

// A sample-by-sample transcription of the reverb's algorithm, written for clarity, not speed: library calls
// per sample (sine and cosine of the oscillator, the inverse taps' square roots) and every value
// computed where it is used. The engine's block-wise form must match it within float rounding; with the
// engine's own oscillator in place of the library's sine and cosine it must match it exactly.

#include "engine/PortableMath.h"
#include "engine/Programs.h"
#include "engine/Tank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vltest
{

// Circular delay line with a power-of-two size, so `& mask` wraps an index, even a negative one,
// into the buffer. writePos is the slot of the next write: ago(1) is the newest sample, while
// ago(0) is the oldest, about to be overwritten.
struct RefLine
{
    std::vector<float> buffer;
    int mask = 0;
    int writePos = 0;

    // Takes the smallest power of two above n + 3, which leaves room for the cubic's i + 2 read at
    // a delay of n. For n = 8 the size doubles from 1 to 16.
    void allocate(int n)
    {
        int size = 1;
        if (n + 3 >= 1)
            while (size <= n + 3)
                size *= 2;
        buffer.assign(size, 0.0f);
        mask = size - 1;
        writePos = 0;
    }
    float ago(int n) const { return buffer[(writePos - n) & mask]; }
    void write(float x)
    {
        buffer[writePos] = x;
        writePos = (writePos + 1) & mask;
    }
    // Reads between samples with a four-point cubic: d = 10.25 gives i = 10, f = 0.25 and the
    // samples 9, 10, 11 and 12 back. At f = 0 the result is x1 and towards f = 1 it approaches x2,
    // so a gliding delay does not jump when i changes.
    float cubic(float d) const
    {
        const int i = static_cast<int>(d);
        const float f = d - i;
        // The clamps keep reads at 1 or more, because ago(0) holds the oldest sample. With i = 1,
        // x0 repeats ago(1); with i = 0, x1 does so too.
        const float x0 = ago(std::max(i, 2) - 1), x1 = ago(std::max(i, 1)), x2 = ago(i + 1), x3 = ago(i + 2);
        const float c1 = 0.5f * (x2 - x0);
        const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
        const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
        return ((c3 * f + c2) * f + c1) * f + x1;
    }
    void zero() { std::fill(buffer.begin(), buffer.end(), 0.0f); }
};

struct RefAllpass
{
    RefLine line;
    float delay = 0, coef = 0;
    // The delayed value is read before the write, so the loop is exactly `delay` samples long;
    // writing first would shorten it by one. A fractional delay is truncated: 12.9 reads 12 back.
    float step(float x)
    {
        const float d = line.ago(static_cast<int>(delay));
        const float v = x + coef * d;
        line.write(v);
        return d - coef * v;
    }
    float stepModulated(float x)
    {
        const float d = line.cubic(delay);
        const float v = x + coef * d;
        line.write(v);
        return d - coef * v;
    }
};

// Second-order section in transposed direct form II, with a0 already divided out of the
// coefficients. z1 is updated before z2 because it needs z2 from the previous sample. The default
// coefficients pass the input unchanged.
struct RefBiquad
{
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    float step(float x)
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Two halves joined in a figure of eight: each passes its signal through a modulated allpass, a
// delay, three-band damping, a fixed allpass and a second delay, and its output enters the other
// half one sample later. The band gains apply once per half, so the decay is computed from
// halfLoopLength, not from the whole loop.
struct RefTank
{
    // Random modulation made of straight ramps between drawn targets. Because value moves from one
    // target to the next, it stays within -1 to 1, on which the modulation depth limits rely.
    struct Walk
    {
        std::uint32_t state = 0;
        float value = 0, target = 0, step = 0;
        int countdown = 0, segment = 0;
    };
    struct Half
    {
        RefAllpass modAllpass, allpass2;
        RefLine delay1, delay2;
        float lowCoef = 0, lowState = 0, highCoef = 0, highState = 0;
        float gainLow = 0, gainMid = 0, gainHigh = 0;
        float delay1Len = 8, delay2Len = 8, modBaseLen = 4;
    };
    Half halves[2];
    float sampleRate = 48000, modDepth = 0, delayModDepth = 0, lfoPhase = 0, lfoStep = 0;
    Walk walks[2];
    float feedback[2] = {0, 0};
    float halfLoopLength = 0;
    int tapOffsets[2][7] = {};
    bool libraryOscillator = true;

    // A source number s names a line: s / 3 is the half and s % 3 picks delay1, allpass2 or
    // delay2, so 4 is the second allpass of half 1. The right row is the left one with the halves
    // exchanged.
    static constexpr int kSources[2][7] = {{3, 3, 4, 5, 0, 1, 2}, {0, 0, 1, 2, 3, 4, 5}};
    static constexpr float kGains[7] = {1, 1, -1, 1, -1, -1, -1};

    void prepare(float sr)
    {
        sampleRate = sr;
        // 2.2 is the largest scale that ReferenceReverb::configure passes on; the 8 is spare room.
        // Each base length below is the longer of the two halves' values, since both halves get
        // the same sizes.
        const float K = 8.0f + 2.2f * sr / 29761.0f;
        for (Half& h : halves)
        {
            h.modAllpass.line.allocate(static_cast<int>(908.0f * K + 0.004f * sr));
            h.delay1.allocate(static_cast<int>(4453.0f * K + 0.004f * sr));
            h.allpass2.line.allocate(static_cast<int>(2656.0f * K));
            h.delay2.allocate(static_cast<int>(3720.0f * K));
            h.lowCoef = vl::portable::exp(-(6.2831855f * 250.0f) / sr);
            h.highCoef = vl::portable::exp(-(6.2831855f * 4500.0f) / sr);
        }
    }

    // The base lengths are in samples at 29761 Hz and k converts them: at 48000 Hz and scale 1,
    // 4453 becomes about 7182. skew stretches one line and shrinks its neighbour by 2 - skew, the
    // other way round in half 1. Line contents, filter states and the oscillator phase are left as
    // they were.
    void configure(float scale, float skew, float depthMs, float rateHz, float delayDepthMs, float dd1,
                   float dd2, unsigned seed)
    {
        const float sr = sampleRate;
        const float k = sr / 29761.0f * scale;
        auto floorAt = [](float x, float f) { return x <= f ? f : x; };
        Half &h0 = halves[0], &h1 = halves[1];
        h0.modBaseLen = floorAt(672.0f * k * skew, 4);
        h0.delay1Len = floorAt(4453.0f * k * (2.0f - skew), 8);
        h0.allpass2.delay = floorAt(1800.0f * k * skew, 4);
        h0.delay2Len = floorAt(3720.0f * k * (2.0f - skew), 8);
        h1.modBaseLen = floorAt(908.0f * k * (2.0f - skew), 4);
        h1.delay1Len = floorAt(4217.0f * k * skew, 8);
        h1.allpass2.delay = floorAt(2656.0f * k * (2.0f - skew), 4);
        h1.delay2Len = floorAt(3163.0f * k * skew, 8);
        for (Half& h : halves)
        {
            h.modAllpass.delay = h.modBaseLen;
            h.modAllpass.coef = -dd1;
            h.allpass2.coef = dd2;
        }
        halfLoopLength = 0.5f * (h0.modBaseLen + h0.delay1Len + h0.allpass2.delay + h0.delay2Len +
                                 h1.modBaseLen + h1.delay1Len + h1.allpass2.delay + h1.delay2Len);
        // The modulation signal stays within -1 to 1, so a depth of at most 45 % of the base keeps
        // the moving delay at 55 % of it or more, 2.2 samples at the floor of 4.
        modDepth = std::min(0.45f * h0.modBaseLen, depthMs * 0.001f * sr);
        delayModDepth = delayDepthMs * 0.001f * sr;
        lfoStep = 6.2831855f * rateHz / sr;
        walks[0].state = seed;
        // A countdown of 0 makes the next process call draw a target at once.
        walks[0].countdown = 0;
        walks[0].segment = std::max(16, static_cast<int>(sr / std::max(1.7f * rateHz, 0.05f)));
        walks[1].state = 7 * seed + 3;
        walks[1].countdown = 0;
        walks[1].segment = std::max(16, static_cast<int>(sr / std::max(1.3f * rateHz, 0.05f)));
        const int ref[2][7] = {{266, 2974, 1913, 1996, 1990, 187, 1066},
                               {353, 3627, 1228, 2673, 2111, 335, 121}};
        for (int r = 0; r < 2; ++r)
            for (int t = 0; t < 7; ++t)
                tapOffsets[r][t] = std::max(1, static_cast<int>(k * ref[r][t]));
    }

    const RefLine& source(int s) const
    {
        const Half& h = halves[s / 3];
        return s % 3 == 0 ? h.delay1 : (s % 3 == 1 ? h.allpass2.line : h.delay2);
    }

    void process(float inA, float inB, float& outL, float& outR)
    {
        lfoPhase += lfoStep;
        if (lfoPhase > 6.2831855f)
            lfoPhase -= 6.2831855f;
        float s = std::sin(lfoPhase), c = std::cos(lfoPhase);
        if (!libraryOscillator)
            vl::sinCosOfPhase(lfoPhase, s, c);
        for (Walk& w : walks)
        {
            // With segment = 16, the drawing call adds the first step and the fifteen calls after
            // it add the rest; the sixteenth draws again. So value reaches its target, apart from
            // rounding, just before the step changes.
            w.countdown -= 1;
            if (w.countdown <= 0)
            {
                w.state = w.state * 1664525u + 1013904223u;
                w.target = (w.state >> 8) * (1.0f / 8388608.0f) - 1.0f;
                w.countdown = w.segment;
                w.step = (w.target - w.value) / w.segment;
            }
            w.value += w.step;
        }
        const float m0 = 0.3f * walks[0].value + 0.7f * s;
        const float m1 = 0.3f * walks[1].value + 0.7f * c;
        halves[0].modAllpass.delay = halves[0].modBaseLen + modDepth * m0;
        halves[1].modAllpass.delay = halves[1].modBaseLen + modDepth * m1;
        // Both inputs are formed before the loop overwrites feedback, so each half hears the
        // other's previous sample and the order in which the halves run does not matter.
        const float x[2] = {inA + feedback[1], inB + feedback[0]};
        const float m[2] = {m1, m0};
        for (int hi = 0; hi < 2; ++hi)
        {
            Half& h = halves[hi];
            const float a = h.modAllpass.stepModulated(x[hi]);
            float y;
            // m + 1 lies between 0 and 2, so the read moves between delay1Len and delay1Len minus
            // twice the depth, and never reaches past the configured length.
            if (delayModDepth > 0)
                y = h.delay1.cubic(h.delay1Len - delayModDepth * (m[hi] + 1.0f));
            else
                y = h.delay1.ago(static_cast<int>(h.delay1Len));
            h.delay1.write(a);
            h.lowState = y + h.lowCoef * (h.lowState - y);
            h.highState = y + h.highCoef * (h.highState - y);
            // Splits y at about 250 Hz and 4500 Hz using the two one-pole states. For a steady
            // input both states equal y and the terms add up to gainLow: gains 0.9, 0.8 and 0.5
            // give 0.5 + 0.3 + 0.1 = 0.9. At high frequencies the states fade and gainHigh
            // remains.
            const float z = h.gainHigh * y + (h.gainMid - h.gainHigh) * h.highState +
                            (h.gainLow - h.gainMid) * h.lowState;
            const float b = h.allpass2.step(z);
            float e = h.delay2.ago(static_cast<int>(h.delay2Len));
            h.delay2.write(b);
            // Leaves values below 0.7 alone and bends larger ones towards 1: e = 1.0 becomes 0.7 +
            // 0.3 x tanh(1), about 0.93. This bounds the feedback even when the band gains are
            // exactly 1.
            if (std::fabs(e) >= 0.7f)
                e = (e > 0 ? 1.0f : -1.0f) * (0.7f + 0.3f * vl::portable::tanh((std::fabs(e) - 0.7f) / 0.3f));
            feedback[hi] = e;
        }
        // The taps are read after both halves have written, so an offset of 1 means the sample
        // stored in this call.
        float sum[2] = {0, 0};
        for (int r = 0; r < 2; ++r)
            for (int t = 0; t < 7; ++t)
                sum[r] += kGains[t] * source(kSources[r][t]).ago(tapOffsets[r][t]);
        outL = 0.6f * sum[0];
        outR = 0.6f * sum[1];
    }
};

struct ReferenceReverb
{
    float sampleRate = 48000;
    vl::EngineParams params;
    int kind = 0;
    RefTank tanks[2];
    RefLine predelayLines[2], inverseLines[2];
    RefAllpass diffusers[2][4], inverseAllpasses[2][2];
    RefBiquad bandLimit[2][4], lowShelves[2], highShelves[2];
    float rolloffCoef = 0, rolloffState[2] = {0, 0};
    float echoDelaysMs[6] = {}, echoLevels[6] = {};
    // A negative predelaySmoothed means no delay has been set yet; process then jumps to the
    // target instead of gliding there.
    float predelaySmoothed = -1, gateGain = 1, gateCoef = 0, outputLevel = 0, levelCoef = 0;
    float inverseSpan = 0.5f;
    int inverseTapCount = 32;
    float inverseTapPos[2][80] = {}, inverseTapSign[2][80] = {};
    float lastRt = -1;
    int lastRtLow = -1, lastRtHigh = -1, lastRolloff = -1;
    bool frozen = false;

    void useEngineOscillator() { tanks[0].libraryOscillator = tanks[1].libraryOscillator = false; }

    // Takes twice the Q, since alpha is sin(w) / 2Q: 1.0196 stands for a Q of 0.5098.
    static void lowPass(RefBiquad& f, float hz, float twoQ, float sr)
    {
        const float w = 6.2831855f * hz / sr, cw = vl::portable::cos(w), alpha = vl::portable::sin(w) / twoQ,
                    a0 = 1 + alpha;
        f.b0 = f.b2 = (1 - cw) / 2 / a0;
        f.b1 = (1 - cw) / a0;
        f.a1 = -2 * cw / a0;
        f.a2 = (1 - alpha) / a0;
    }

    void prepare(float sr)
    {
        sampleRate = sr;
        for (RefTank& t : tanks)
            t.prepare(sr);
        // The corner is 10300 Hz unless 0.45 of the rate is lower: 22050 Hz gives 9922.5 Hz, still
        // under half the rate.
        const float fc = 0.45f * sr < 10300.0f ? 0.45f * sr : 10300.0f;
        const float twoQ[4] = {1.0196f, 1.2026f, 1.8f, 5.1258f};
        for (int c = 0; c < 2; ++c)
        {
            predelayLines[c].allocate(static_cast<int>(3.0f * sr));
            inverseLines[c].allocate(static_cast<int>(1.4f * sr));
            // The longest diffuser is the 379 stage on the right: 1.6 x sqrt(2.2) x 1.059 is about
            // 2.51, which the factor 2.6 covers.
            for (RefAllpass& a : diffusers[c])
                a.line.allocate(static_cast<int>(379.0f * sr / 29761.0f * 2.6f + 8.0f));
            for (RefAllpass& a : inverseAllpasses[c])
                a.line.allocate(static_cast<int>(0.02f * sr));
            for (int s = 0; s < 4; ++s)
                lowPass(bandLimit[c][s], fc, twoQ[s], sr);
        }
        rolloffCoef = vl::portable::exp(-6.2831855f * 3000.0f / sr);
        predelaySmoothed = -1;
        gateCoef = 1 - vl::portable::exp(-1 / (0.06f * sr));
        levelCoef = 1 - vl::portable::exp(-1 / (0.25f * sr));
    }

    void configure(const vl::EngineParams& p)
    {
        params = p;
        const vl::ProgramDef& P = vl::kPrograms[p.program];
        kind = P.kind;
        float scale = p.size / P.refSize;
        scale = std::min(std::max(scale, 0.15f), 2.2f);
        const float d1 = P.decayDiffusion[p.diffusion], d2 = std::max(d1 - 0.18f, 0.0f);
        const float e = (kind == vl::RichPlate || kind == vl::RichSplit) ? 0.8f * P.modDepthMs : 0.0f;
        tanks[0].configure(scale, 1.0f, P.modDepthMs, P.modRateHz, e, d1, d2, p.program + 42405u);
        tanks[1].configure(scale * 0.83f, 1.06f, P.modDepthMs * 1.15f, P.modRateHz * 1.23f, e, d1, d2,
                           p.program + 23130u);
        const float F[6] = {1.6f, 1.0f, 1.25f, 1.0f, 1.0f, 1.0f};
        const float u = F[kind] * (sampleRate / 29761.0f) * std::sqrt(std::max(scale, 0.3f));
        const float c1 = P.inputDiffusion[p.diffusion], c2 = 0.83f * c1;
        const float len[4] = {142, 107, 379, 277}, stretch[4] = {1.037f, 1.048f, 1.059f, 1.07f};
        for (int s = 0; s < 4; ++s)
        {
            const float l = std::floor(len[s] * u), r = std::floor(len[s] * u * stretch[s]);
            diffusers[0][s].delay = l <= 2 ? 2 : l;
            diffusers[1][s].delay = r <= 2 ? 2 : r;
            diffusers[0][s].coef = diffusers[1][s].coef = s < 2 ? c1 : c2;
        }
        for (int k = 0; k < 6; ++k)
        {
            echoDelaysMs[k] = P.echoTimes[k] * p.size * 1.2f;
            echoLevels[k] = P.echoGains[k] * 0.8f;
        }
        if (kind == vl::Inverse)
        {
            const int n = std::min(std::max(static_cast<int>(p.size * 1.6f + 12.0f), 16), 80);
            inverseTapCount = n;
            std::uint32_t state = p.size + 12648430u;
            auto draw = [&state]
            {
                state = state * 1664525u + 1013904223u;
                return (state >> 8) * (1.0f / 8388608.0f) - 1.0f;
            };
            for (int j = 0; j < n; ++j)
            {
                // Each declaration is evaluated in turn, so every tap uses four consecutive draws
                // in a fixed order. Moving the calls into the arguments of one function call would
                // leave their order to the compiler.
                const float u1 = draw(), u2 = draw(), u3 = draw(), u4 = draw();
                // Each tap owns a cell of width 1 / n and strays at most 0.42 of a cell from its
                // centre, so taps keep their order.
                inverseTapPos[0][j] = std::min(std::max(((j + 0.5f) + 0.42f * u1) / n, 0.0f), 1.0f);
                inverseTapPos[1][j] = std::min(std::max(((j + 0.5f) + 0.42f * u2) / n, 0.0f), 1.0f);
                inverseTapSign[0][j] = u3 > -0.3f ? 1.0f : -1.0f;
                inverseTapSign[1][j] = u4 > -0.3f ? 1.0f : -1.0f;
            }
            const float delays[2][2] = {{0.0031f, 0.0067f}, {0.0035f, 0.0074f}};
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 2; ++s)
                {
                    inverseAllpasses[c][s].delay = std::floor(delays[c][s] * sampleRate);
                    inverseAllpasses[c][s].coef = s == 0 ? 0.55f : 0.5f;
                }
        }
        // Marks the cached settings as stale so that updateContinuous recomputes. It has to run
        // after the tanks are configured, because the decay gains depend on their new loop
        // lengths.
        lastRt = -1;
        lastRtLow = lastRtHigh = lastRolloff = -1;
        updateContinuous(p);
    }

    // Copies only the settings that need no new lengths; program, size and diffusion keep the
    // values from configure, and the limits come from that program even if p names another.
    void updateContinuous(const vl::EngineParams& p)
    {
        params.rt = p.rt;
        params.predelay = p.predelay;
        params.preecho = p.preecho;
        params.rtLow = p.rtLow;
        params.rtHigh = p.rtHigh;
        params.rolloff = p.rolloff;
        params.rtPedal = p.rtPedal;
        const vl::ProgramDef& P = vl::kPrograms[params.program];
        float base = p.rt;
        bool frozenNow = false;
        if (p.rt >= 98.5f)
        {
            base = P.rtMax;
            frozenNow = p.rtPedal > 0.999f;
        }
        const float t = std::min(std::max(p.rtPedal, 0.0f), 1.0f);
        const float rtEff = P.rtMin + t * (base - P.rtMin);
        // The frozen flag is compared too: a time equal to the program's longest and a time of
        // 98.5 or more give the same rtEff with the pedal fully down, but only the second freezes.
        if (!(rtEff == lastRt && p.rtLow == lastRtLow && p.rtHigh == lastRtHigh && frozenNow == frozen))
        {
            // Written out from the design, not taken from the engine: the reverb-time factor of each
            // program kind (halls to inverse rooms) and the RT contour's multipliers, 100 Hz for the
            // choices "x1.5", "x1", "x.5" and 10 kHz for "x1", "x.5", "x.25".
            const float rtFactor[6] = {1.12f, 1.0f, 1.22f, 1.0f, 1.1f, 1.0f};
            const float lowMul[3] = {1.5f, 1.0f, 0.5f}, highMul[3] = {1.0f, 0.5f, 0.25f};
            const float T = rtEff * rtFactor[kind];
            for (RefTank& tank : tanks)
            {
                const float L = tank.halfLoopLength, s = tank.sampleRate;
                // Gain per half for a 60 dB fall in x seconds: with L = 9600 at 48000 Hz and x = 2
                // there are 10 passes, each of 10^-0.3, about 0.501. The cap keeps long times
                // decaying; only a freeze uses exactly 1.
                auto g = [&](float x)
                { return std::min(vl::portable::pow(10.0f, -3.0f * L / (x * s)), 0.9995f); };
                for (RefTank::Half& h : tank.halves)
                {
                    h.gainLow = frozenNow ? 1.0f : g(std::max(T * lowMul[p.rtLow], 0.05f));
                    h.gainMid = frozenNow ? 1.0f : g(std::max(T, 0.05f));
                    h.gainHigh = frozenNow ? 1.0f : g(std::max(T * highMul[p.rtHigh], 0.05f));
                }
            }
            inverseSpan = std::min(std::max(rtEff, 0.05f), P.rtMax);
            const float loDb[3] = {3.5f, 0, -6}, hiDb[3] = {0, -4.5f, -9};
            const float hiHz = std::min(4000.0f, 0.45f * sampleRate);
            for (int c = 0; c < 2; ++c)
            {
                // Dividing by 40 makes A the square root of the shelf's amplitude gain: -6 dB
                // gives A of about 0.708 and a gain of A x A, about 0.501. At 0 dB, A is 1,
                // numerator and denominator agree and the shelf is flat.
                float A = vl::portable::pow(10.0f, loDb[p.rtLow] / 40.0f),
                      w = 6.2831855f * 220.0f / sampleRate;
                float cw = vl::portable::cos(w), al = vl::portable::sin(w) / 2.0f * std::sqrt(2.0f),
                      q = 2.0f * std::sqrt(A) * al;
                float a0 = (A + 1) + (A - 1) * cw + q;
                RefBiquad& lo = lowShelves[c];
                lo.b0 = A * ((A + 1) - (A - 1) * cw + q) / a0;
                lo.b1 = 2 * A * ((A - 1) - (A + 1) * cw) / a0;
                lo.b2 = A * ((A + 1) - (A - 1) * cw - q) / a0;
                lo.a1 = -2 * ((A - 1) + (A + 1) * cw) / a0;
                lo.a2 = ((A + 1) + (A - 1) * cw - q) / a0;
                A = vl::portable::pow(10.0f, hiDb[p.rtHigh] / 40.0f);
                w = 6.2831855f * hiHz / sampleRate;
                cw = vl::portable::cos(w);
                al = vl::portable::sin(w) / 2.0f * std::sqrt(2.0f);
                q = 2.0f * std::sqrt(A) * al;
                a0 = (A + 1) - (A - 1) * cw + q;
                RefBiquad& hi = highShelves[c];
                hi.b0 = A * ((A + 1) + (A - 1) * cw + q) / a0;
                hi.b1 = -2 * A * ((A - 1) + (A + 1) * cw) / a0;
                hi.b2 = A * ((A + 1) + (A - 1) * cw - q) / a0;
                hi.a1 = 2 * ((A - 1) - (A + 1) * cw) / a0;
                hi.a2 = ((A + 1) - (A - 1) * cw - q) / a0;
            }
            lastRtLow = p.rtLow;
            lastRtHigh = p.rtHigh;
            lastRt = rtEff;
            frozen = frozenNow;
        }
        if (p.rolloff != lastRolloff)
        {
            rolloffCoef = vl::portable::exp(-6.2831855f * (p.rolloff == 0 ? 3000.0f : 7000.0f) / sampleRate);
            lastRolloff = p.rolloff;
        }
    }

    // Both inputs of a sample are read before its outputs are written, so the output may use the
    // input buffers.
    void process(const float* inL, const float* inR, float* outL, float* outR, int n)
    {
        const float pdTarget = std::max(1.0f, 0.001f * params.predelay * sampleRate);
        const float glide = 1.0f - vl::portable::exp(-1.0f / (0.03f * sampleRate));
        const bool holding = frozen;
        const int K = kind;
        if (predelaySmoothed < 0)
            predelaySmoothed = pdTarget;
        for (int i = 0; i < n; ++i)
        {
            float x[2] = {inL[i], inR[i]};
            for (int c = 0; c < 2; ++c)
            {
                if (params.rolloff != 2)
                {
                    rolloffState[c] = x[c] + rolloffCoef * (rolloffState[c] - x[c]);
                    x[c] = rolloffState[c];
                }
                for (RefBiquad& b : bandLimit[c])
                    x[c] = b.step(x[c]);
                // Writing before the reads below makes a distance of 1 the current sample, which
                // is why the pre-delay target is at least 1.
                predelayLines[c].write(x[c]);
            }
            predelaySmoothed += (pdTarget - predelaySmoothed) * glide;
            const float pL = predelayLines[0].cubic(predelaySmoothed);
            const float pR = predelayLines[1].cubic(predelaySmoothed);
            float target = 1.0f;
            // While frozen, new input is let in only as far as the output is quiet: fully at a
            // level of 0.15 or less, half at 0.225, not at all from 0.3. The level is the one left
            // by the previous sample.
            if (holding)
                target = std::min(std::max((0.3f - outputLevel) / 0.15f, 0.0f), 1.0f);
            gateGain += (target - gateGain) * gateCoef;
            float d[2] = {pL * gateGain, pR * gateGain};
            for (int c = 0; c < 2; ++c)
                for (RefAllpass& a : diffusers[c])
                    d[c] = a.step(d[c]);
            float out[2];
            if (K == vl::Inverse)
            {
                inverseLines[0].write(d[0]);
                inverseLines[1].write(d[1]);
                const float S = inverseSpan * sampleRate;
                for (int c = 0; c < 2; ++c)
                {
                    float acc = 0;
                    for (int j = 0; j < inverseTapCount; ++j)
                    {
                        const float t = inverseTapPos[c][j], s = inverseTapSign[c][j];
                        // The gain rises with distance from 0.08 at t = 0 to 1 at t = 1, so the
                        // response grows before it stops. The added 1 lets t = 0 read the sample
                        // just written.
                        acc += (0.92f * (t * t * std::sqrt(t)) + 0.08f) * s * // t^2.5
                               inverseLines[c].ago(1 + static_cast<int>(t * S));
                    }
                    float v = acc * 1.7f / std::sqrt(static_cast<float>(inverseTapCount));
                    v = inverseAllpasses[c][0].step(v);
                    v = inverseAllpasses[c][1].step(v);
                    v = lowShelves[c].step(v);
                    out[c] = highShelves[c].step(v);
                }
            }
            else if (K == vl::RichSplit)
            {
                float a0, a1, b0, b1;
                // Each channel gets its own tank, fed equally into both halves; the tank's second
                // output is mixed in at 0.35.
                tanks[0].process(0.7f * d[0], 0.7f * d[0], a0, a1);
                tanks[1].process(0.7f * d[1], 0.7f * d[1], b0, b1);
                out[0] = 0.85f * (a0 + 0.35f * a1);
                out[1] = 0.85f * (b1 + 0.35f * b0);
            }
            else
            {
                const float gains[5] = {0.62f, 0.66f, 0.7f, 0.66f, 0.7f};
                tanks[0].process(gains[K] * d[0], gains[K] * d[1], out[0], out[1]);
            }
            if (params.preecho)
            {
                for (int k = 0; k < 6; ++k)
                {
                    // Echoes come from the filtered input in the pre-delay lines, so they bypass
                    // the pre-delay, the gate and the diffusers. The added 1 makes a delay of 0 ms
                    // the current sample.
                    const int m = static_cast<int>(0.001f * echoDelaysMs[k] * sampleRate) + 1;
                    const float g = echoLevels[k];
                    const float eL = predelayLines[0].ago(m), eR = predelayLines[1].ago(m);
                    if (K == vl::RichSplit)
                    {
                        out[0] += g * eL;
                        out[1] += g * eR;
                    }
                    else if (k % 2 == 0)
                    {
                        out[0] += g * eL;
                        out[1] += 0.3f * g * eR;
                    }
                    else
                    {
                        out[1] += g * eR;
                        out[0] += 0.3f * g * eL;
                    }
                }
            }
            // Measured with the pre-echoes included but before the final gain of 1.4, so the gate
            // thresholds refer to that unscaled level.
            outputLevel += ((std::fabs(out[0]) + std::fabs(out[1])) * 0.5f - outputLevel) * levelCoef;
            outL[i] = 1.4f * out[0];
            outR[i] = 1.4f * out[1];
        }
    }
};

} // namespace vltest

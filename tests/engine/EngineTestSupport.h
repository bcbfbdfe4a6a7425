/*
 * Turns program tables into engine parameters, makes repeatable noise, runs engines over whole
 * signals and measures the results. A typical test hands paramsFor to preparedEngine, sends
 * noiseSignal through run and compares or measures the StereoSignal it gets back. State stays in
 * the caller's engine, so a second run continues the tail of the first.
 */
#pragma once

#include "engine/Programs.h"
#include "engine/ReverbEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vltest
{

inline vl::EngineParams paramsFor(int program, int variation)
{
    const vl::VariationDef& v = vl::kPrograms[program].variations[variation];
    vl::EngineParams p;
    p.program = program;
    p.size = v.size;
    p.rt = v.rt;
    p.predelay = static_cast<float>(v.predelay);
    p.preecho = v.preecho;
    p.diffusion = v.diffusion;
    p.rtLow = v.rtLow;
    p.rtHigh = v.rtHigh;
    p.rolloff = v.rolloff;
    p.rtPedal = 1.0f;
    return p;
}

// Deterministic white noise in -amplitude..amplitude.
struct Noise
{
    std::uint32_t state = 12345u;
    float next(float amplitude = 0.5f)
    {
        // Unsigned arithmetic wraps modulo 2^32. The top 24 bits fit a float exactly, and scaled
        // by 2^-23 they span 0 to just below 2 before the 1 is taken off.
        state = state * 1664525u + 1013904223u;
        return amplitude * (static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f);
    }
};

struct StereoSignal
{
    std::vector<float> left, right;
    explicit StereoSignal(int n = 0) : left(n, 0.0f), right(n, 0.0f) {}
    int size() const { return static_cast<int>(left.size()); }
};

inline StereoSignal noiseSignal(int n, float amplitude = 0.5f, std::uint32_t seed = 12345u)
{
    Noise noise{seed};
    StereoSignal s(n);
    for (int i = 0; i < n; ++i)
    {
        // Both channels draw in turn from one generator, so they differ, and a shorter signal is
        // the start of a longer one with the same seed.
        s.left[i] = noise.next(amplitude);
        s.right[i] = noise.next(amplitude);
    }
    return s;
}

// Runs any engine with the same process signature over a whole signal in blocks of the given size.
template <typename Engine> StereoSignal run(Engine& engine, const StereoSignal& in, int blockSize = 512)
{
    StereoSignal out(in.size());
    for (int i = 0; i < in.size(); i += blockSize)
    {
        const int n = std::min(blockSize, in.size() - i);
        engine.process(in.left.data() + i, in.right.data() + i, out.left.data() + i, out.right.data() + i, n);
    }
    return out;
}

// The engine is a few kilobytes of fixed arrays: keep it off the test's stack.
inline std::unique_ptr<vl::ReverbEngine> preparedEngine(float sampleRate, const vl::EngineParams& p)
{
    auto engine = std::make_unique<vl::ReverbEngine>();
    engine->prepare(sampleRate);
    engine->configure(p);
    return engine;
}

inline float peak(const std::vector<float>& x, int from = 0, int to = -1)
{
    // A negative end means the whole rest of the signal.
    if (to < 0)
        to = static_cast<int>(x.size());
    float m = 0.0f;
    for (int i = from; i < to; ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}

inline double energy(const std::vector<float>& x, int from, int to)
{
    // Summed in double so that the small squares of a long tail are not rounded away.
    double e = 0.0;
    for (int i = from; i < to; ++i)
        e += static_cast<double>(x[i]) * x[i];
    return e;
}

} // namespace vltest

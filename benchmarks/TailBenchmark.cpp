// CPU of the decaying tail: a silent block should cost the same right after a loud burst as minutes
// or an hour later. Subnormal numbers in a dying tail are what would make it climb. The processor
// sets flush-to-zero for every block; "ftz" runs the engine in that mode, "ieee" without it, to show
// how much the engine leans on it.
#include "engine/ReverbEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define VORLANTHUS_HAS_MXCSR 1
#endif

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;

struct FloatMode
{
#if VORLANTHUS_HAS_MXCSR
    unsigned saved = _mm_getcsr();
    explicit FloatMode(bool flushToZero)
    {
        constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
        _mm_setcsr(flushToZero ? (saved | kFlushToZero | kDenormalsAreZero)
                               : (saved & ~(kFlushToZero | kDenormalsAreZero)));
    }
    ~FloatMode() { _mm_setcsr(saved); }
#else
    explicit FloatMode(bool) {}
#endif
};

void silentBlockAfterBurst(benchmark::State& state, bool flushToZero)
{
    const long secondsOfSilence = state.range(0);
    FloatMode mode(flushToZero);
    auto engine = std::make_unique<vl::ReverbEngine>();
    engine->prepare(kRate);
    vl::EngineParams params; // 1.0 Concert Hall, 2.5 s
    engine->configure(params);

    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    std::uint32_t seed = 1;
    for (int b = 0; b < (int)kRate / kBlock; ++b) // one second of full-scale noise
    {
        for (int i = 0; i < kBlock; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            inL[(size_t)i] = (float)(seed >> 8) / 8388608.0f - 1.0f;
            inR[(size_t)i] = -inL[(size_t)i];
        }
        engine->process(inL.data(), inR.data(), outL.data(), outR.data(), kBlock);
    }
    std::fill(inL.begin(), inL.end(), 0.0f);
    std::fill(inR.begin(), inR.end(), 0.0f);
    for (long frame = 0; frame < secondsOfSilence * (long)kRate; frame += kBlock)
        engine->process(inL.data(), inR.data(), outL.data(), outR.data(), kBlock);

    for (auto _ : state)
    {
        engine->process(inL.data(), inR.data(), outL.data(), outR.data(), kBlock);
        benchmark::DoNotOptimize(outL[0]);
    }
    state.counters["ns_per_frame"] = benchmark::Counter((double)state.iterations() * kBlock,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void tailFlushToZero(benchmark::State& state)
{
    silentBlockAfterBurst(state, true);
}
void tailIeee(benchmark::State& state)
{
    silentBlockAfterBurst(state, false);
}
} // namespace

BENCHMARK(tailFlushToZero)->Name("tail_after_burst/ftz")->Arg(0)->Arg(10)->Arg(60)->Arg(600)->Arg(3600)->Unit(benchmark::kMicrosecond);
BENCHMARK(tailIeee)->Name("tail_after_burst/ieee")->Arg(0)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

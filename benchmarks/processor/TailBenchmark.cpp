// CPU of the whole audio path in silence after a loud burst, as a host runs it (the processor's own
// flush-to-zero included): a silent block should cost the same right after the burst as an hour
// later. Subnormal numbers in a dying tail are what would make it climb.
#include "processor/ParameterIds.h"
#include "processor/VorlanthusProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace
{
void silentBlockAfterBurst(benchmark::State& state)
{
    constexpr int kBlock = 512;
    constexpr double kRate = 48000.0;
    const long secondsOfSilence = (long)state.range(0);
    auto processor = std::make_unique<VorlanthusProcessor>();
    processor->setParam(parameterIds::kOutmix, 10.0f);
    processor->setRateAndBufferSizeDetails(kRate, kBlock);
    processor->prepareToPlay(kRate, kBlock);

    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer midi;
    std::uint32_t seed = 1;
    for (int b = 0; b < (int)kRate / kBlock; ++b) // one second of full-scale noise
    {
        for (int i = 0; i < kBlock; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float x = (float)(seed >> 8) / 8388608.0f - 1.0f;
            block.setSample(0, i, x);
            block.setSample(1, i, -x);
        }
        processor->processBlock(block, midi);
    }
    for (long frame = 0; frame < secondsOfSilence * (long)kRate; frame += kBlock)
    {
        block.clear();
        processor->processBlock(block, midi);
    }

    for (auto _ : state)
    {
        block.clear();
        processor->processBlock(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0)[0]);
    }
    state.counters["ns_per_frame"] = benchmark::Counter(
        (double)state.iterations() * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(silentBlockAfterBurst)
    ->ArgName("silence_s")
    ->Arg(0)
    ->Arg(10)
    ->Arg(60)
    ->Arg(600)
    ->Arg(3600)
    ->Unit(benchmark::kMicrosecond);
} // namespace

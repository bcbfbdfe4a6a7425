// The whole audio path, processBlock, per stereo frame: compare with the engine's own figures to
// see what the input and output sections cost.
#include "processor/ParameterIds.h"
#include "processor/VorlanthusProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
void processBlockPerFrame(benchmark::State& state)
{
    constexpr int kBlock = 512;
    constexpr double kRate = 48000.0;
    VorlanthusProcessor processor;
    // The argument counts program families and host programs run ten to a family, so argument 3
    // selects program 30, the first variation of the fourth.
    processor.setCurrentProgram((int)state.range(0) * 10);
    processor.setParam(parameterIds::kPreecho, 1.0f);
    // JUCE's prepareToPlay does not store the rate and block size itself; without this call
    // getSampleRate() would not report 48 kHz.
    processor.setRateAndBufferSizeDetails(kRate, kBlock);
    processor.prepareToPlay(kRate, kBlock);

    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer midi;
    // Runs on across blocks, so the sines continue over block boundaries instead of restarting
    // with a click.
    long sample = 0;
    auto fill = [&]
    {
        for (int i = 0; i < kBlock; ++i, ++sample)
            for (int c = 0; c < 2; ++c)
                block.setSample(c, i, 0.2f * std::sin(0.01f * (float)sample * (1.0f + (float)c)));
    };
    // 48000 / 512 truncates to 93 blocks, just under a second, run untimed.
    for (int settle = 0; settle < (int)kRate / kBlock; ++settle)
    {
        fill();
        processor.processBlock(block, midi);
    }
    for (auto _ : state)
    {
        // processBlock overwrites its input, so each pass needs a refill, kept off the clock.
        state.PauseTiming();
        fill();
        state.ResumeTiming();
        processor.processBlock(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0)[0]);
    }
    state.SetLabel(vl::kPrograms[state.range(0)].name);
    // Inverted rate: time divided by frames, so 5.12 us per block gives 10 ns.
    state.counters["ns_per_frame"] = benchmark::Counter(
        (double)state.iterations() * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(processBlockPerFrame)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

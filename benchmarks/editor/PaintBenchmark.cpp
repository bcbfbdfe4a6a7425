// One full paint of the front panel, as the refresh tick asks for it, at scale 1.0 and 1.5; and one
// tick of a panel where nothing changes, which should cost a tiny fraction of a paint.
// Targets: median at most 6 ms at 1.0 and 12 ms at 1.5. Run with
//   build/benchmarks/vorlanthus_editor_benchmarks --benchmark_repetitions=10
//   --benchmark_report_aggregates_only=true
#include "editor/VorlanthusEditor.h"
#include "processor/ParameterIds.h"
#include "support/InputSignal.h"

#include <benchmark/benchmark.h>

namespace
{
// arg 0: scale in percent; arg 1: 1 for a busy panel (meters moving, a knob easing), 0 for idle.
void fullPaint(benchmark::State& state)
{
    VorlanthusProcessor processor;
    processor.getModel().loadVariation(2, 4);
    processor.setUiScale((float)state.range(0) / 100.0f);
    prepareForInputLevels(processor);
    VorlanthusEditor editor(processor);
    editor.tick();
    juce::Image target(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    const bool busy = state.range(1) != 0;
    int frame = 0;
    auto paintOnce = [&]
    {
        juce::Graphics g(target);
        editor.paintEntireComponent(g, true);
    };
    paintOnce(); // builds the scaled panel once per size, as the first paint after a resize does

    for (auto _ : state)
    {
        if (busy)
        {
            state.PauseTiming();
            const float peak = 0.5f + 0.5f * (float)(frame % 7) / 7.0f;
            playInputLevels(processor, peak, peak * 0.7f);
            processor.setParam(parameterIds::kRtime, (frame / 20) % 2 == 0 ? 1.0f : 6.0f);
            editor.tick();
            ++frame;
            state.ResumeTiming();
        }
        paintOnce();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fullPaint)->Args({100, 0})->Args({100, 1})->Args({150, 0})->Args({150, 1})->Unit(
    benchmark::kMillisecond);

// A tick that finds nothing changed: compose what to show, compare it with the last tick, repaint
// nothing. Compare its time with fullPaint/100/0 of the same run.
void idleTick(benchmark::State& state)
{
    VorlanthusProcessor processor;
    processor.getModel().loadVariation(2, 4);
    processor.setUiScale(1.0f);
    VorlanthusEditor editor(processor);
    editor.tick();
    editor.tick();
    for (auto _ : state)
    {
        editor.tick();
        benchmark::ClobberMemory();
    }
    if (editor.lastTickRepainted())
        state.SkipWithError("the idle panel repainted");
}
BENCHMARK(idleTick)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

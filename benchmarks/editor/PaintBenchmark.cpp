// One full paint of the front panel, as the refresh tick asks for it, at scale 1.0, 1.5 and 2.0, on a
// plain desktop and on a 2x one; the paint after a resize, which draws the panel anew for its size;
// and one tick of a panel where nothing changes, which should cost a tiny fraction of a paint.
// Targets: median at most 6 ms at 1.0 and 12 ms at 1.5. Run with
//   build/benchmarks/vorlanthus_editor_benchmarks --benchmark_repetitions=10
//   --benchmark_report_aggregates_only=true
#include "editor/VorlanthusEditor.h"
#include "processor/ParameterIds.h"
#include "support/InputSignal.h"

#include <benchmark/benchmark.h>

namespace
{
// A window's backing image for the editor on a desktop with `desktopScale` device pixels per unit.
juce::Image windowImage(const VorlanthusEditor& editor, int desktopScale)
{
    return juce::Image(juce::Image::ARGB, editor.getWidth() * desktopScale, editor.getHeight() * desktopScale,
                       true);
}

void paintInto(VorlanthusEditor& editor, juce::Image& target, int desktopScale)
{
    juce::Graphics g(target);
    g.addTransform(juce::AffineTransform::scale((float)desktopScale));
    editor.paintEntireComponent(g, true);
}

// arg 0: scale in percent; arg 1: 1 for a busy panel (meters moving, a knob easing), 0 for idle;
// arg 2: the desktop's scale, 1 or 2.
void fullPaint(benchmark::State& state)
{
    VorlanthusProcessor processor;
    processor.getModel().loadVariation(2, 4);
    processor.setUiScale((float)state.range(0) / 100.0f);
    prepareForInputLevels(processor);
    VorlanthusEditor editor(processor);
    editor.tick();
    const int desktopScale = (int)state.range(2);
    auto target = windowImage(editor, desktopScale);

    const bool busy = state.range(1) != 0;
    int frame = 0;
    auto paintOnce = [&] { paintInto(editor, target, desktopScale); };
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
BENCHMARK(fullPaint)
    ->Args({100, 0, 1})
    ->Args({100, 1, 1})
    ->Args({150, 0, 1})
    ->Args({150, 1, 1})
    ->Args({200, 0, 1})
    ->Args({200, 1, 1})
    ->Args({100, 1, 2})
    ->Args({200, 0, 2})
    ->Args({200, 1, 2})
    ->Unit(benchmark::kMillisecond);

// The first paint after a resize, which draws the panel anew at its new size: the picture resampled,
// its decorations and markings drawn. Sizes alternate by one pixel so every paint rebuilds it.
// arg 0: scale in percent; arg 1: the desktop's scale, 1 or 2.
void paintAfterResize(benchmark::State& state)
{
    VorlanthusProcessor processor;
    processor.setUiScale((float)state.range(0) / 100.0f);
    VorlanthusEditor editor(processor);
    editor.tick();
    const int desktopScale = (int)state.range(1);
    auto target = windowImage(editor, desktopScale);
    const auto size = layout::sizeForScale((float)state.range(0) / 100.0f);
    int step = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const int width = size.width - (step++ % 2);
        editor.setSize(width, juce::roundToInt((float)width / layout::kAspectRatio));
        state.ResumeTiming();
        paintInto(editor, target, desktopScale);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(paintAfterResize)
    ->Args({100, 1})
    ->Args({200, 1})
    ->Args({100, 2})
    ->Args({200, 2})
    ->Unit(benchmark::kMillisecond);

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

// The worst block after each user action, as a fraction of the block's deadline (block length / rate).
// For every action, rate and block size: the processor plays noise, the action happens, and the slowest
// of the blocks that follow (at least 40, and at least 50 ms so that a structural fade has finished) is
// kept. The "worst_over_deadline" counter is the median of those over many actions, since a shared machine
// adds stray spikes to any single block; "quiet" is the same figure with no action, measured in the same
// run. Above 1.0 a host would miss its deadline. Absolute times are not reported.
//
// Run: vorlanthus_worst_block_bench [--cpu] [--benchmark_filter=...]; the run ends with a table of the
// medians. With --cpu each block's time is the thread's own CPU time (Linux): a busy machine's other
// processes taking the core away then do not count, while a host's deadline is on the wall clock.

#include "processor/ParameterIds.h"
#include "processor/VorlanthusProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <time.h> // the thread's CPU clock: POSIX, so Linux only
#endif

namespace
{

// The time this thread has run, in nanoseconds: other processes on a shared machine do not add to it.
// Elsewhere the wall clock.
double threadNanoseconds()
{
#if defined(__linux__)
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e9 * (double)t.tv_sec + (double)t.tv_nsec;
#else
    return (double)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}

enum Action
{
    Quiet,
    Program,
    Size,
    Diffusion,
    Reset,
    ReverbStop,
    Power,
    kActions
};

const char* const kActionNames[kActions] = {"quiet", "program",     "size", "diffusion",
                                            "RESET", "REVERB STOP", "power"};
constexpr double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0};
constexpr int kBlocks[] = {32, 64, 512};
constexpr int kActionsPerRun = 25;

// Wall time by default; "--cpu" measures the thread's own time instead (Linux), which leaves out the time
// other processes take the core away: steadier on a busy machine.
bool cpuTime = false;

// (rate, block) -> per action, the median worst-block ratio.
std::map<std::pair<int, int>, std::map<int, double>> results;

struct Player
{
    VorlanthusProcessor processor;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    std::uint32_t noiseState = 1u;
    double deadlineNs;
    int blockSize;
    bool useCpuTime;

    Player(double rate, int size, bool cpuTime)
        : block(2, size), deadlineNs(1e9 * size / rate), blockSize(size), useCpuTime(cpuTime)
    {
        processor.setRateAndBufferSizeDetails(rate, size);
        processor.prepareToPlay(rate, size);
        processor.setParam(parameterIds::kRtime, 60.0f);
        playFor(rate); // one second of tail in every memory
    }

    // One block of noise; returns its time over the deadline.
    double playBlock()
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                noiseState = noiseState * 1664525u + 1013904223u;
                block.setSample(c, i, 0.2f * ((float)(noiseState >> 8) * (1.0f / 8388608.0f) - 1.0f));
            }
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadNanoseconds();
        processor.processBlock(block, midi);
        const double cpuEnd = threadNanoseconds();
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(block.getReadPointer(0)[0]);
        const double wall = (double)std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
        return (useCpuTime ? cpuEnd - cpuStart : wall) / deadlineNs;
    }

    double worstOf(int blocks)
    {
        double worst = 0.0;
        for (int b = 0; b < blocks; ++b)
            worst = std::max(worst, playBlock());
        return worst;
    }

    void playFor(double frames)
    {
        for (double done = 0; done < frames; done += blockSize)
            playBlock();
    }
};

void worstBlock(benchmark::State& state)
{
    const double rate = kRates[state.range(0)];
    const int size = kBlocks[state.range(1)];
    const int action = (int)state.range(2);
    Player player(rate, size, cpuTime);
    auto& model = player.processor.getModel();
    const int window = std::max(40, (int)(0.05 * rate / size) + 1);
    const int half = window / 2;

    std::vector<double> worst;
    int count = 0;
    for (auto _ : state)
    {
        ++count;
        double w = 0.0;
        switch (action)
        {
        case Quiet:
            w = player.worstOf(window);
            break;
        case Program:
            player.processor.setCurrentProgram(count % 2 == 0 ? 0 : 12);
            w = player.worstOf(window);
            break;
        case Size:
            player.processor.setParam(parameterIds::kSize, count % 2 == 0 ? 40.0f : 60.0f);
            w = player.worstOf(window);
            break;
        case Diffusion:
            player.processor.setParam(parameterIds::kDiffusion, count % 2 == 0 ? 1.0f : 2.0f);
            w = player.worstOf(window);
            break;
        case Reset:
            model.pressReset();
            w = player.worstOf(window);
            break;
        case ReverbStop: // press, then release half a window later
            model.holdReverbStop(true);
            w = player.worstOf(half);
            model.holdReverbStop(false);
            w = std::max(w, player.worstOf(window - half));
            break;
        case Power: // off, then on half a window later
            model.pressPower();
            w = player.worstOf(half);
            model.pressPower();
            w = std::max(w, player.worstOf(window - half));
            break;
        default:
            break;
        }
        worst.push_back(w);
    }
    std::sort(worst.begin(), worst.end());
    const double median = worst[worst.size() / 2];
    state.counters["worst_over_deadline"] = median;
    results[{(int)state.range(0), (int)state.range(1)}][action] = median;
    state.SetLabel(kActionNames[action]);
}

void allCases(benchmark::internal::Benchmark* b)
{
    for (int r = 0; r < (int)std::size(kRates); ++r)
        for (int s = 0; s < (int)std::size(kBlocks); ++s)
            for (int a = 0; a < kActions; ++a)
                b->Args({r, s, a});
}
BENCHMARK(worstBlock)->Apply(allCases)->ArgNames({"rate", "block", "action"})->Iterations(kActionsPerRun);

void printTable()
{
    if (results.empty())
        return;
    std::printf("\nMedian over actions of the worst block after each (%s time), / the block's deadline:\n\n",
                cpuTime ? "thread CPU" : "wall");
    std::printf("| rate / block |");
    for (int a = 0; a < kActions; ++a)
        std::printf(" %s |", kActionNames[a]);
    std::printf("\n|---|");
    for (int a = 0; a < kActions; ++a)
        std::printf("---|");
    std::printf("\n");
    for (const auto& [key, row] : results)
    {
        std::printf("| %.1f kHz / %d |", kRates[key.first] / 1000.0, kBlocks[key.second]);
        for (int a = 0; a < kActions; ++a)
        {
            const auto found = row.find(a);
            if (found == row.end())
                std::printf(" - |");
            else
                std::printf(" %.3f |", found->second);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--cpu")
        {
            cpuTime = true;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}
